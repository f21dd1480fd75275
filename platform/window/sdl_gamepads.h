#pragma once
// SDL's game controllers, plugged in or out at any time, read through the
// shared gamepad rules into PC key presses.
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/input/gamepad.h"
#include "platform/window/key_event_feed.h"

namespace skyloom {

class SdlGamepads {
  public:
    SdlGamepads() = default;
    SdlGamepads(const SdlGamepads&) = delete;
    SdlGamepads& operator=(const SdlGamepads&) = delete;
    ~SdlGamepads();

    // Takes a controller event and adds the keys it gives to out; false for
    // any other event.
    bool handle(const SDL_Event& event, uint32_t nowMs, FedKeys& out);
    // Time passed: the repeats and holds of every pad.
    void tick(uint32_t nowMs, FedKeys& out);

  private:
    struct Pad {
        SDL_JoystickID id;
        SDL_GameController* controller;
        PadState state;
        GamepadRules rules;
    };
    Pad* find(SDL_JoystickID id);
    void plugged(int deviceIndex, uint32_t nowMs, FedKeys& out);
    void unplugged(SDL_JoystickID id);

    std::vector<Pad> pads_;
};

}  // namespace skyloom
