// A held key repeats as the PC's keyboard repeated it: after 500 ms, then
// 10.9 times a second, only the key pressed last, whoever holds it.
#include "platform/input/key_repeat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace skyloom {
namespace {

// A keyboard held by a test, looked at every stepMs as a host's frames do;
// typed() is every key it typed, the presses and the repeats.
class HeldKeys {
  public:
    explicit HeldKeys(uint32_t startMs = 0) : now_(startMs) {}
    void down(uint32_t id, char key, bool repeats = true) {
        typed_.push_back(key);
        repeat_.press(id, characterKey(static_cast<uint8_t>(key)), repeats, now_);
    }
    void up(uint32_t id) { repeat_.release(id); }
    void wait(uint32_t ms, uint32_t stepMs = 14) {
        for (uint32_t passed = 0; passed < ms;) {
            const uint32_t step = std::min(stepMs, ms - passed);
            now_ += step;
            passed += step;
            KeyString key;
            for (int count = repeat_.due(now_, key); count > 0; --count)
                typed_.push_back(key.byte(0));
        }
    }
    const std::string& typed() const { return typed_; }

  private:
    KeyRepeat repeat_;
    uint32_t now_;
    std::string typed_;
};

TEST(KeyRepeatTest, AHeldKeyTypesAtOnceThenAfterHalfASecondThenElevenTimesASecond) {
    // Held for t ms: 1 + the repeats at 500 + n * 1000 / 10.9 ms up to t.
    struct Case {
        uint32_t heldMs;
        size_t typed;
    };
    for (const Case& c : {Case{499, 1}, Case{500, 2}, Case{591, 2}, Case{592, 3}, Case{1000, 7},
                          Case{2000, 18}, Case{10500, 111}}) {
        HeldKeys keys;
        keys.down(1, 'f');
        keys.wait(c.heldMs, 1);
        EXPECT_EQ(keys.typed().size(), c.typed) << "held " << c.heldMs << " ms";
    }
}

TEST(KeyRepeatTest, OnlyTheKeyPressedLastRepeats) {
    HeldKeys keys;
    keys.down(1, 'a');
    keys.wait(600, 1);  // a repeats twice
    keys.down(2, 'b');  // b takes the repeat over, a still held
    keys.wait(600, 1);
    EXPECT_EQ(keys.typed(), "aaabbb");
    keys.up(1);  // letting go of a changes nothing
    keys.wait(100, 1);
    EXPECT_EQ(keys.typed(), "aaabbbb");
    keys.up(2);  // letting go of b stops the repeat, though nothing of a comes back
    keys.wait(2000, 1);
    EXPECT_EQ(keys.typed(), "aaabbbb");

    // A key that does not repeat stops the one that did, as a new key does.
    HeldKeys stopped;
    stopped.down(1, 'f');
    stopped.wait(550, 1);
    stopped.down(2, 's', false);
    stopped.wait(2000, 1);
    EXPECT_EQ(stopped.typed(), "ffs");
}

TEST(KeyRepeatTest, AHostThatLooksLateGetsOneRepeatNotABurst) {
    HeldKeys keys;
    keys.down(1, 'x');
    keys.wait(3000, 3000);
    EXPECT_EQ(keys.typed(), "xx");
    keys.wait(92, 92);  // the next one keeps its time
    EXPECT_EQ(keys.typed(), "xxx");
    // Two due at one look (a frame that ran long) are both typed.
    keys.wait(184, 184);
    EXPECT_EQ(keys.typed(), "xxxxx");
}

TEST(KeyRepeatTest, RepeatsKeepTimeAcrossTheClocksWrap) {
    HeldKeys keys(0xFFFFFF00u);
    keys.down(1, 'r');
    keys.wait(2000);
    EXPECT_EQ(keys.typed(), std::string(18, 'r'));
}

}  // namespace
}  // namespace skyloom
