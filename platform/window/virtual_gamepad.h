#pragma once
// For the window's tests: a pad that SDL takes for a real one, plugged in
// at start and played by a script, frame by frame. The script comes from
// the environment variable SKYLOOM_VIRTUAL_GAMEPAD: whitespace-separated
// steps, @N for the frame the steps after it are played in (0: at the start
// prompt), +MS for a wait of MS milliseconds of the host's clock before the
// steps after it, then NAME=VALUE for a button (a b x y back guide start
// leftstick rightstick lb rb up down left right; 0 or 1), a stick's axis (lx
// ly rx ry; -32768 to 32767, 0 the centre) or a trigger (lt rt; 0, where it
// rests, to 32767, pressed all the way), or unplug and plug. The pad starts
// with every button up, the sticks centred and the triggers at rest.
#include <SDL.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skyloom {

class VirtualGamepad {
  public:
    VirtualGamepad() = default;
    VirtualGamepad(const VirtualGamepad&) = delete;
    VirtualGamepad& operator=(const VirtualGamepad&) = delete;
    ~VirtualGamepad() { unplug(); }

    // Reads the script; false with a message.
    bool parse(std::string_view script, std::string& error);
    // Plugs the pad in; SDL's game controllers must be up.
    bool plug(std::string& error);
    // Plays every step up to the frame, and up to nowMs (SDL's clock).
    void playUpTo(uint32_t frame, uint32_t nowMs);

  private:
    struct Step {
        enum Kind : uint8_t { button, axis, plugIn, unplugIt, wait } kind;
        uint32_t frame;
        int index;
        int value;  // an axis's raw value; a wait's milliseconds
    };
    void unplug();

    std::vector<Step> steps_;
    size_t next_ = 0;
    bool waiting_ = false;  // a wait step began at waitFromMs_
    uint32_t waitFromMs_ = 0;
    int deviceIndex_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

}  // namespace skyloom
