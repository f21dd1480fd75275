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

void add(FedKeys& out, const KeyString& key) {
    if (key.length > 0 && out.count < FedKeys::capacity) out.keys[out.count++] = key;
}

// Whether time has come: now at or after then, on a clock that may wrap.
bool reached(uint32_t nowMs, uint32_t thenMs) {
    return static_cast<int32_t>(nowMs - thenMs) >= 0;
}

}  // namespace

void GamepadRules::wants(Control control, bool pressed, uint32_t nowMs, FedKeys& out) {
    struct Meaning {
        KeyString key;
        bool repeats;
    };
    static const Meaning meanings[controlCount] = {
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
    Held& held = held_[control];
    const Meaning& meaning = meanings[control];
    if (!pressed) {
        held.down = false;
        return;
    }
    if (!held.down) {
        held.down = true;
        held.nextRepeatMs = nowMs + repeatDelayMs;
        add(out, meaning.key);
        return;
    }
    if (!meaning.repeats || !reached(nowMs, held.nextRepeatMs)) return;
    add(out, meaning.key);
    held.nextRepeatMs += repeatPeriodMs;
    // A host that looked late types one repeat, not a burst of them.
    if (reached(nowMs, held.nextRepeatMs)) held.nextRepeatMs = nowMs + repeatPeriodMs;
}

void GamepadRules::startAndBack(const PadState& pad, uint32_t nowMs, FedKeys& out) {
    const bool start = pad[PadButton::start];
    const bool back = pad[PadButton::back];
    const KeyString escape = pcKey(PcKey::escape);
    if (start && !startDown_) {
        startDownMs_ = nowMs;
        startUsed_ = false;
    }
    if (start && !startUsed_ && (back || reached(nowMs, startDownMs_ + quitHoldMs))) {
        add(out, escape);
        startUsed_ = true;
    }
    // A short press alone is Enter, when it ends: only then is it known not
    // to be the start of a hold.
    if (!start && startDown_ && !startUsed_) add(out, pcKey(PcKey::enter));
    startDown_ = start;
}

void GamepadRules::update(const PadState& pad, uint32_t nowMs, FedKeys& out) {
    // A direction is pressed by the d-pad or by the stick past the point
    // for its state.
    auto stick = [&](Control control, PadAxis axis, int sign) {
        const int value = pad[axis] * sign;
        return value >= (held_[control].down ? releasedBelow : pressedAt);
    };
    auto trigger = [&](Control control, PadAxis axis) {
        return pad[axis] >= (held_[control].down ? releasedBelow : pressedAt);
    };
    wants(up, pad[PadButton::dpadUp] || stick(up, PadAxis::leftY, -1), nowMs, out);
    wants(down, pad[PadButton::dpadDown] || stick(down, PadAxis::leftY, 1), nowMs, out);
    wants(left, pad[PadButton::dpadLeft] || stick(left, PadAxis::leftX, -1), nowMs, out);
    wants(right, pad[PadButton::dpadRight] || stick(right, PadAxis::leftX, 1), nowMs, out);
    wants(faster, pad[PadButton::a], nowMs, out);
    wants(slower, pad[PadButton::b], nowMs, out);
    wants(stop, pad[PadButton::x], nowMs, out);
    wants(stopTurning, pad[PadButton::y], nowMs, out);
    wants(level, pad[PadButton::leftShoulder], nowMs, out);
    wants(follow, pad[PadButton::rightShoulder], nowMs, out);
    wants(driftLeft, stick(driftLeft, PadAxis::rightX, -1), nowMs, out);
    wants(driftRight, stick(driftRight, PadAxis::rightX, 1), nowMs, out);
    wants(driftUp, stick(driftUp, PadAxis::rightY, -1), nowMs, out);
    wants(driftDown, stick(driftDown, PadAxis::rightY, 1), nowMs, out);
    wants(driftStop, pad[PadButton::rightStick], nowMs, out);
    wants(driftForward, trigger(driftForward, PadAxis::leftTrigger), nowMs, out);
    wants(driftBackward, trigger(driftBackward, PadAxis::rightTrigger), nowMs, out);
    startAndBack(pad, nowMs, out);
}

void GamepadRules::release() {
    for (Held& held : held_)
        held = {};
    startDown_ = startUsed_ = false;
}

}  // namespace skyloom
