#include "controls/key_commands.h"

#include <string_view>

#include "base/int16.h"
#include "base/scan_codes.h"
#include "motion/craft.h"
#include "motion/viewer.h"

namespace skyloom {

namespace {

using namespace std::string_view_literals;

// Rates, speed and velocities are unbounded words: a step past 32767 or
// -32768 wraps around, and no key press is refused.
void step(int16_t& field, int32_t amount) {
    field = low16(field + amount);
}

// 0 and -1 swap, since every bit is inverted.
void toggleAutoCenter() {
    viewer.autoCenter = low16(~int32_t{viewer.autoCenter});
}
void driftBackward() {
    step(viewer.viewerVelZ, +2);
}
void driftForward() {
    step(viewer.viewerVelZ, -2);
}
void stopDrift() {
    viewer.viewerVelX = 0;
    viewer.viewerVelY = 0;
    viewer.viewerVelZ = 0;
}
void driftLeft() {
    step(viewer.viewerVelX, -2);
}
void driftRight() {
    step(viewer.viewerVelX, +2);
}
void driftUp() {
    step(viewer.viewerVelY, -2);
}
void driftDown() {
    step(viewer.viewerVelY, +2);
}
void speedUp() {
    step(craft.speed, +5);
}
void slowDown() {
    step(craft.speed, -5);
}
void stopTurning() {
    craft.pitchRate = 0;
    craft.yawRate = 0;
}
void stopCraft() {
    craft.speed = 0;
}
void raisePitchRate() {
    step(craft.pitchRate, +1);
}
void lowerPitchRate() {
    step(craft.pitchRate, -1);
}
void lowerYawRate() {
    step(craft.yawRate, -1);
}
void raiseYawRate() {
    step(craft.yawRate, +1);
}
// Levels and stops the craft where it is; its position is kept.
void levelCraft() {
    craft.pitchRate = 0;
    craft.yawRate = 0;
    craft.pitch = 0;
    craft.yaw = 0;
    craft.speed = 0;
}

struct KeyCommand {
    std::string_view key;  // the whole key string, compared exactly
    void (*perform)();     // none for the keys that only end the program
    KeyOutcome outcome = KeyOutcome::carryOn;
};

// Compared in this order; the first equal key string acts. A key without a
// character code is the byte 0 and its scan code.
constexpr KeyCommand keyCommands[] = {
    {"A"sv, toggleAutoCenter},
    {"+"sv, driftBackward},
    {"-"sv, driftForward},
    {"5"sv, stopDrift},
    {"4"sv, driftLeft},
    {"6"sv, driftRight},
    {"8"sv, driftUp},
    {"2"sv, driftDown},
    {"F"sv, speedUp},
    {"B"sv, slowDown},
    {"C"sv, stopTurning},
    {"S"sv, stopCraft},
    {scan::keyText<scan::up>(), raisePitchRate},
    {scan::keyText<scan::down>(), lowerPitchRate},
    {scan::keyText<scan::left>(), lowerYawRate},
    {scan::keyText<scan::right>(), raiseYawRate},
    {"Q"sv, nullptr, KeyOutcome::quit},
    {"\x1B"sv, nullptr, KeyOutcome::quit},  // Esc
    {"V"sv, levelCraft},
};

}  // namespace

KeyOutcome applyKey(const KeyString& key) {
    for (const KeyCommand& command : keyCommands) {
        if (key == command.key) {
            if (command.perform != nullptr) command.perform();
            return command.outcome;
        }
    }
    return KeyOutcome::carryOn;
}

}  // namespace skyloom
