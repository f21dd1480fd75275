#pragma once
// A gamepad as a PC keyboard: the rules that turn what a pad's buttons and
// sticks do into PC key presses, for every host that has pads (SDL's game
// controllers in the window, the Gamepad API in the browser). The pad is
// described in the layout both use (an Xbox pad's names); the host reads
// its pad into a PadState and hands it over whenever it changes and as time
// passes, and queues the key strings it gets back as keyboard keys.
//
//   D-pad or left stick     arrows            turn; repeat while held
//   A / B                   F / B             faster / slower; repeat
//   X / Y                   S / C             stop / stop turning
//   LB / RB                 V / A             level and stop / follow
//   right stick             keypad 4 6 8 2    drift the viewer; repeat
//   right stick click       keypad 5          stop the drift
//   LT / RT                 - / +             drift forward / back; repeat
//   Start                   Enter             (on letting go)
//   Start held 1 s, or      Esc               quit
//     Back and Start
//
// The rules report controls going down and up as keys (KeyChange); a held
// control repeats as a held PC key does, by the session's key repeat.
#include <cstdint>

#include "platform/input/key_repeat.h"

namespace skyloom {

enum class PadButton : uint8_t {
    a,
    b,
    x,
    y,
    back,
    guide,
    start,
    leftStick,
    rightStick,
    leftShoulder,
    rightShoulder,
    dpadUp,
    dpadDown,
    dpadLeft,
    dpadRight,
};
constexpr int padButtonCount = 15;

// Sticks from -32768 to 32767, x to the right and y down; triggers from 0
// to 32767.
enum class PadAxis : uint8_t { leftX, leftY, rightX, rightY, leftTrigger, rightTrigger };
constexpr int padAxisCount = 6;

struct PadState {
    bool buttons[padButtonCount] = {};
    int16_t axes[padAxisCount] = {};
    bool& operator[](PadButton b) { return buttons[static_cast<int>(b)]; }
    int16_t& operator[](PadAxis a) { return axes[static_cast<int>(a)]; }
    bool operator[](PadButton b) const { return buttons[static_cast<int>(b)]; }
    int16_t operator[](PadAxis a) const { return axes[static_cast<int>(a)]; }
};

class GamepadRules {
  public:
    static constexpr uint32_t quitHoldMs = 1000;
    // A stick or trigger counts as pressed beyond half way, and as let go
    // again below three eighths, so that a stick resting near the edge does
    // not flicker.
    static constexpr int pressedAt = 16384;
    static constexpr int releasedBelow = 12288;

    // The pad as it is at nowMs (any steady millisecond clock; it may wrap):
    // the keys that went down or up since the last call, added to out.
    void update(const PadState& pad, uint32_t nowMs, KeyChanges& out);
    // The pad went away: whatever it held goes up, and Start types nothing.
    void release(KeyChanges& out);

  private:
    enum Control {
        up,
        down,
        left,
        right,
        faster,
        slower,
        stop,
        stopTurning,
        level,
        follow,
        driftLeft,
        driftRight,
        driftUp,
        driftDown,
        driftStop,
        driftForward,
        driftBackward,
        controlCount,
    };
    void wants(Control control, bool pressed, KeyChanges& out);
    void startAndBack(const PadState& pad, uint32_t nowMs, KeyChanges& out);

    bool held_[controlCount] = {};
    bool startDown_ = false;
    bool startUsed_ = false;  // this press of Start has typed its Esc
    uint32_t startDownMs_ = 0;
};

}  // namespace skyloom
