/*
 * Keeps a list of open SDL controllers, each with its last known buttons and axes and its own
 * rules. An SDL event changes one entry of that state, and the rules then turn the whole state
 * into key changes appended to the caller's list. The owner passes events to handle and calls tick
 * as time goes by, since some rules depend on how long a button is held.
 */
#include "platform/window/sdl_gamepads.h"

namespace skyloom {

// SDL numbers the buttons and axes in the order the rules name them.
static_assert(SDL_CONTROLLER_BUTTON_A == static_cast<int>(PadButton::a));
// plugged and handle index PadState with SDL's numbers directly, so the two numberings have to
// agree.
static_assert(SDL_CONTROLLER_BUTTON_START == static_cast<int>(PadButton::start));
static_assert(SDL_CONTROLLER_BUTTON_DPAD_RIGHT == static_cast<int>(PadButton::dpadRight));
static_assert(SDL_CONTROLLER_AXIS_LEFTX == static_cast<int>(PadAxis::leftX));
static_assert(SDL_CONTROLLER_AXIS_TRIGGERRIGHT == static_cast<int>(PadAxis::rightTrigger));

// Has to run while SDL's controller subsystem is still up, as the handles belong to it.
SdlGamepads::~SdlGamepads() {
    for (Pad& pad : pads_)
        SDL_GameControllerClose(pad.controller);
}

// The pointer holds only until pads_ next grows or shrinks, so callers use it at once.
SdlGamepads::Pad* SdlGamepads::find(SDL_JoystickID id) {
    for (Pad& pad : pads_) {
        if (pad.id == id) return &pad;
    }
    return nullptr;
}

void SdlGamepads::plugged(int deviceIndex, uint32_t nowMs, KeyChanges& out) {
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    // SDL reports the pads already there at start as plugged in too.
    if (find(id) != nullptr) {
        // SDL counts how often a controller is opened; this gives back only the second opening,
        // and the entry in pads_ keeps its own.
        SDL_GameControllerClose(controller);
        return;
    }
    // Whatever is held as it comes counts as pressed now.
    Pad& pad = pads_.emplace_back(Pad{id, controller, {}, {}});
    for (int b = 0; b < padButtonCount; ++b) {
        pad.state.buttons[b] =
            SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(b)) != 0;
    }
    for (int a = 0; a < padAxisCount; ++a) {
        pad.state.axes[a] =
            SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(a));
    }
    pad.rules.update(pad.state, nowMs, out);
}

void SdlGamepads::unplugged(SDL_JoystickID id, KeyChanges& out) {
    for (auto it = pads_.begin(); it != pads_.end(); ++it) {
        if (it->id != id) continue;
        // The rules go away with the entry, so what they have to release must reach out before the
        // erase.
        it->rules.release(out);
        SDL_GameControllerClose(it->controller);
        pads_.erase(it);
        return;
    }
}

bool SdlGamepads::handle(const SDL_Event& event, uint32_t nowMs, KeyChanges& out) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            // For an added device, which is a device index; for a removed one it is the instance
            // id that pads_ is searched by.
            plugged(event.cdevice.which, nowMs, out);
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            unplugged(event.cdevice.which, out);
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            Pad* pad = find(event.cbutton.which);
            // SDL may know more buttons than the rules do, and those would index past the state.
            // The event still counts as taken.
            if (pad == nullptr || event.cbutton.button >= padButtonCount) return true;
            pad->state.buttons[event.cbutton.button] = event.cbutton.state == SDL_PRESSED;
            pad->rules.update(pad->state, nowMs, out);
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            Pad* pad = find(event.caxis.which);
            if (pad == nullptr || event.caxis.axis >= padAxisCount) return true;
            pad->state.axes[event.caxis.axis] = event.caxis.value;
            pad->rules.update(pad->state, nowMs, out);
            return true;
        }
        default:
            return false;
    }
}

void SdlGamepads::tick(uint32_t nowMs, KeyChanges& out) {
    // The state is unchanged; only the later time can make the rules act.
    for (Pad& pad : pads_)
        pad.rules.update(pad.state, nowMs, out);
}

}  // namespace skyloom
