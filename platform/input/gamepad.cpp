#include "platform/input/gamepad.h"

#include "platform/input/pc_keyboard.h"

namespace skyloom {

namespace {

KeyString pcKey(PcKey key) {
    KeyPress press;
    press.key = key;
    press.numLock = true;
    return translateKeyPress(press).key;
}

// Letters as typed without Shift, as the keyboard's text gives them.
KeyString typed(char letter) {
    return translateTypedCharacter(static_cast<char32_t>(letter));
}

struct Meaning {
    KeyString key;
    bool repeats;
};

// What each control types, in the order of GamepadRules::Control.
const Meaning& meaningOf(int control) {
    static const Meaning meanings[] = {
        {pcKey(PcKey::up), true},
        {pcKey(PcKey::down), true},
        {pcKey(PcKey::left), true},
        {pcKey(PcKey::right), true},
        {typed('f'), true},
        {typed('b'), true},
        {typed('s'), false},
        {typed('c'), false},
        {typed('v'), false},
        {typed('a'), false},
        {pcKey(PcKey::keypad4), true},
        {pcKey(PcKey::keypad6), true},
        {pcKey(PcKey::keypad8), true},
        {pcKey(PcKey::keypad2), true},
        {pcKey(PcKey::keypad5), false},
        {pcKey(PcKey::keypadMinus), true},
        {pcKey(PcKey::keypadPlus), true},
    };
    return meanings[control];
}

// Whether time has come: now at or after then, on a clock that may wrap.
bool reached(uint32_t nowMs, uint32_t thenMs) {
    return static_cast<int32_t>(nowMs - thenMs) >= 0;
}

// Start's keys, typed once each: Enter and Esc.
enum StartKey : uint32_t { startEnter = 100, startEscape };

void typeOnce(uint32_t code, PcKey key, KeyChanges& out) {
    const uint32_t id = heldKeyId(KeySource::pad, code);
    out.add({id, pcKey(key), true, false});
    out.add({id, pcKey(key), false, false});
}

}  // namespace

void GamepadRules::wants(Control control, bool pressed, KeyChanges& out) {
    if (pressed == held_[control]) return;
    held_[control] = pressed;
    const Meaning& meaning = meaningOf(control);
    out.add({heldKeyId(KeySource::pad, static_cast<uint32_t>(control)), meaning.key, pressed,
             meaning.repeats});
}

void GamepadRules::startAndBack(const PadState& pad, uint32_t nowMs, KeyChanges& out) {
    const bool start = pad[PadButton::start];
    const bool back = pad[PadButton::back];
    if (start && !startDown_) {
        startDownMs_ = nowMs;
        startUsed_ = false;
    }
    if (start && !startUsed_ && (back || reached(nowMs, startDownMs_ + quitHoldMs))) {
        typeOnce(startEscape, PcKey::escape, out);
        startUsed_ = true;
    }
    // A short press alone is Enter, when it ends: only then is it known not
    // to be the start of a hold.
    if (!start && startDown_ && !startUsed_) typeOnce(startEnter, PcKey::enter, out);
    startDown_ = start;
}

void GamepadRules::update(const PadState& pad, uint32_t nowMs, KeyChanges& out) {
    // A direction is pressed by the d-pad or by the stick past the point
    // for its state.
    auto stick = [&](Control control, PadAxis axis, int sign) {
        const int value = pad[axis] * sign;
        return value >= (held_[control] ? releasedBelow : pressedAt);
    };
    auto trigger = [&](Control control, PadAxis axis) {
        return pad[axis] >= (held_[control] ? releasedBelow : pressedAt);
    };
    wants(up, pad[PadButton::dpadUp] || stick(up, PadAxis::leftY, -1), out);
    wants(down, pad[PadButton::dpadDown] || stick(down, PadAxis::leftY, 1), out);
    wants(left, pad[PadButton::dpadLeft] || stick(left, PadAxis::leftX, -1), out);
    wants(right, pad[PadButton::dpadRight] || stick(right, PadAxis::leftX, 1), out);
    wants(faster, pad[PadButton::a], out);
    wants(slower, pad[PadButton::b], out);
    wants(stop, pad[PadButton::x], out);
    wants(stopTurning, pad[PadButton::y], out);
    wants(level, pad[PadButton::leftShoulder], out);
    wants(follow, pad[PadButton::rightShoulder], out);
    wants(driftLeft, stick(driftLeft, PadAxis::rightX, -1), out);
    wants(driftRight, stick(driftRight, PadAxis::rightX, 1), out);
    wants(driftUp, stick(driftUp, PadAxis::rightY, -1), out);
    wants(driftDown, stick(driftDown, PadAxis::rightY, 1), out);
    wants(driftStop, pad[PadButton::rightStick], out);
    wants(driftForward, trigger(driftForward, PadAxis::leftTrigger), out);
    wants(driftBackward, trigger(driftBackward, PadAxis::rightTrigger), out);
    startAndBack(pad, nowMs, out);
}

void GamepadRules::release(KeyChanges& out) {
    for (int control = 0; control < controlCount; ++control)
        wants(static_cast<Control>(control), false, out);
    startDown_ = startUsed_ = false;
}

}  // namespace skyloom
