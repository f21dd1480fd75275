#pragma once
// SDL's game controllers, plugged in or out at any time, read through the
// shared gamepad rules into PC key presses.
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/input/gamepad.h"

namespace skyloom {

class SdlGamepads {
  public:
    SdlGamepads() = default;
    SdlGamepads(const SdlGamepads&) = delete;
    SdlGamepads& operator=(const SdlGamepads&) = delete;
    ~SdlGamepads();

    // Takes a controller event and adds the keys it moves to out; false for
    // any other event.
    bool handle(const SDL_Event& event, uint32_t nowMs, KeyChanges& out);
    // Time passed: the holds of every pad (Start held quits).
    void tick(uint32_t nowMs, KeyChanges& out);

  private:
    struct Pad {
        SDL_JoystickID id;
        SDL_GameController* controller;
        PadState state;
        GamepadRules rules;
    };
    Pad* find(SDL_JoystickID id);
    void plugged(int deviceIndex, uint32_t nowMs, KeyChanges& out);
    void unplugged(SDL_JoystickID id, KeyChanges& out);

    std::vector<Pad> pads_;
};

}  // namespace skyloom
