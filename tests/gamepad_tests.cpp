// The gamepad as a PC keyboard, on a clock of our own: what each button and
// stick types, how a held one repeats by the PC's key repeat, and the
// deliberate ways to quit.
#include "platform/input/gamepad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace skyloom {
namespace {

const std::string upKey{'\0', 72};
const std::string downKey{'\0', 80};
const std::string leftKey{'\0', 75};
const std::string rightKey{'\0', 77};
const std::string escapeKey{27};
const std::string enterKey{13};

// A pad and its rules, driven at a given time, with the key repeat that the
// session applies to what they hold; keys() gives everything typed so far.
class Pad {
  public:
    explicit Pad(uint32_t startMs = 0) : now_(startMs) {}
    void set(PadButton button, bool down) {
        state_[button] = down;
        look();
    }
    void set(PadAxis axis, int value) {
        state_[axis] = static_cast<int16_t>(value);
        look();
    }
    // Lets time pass, looked at every stepMs as a host's frames do.
    void wait(uint32_t ms, uint32_t stepMs = 10) {
        for (uint32_t passed = 0; passed < ms;) {
            const uint32_t step = std::min(stepMs, ms - passed);
            now_ += step;
            passed += step;
            look();
        }
    }
    void unplug() {
        KeyChanges out;
        rules_.release(out);
        apply(out);
    }
    std::vector<std::string> keys() const { return typed_; }
    void forget() { typed_.clear(); }

  private:
    void look() {
        KeyChanges out;
        rules_.update(state_, now_, out);
        apply(out);
        KeyString key;
        for (int count = repeat_.due(now_, key); count > 0; --count)
            typed_.emplace_back(key.view());
    }
    void apply(const KeyChanges& out) {
        for (int i = 0; i < out.count; ++i) {
            const KeyChange& change = out.changes[i];
            if (!change.down) {
                repeat_.release(change.id);
                continue;
            }
            typed_.emplace_back(change.key.view());
            repeat_.press(change.id, change.key, change.repeats, now_);
        }
    }
    GamepadRules rules_;
    KeyRepeat repeat_;
    PadState state_;
    uint32_t now_;
    std::vector<std::string> typed_;
};

using Keys = std::vector<std::string>;

TEST(GamepadTest, EachButtonTypesItsKeyOnce) {
    struct Case {
        PadButton button;
        std::string key;
    };
    const Case cases[] = {
        {PadButton::a, "f"},
        {PadButton::b, "b"},
        {PadButton::x, "s"},
        {PadButton::y, "c"},
        {PadButton::leftShoulder, "v"},
        {PadButton::rightShoulder, "a"},
        {PadButton::dpadUp, upKey},
        {PadButton::dpadDown, downKey},
        {PadButton::dpadLeft, leftKey},
        {PadButton::dpadRight, rightKey},
        {PadButton::rightStick, "5"},
    };
    for (const Case& c : cases) {
        Pad pad;
        pad.set(c.button, true);
        pad.wait(200);
        pad.set(c.button, false);
        pad.wait(200);
        EXPECT_EQ(pad.keys(), Keys{c.key}) << static_cast<int>(c.button);
    }
    for (PadButton nothing : {PadButton::back, PadButton::guide, PadButton::leftStick}) {
        Pad pad;
        pad.set(nothing, true);
        pad.wait(2000);
        pad.set(nothing, false);
        EXPECT_EQ(pad.keys(), Keys{}) << static_cast<int>(nothing);
    }
}

TEST(GamepadTest, SticksAndTriggersPressPastHalfWay) {
    struct Case {
        PadAxis axis;
        int value;
        std::string key;  // empty: nothing
    };
    const Case cases[] = {
        {PadAxis::leftY, -20000, upKey},    {PadAxis::leftY, 20000, downKey},
        {PadAxis::leftX, -32768, leftKey},  {PadAxis::leftX, 32767, rightKey},
        {PadAxis::rightX, -20000, "4"},     {PadAxis::rightX, 20000, "6"},
        {PadAxis::rightY, -20000, "8"},     {PadAxis::rightY, 20000, "2"},
        {PadAxis::leftTrigger, 20000, "-"}, {PadAxis::rightTrigger, 20000, "+"},
        {PadAxis::leftY, -16000, ""},       {PadAxis::rightX, 15000, ""},
        {PadAxis::rightTrigger, 10000, ""},
    };
    for (const Case& c : cases) {
        Pad pad;
        pad.set(c.axis, c.value);
        pad.wait(100);
        pad.set(c.axis, 0);
        EXPECT_EQ(pad.keys(), c.key.empty() ? Keys{} : Keys{c.key})
            << static_cast<int>(c.axis) << " at " << c.value;
    }
}

TEST(GamepadTest, AStickNearTheEdgeStaysOneHold) {
    Pad pad;
    pad.set(PadAxis::leftY, -17000);
    for (int value : {-15000, -17000, -13000, -16500}) {
        pad.wait(20);
        pad.set(PadAxis::leftY, value);
    }
    EXPECT_EQ(pad.keys(), Keys{upKey});
    pad.set(PadAxis::leftY, -12000);  // let go
    pad.set(PadAxis::leftY, -17000);  // and pressed again
    EXPECT_EQ(pad.keys(), (Keys{upKey, upKey}));
}

TEST(GamepadTest, ADiagonalPressesBothArrows) {
    Pad pad;
    pad.set(PadAxis::leftX, 23170);
    pad.set(PadAxis::leftY, -23170);
    EXPECT_EQ(pad.keys(), (Keys{rightKey, upKey}));
}

TEST(GamepadTest, AHeldControlRepeatsAsAHeldKeyDoes) {
    // Typed at once, again after 500 ms, then 10.9 times a second.
    Pad pad;
    pad.set(PadButton::dpadLeft, true);
    pad.wait(499);
    EXPECT_EQ(pad.keys().size(), 1u);
    pad.wait(1);
    EXPECT_EQ(pad.keys().size(), 2u);
    pad.wait(500);
    EXPECT_EQ(pad.keys(), Keys(7, leftKey));
    pad.set(PadButton::dpadLeft, false);
    pad.wait(1000);
    EXPECT_EQ(pad.keys().size(), 7u);

    // The same held by the stick, by A, by the right stick and a trigger;
    // the one-shot commands never repeat.
    for (PadButton button : {PadButton::a, PadButton::b}) {
        Pad held;
        held.set(button, true);
        held.wait(1000);
        EXPECT_EQ(held.keys().size(), 7u) << static_cast<int>(button);
    }
    for (PadAxis axis : {PadAxis::leftY, PadAxis::rightX, PadAxis::rightTrigger}) {
        Pad held;
        held.set(axis, 30000);
        held.wait(1000);
        EXPECT_EQ(held.keys().size(), 7u) << static_cast<int>(axis);
    }
    for (PadButton button : {PadButton::x, PadButton::y, PadButton::leftShoulder,
                             PadButton::rightShoulder, PadButton::rightStick}) {
        Pad held;
        held.set(button, true);
        held.wait(2000);
        EXPECT_EQ(held.keys().size(), 1u) << static_cast<int>(button);
    }
}

TEST(GamepadTest, QuittingTakesStartHeldForASecondOrStartWithBack) {
    {
        Pad pad;  // a short press of Start is Enter, when it ends
        pad.set(PadButton::start, true);
        pad.wait(300);
        EXPECT_EQ(pad.keys(), Keys{});
        pad.set(PadButton::start, false);
        EXPECT_EQ(pad.keys(), Keys{enterKey});
    }
    {
        Pad pad;  // held for a second: Esc, once, and nothing on letting go
        pad.set(PadButton::start, true);
        pad.wait(990);
        EXPECT_EQ(pad.keys(), Keys{});
        pad.wait(10);
        EXPECT_EQ(pad.keys(), Keys{escapeKey});
        pad.wait(3000);
        pad.set(PadButton::start, false);
        EXPECT_EQ(pad.keys(), Keys{escapeKey});
    }
    for (bool backFirst : {true, false}) {
        Pad pad;  // Back and Start together, in either order: Esc at once
        pad.set(backFirst ? PadButton::back : PadButton::start, true);
        pad.wait(100);
        pad.set(backFirst ? PadButton::start : PadButton::back, true);
        EXPECT_EQ(pad.keys(), Keys{escapeKey}) << backFirst;
        pad.wait(2000);
        pad.set(PadButton::start, false);
        pad.set(PadButton::back, false);
        EXPECT_EQ(pad.keys(), Keys{escapeKey}) << backFirst;
    }
}

TEST(GamepadTest, APadUnpluggedLetsGoOfEverything) {
    Pad pad;
    pad.set(PadButton::a, true);
    pad.set(PadButton::start, true);
    pad.unplug();
    // Plugged in again with A still down: a new press, and Start starts
    // its second anew.
    pad.wait(10);
    EXPECT_EQ(pad.keys(), (Keys{"f", "f"}));
    pad.forget();
    pad.set(PadButton::a, false);
    pad.wait(900);
    EXPECT_EQ(pad.keys(), Keys{});
    pad.wait(110);
    EXPECT_EQ(pad.keys(), Keys{escapeKey});
}

}  // namespace
}  // namespace skyloom
