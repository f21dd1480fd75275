/*
 * Plays a written script of gamepad actions on a virtual SDL joystick, so that they arrive through
 * SDL as a real pad's would. parse turns the script into a list of steps, each stamped with the
 * frame it waits for. playUpTo is then called again and again with the current frame and time, and
 * works through the list strictly in order from where it last stopped. A wait step holds back
 * everything behind it, whatever the frame.
 */
#include "platform/window/virtual_gamepad.h"

#include <algorithm>
#include <iterator>

#include "platform/input/decimal.h"

namespace skyloom {

namespace {

struct Name {
    std::string_view name;
    int index;
};
const Name buttonNames[] = {
    {"a", SDL_CONTROLLER_BUTTON_A},
    {"b", SDL_CONTROLLER_BUTTON_B},
    {"x", SDL_CONTROLLER_BUTTON_X},
    {"y", SDL_CONTROLLER_BUTTON_Y},
    {"back", SDL_CONTROLLER_BUTTON_BACK},
    {"guide", SDL_CONTROLLER_BUTTON_GUIDE},
    {"start", SDL_CONTROLLER_BUTTON_START},
    {"leftstick", SDL_CONTROLLER_BUTTON_LEFTSTICK},
    {"rightstick", SDL_CONTROLLER_BUTTON_RIGHTSTICK},
    {"lb", SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {"rb", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
    {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
    {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
};
const Name axisNames[] = {
    {"lx", SDL_CONTROLLER_AXIS_LEFTX},       {"ly", SDL_CONTROLLER_AXIS_LEFTY},
    {"rx", SDL_CONTROLLER_AXIS_RIGHTX},      {"ry", SDL_CONTROLLER_AXIS_RIGHTY},
    {"lt", SDL_CONTROLLER_AXIS_TRIGGERLEFT}, {"rt", SDL_CONTROLLER_AXIS_TRIGGERRIGHT},
};

// Gives -1 for an unknown name, which can't be mistaken for an index, as those start at 0.
int lookUp(const Name* names, size_t count, std::string_view name) {
    for (size_t i = 0; i < count; ++i) {
        if (names[i].name == name) return names[i].index;
    }
    return -1;
}

bool parseValue(std::string_view text, int& value) {
    const bool negative = !text.empty() && text[0] == '-';
    uint32_t magnitude = 0;
    // The sign is taken off first, and the limit depends on it, so that -32768 is accepted but
    // 32768 is not.
    if (!parseDecimal(negative ? text.substr(1) : text, 0, negative ? 32768 : 32767, magnitude)) {
        return false;
    }
    value = negative ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
    return true;
}

bool isTrigger(int axis) {
    return axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
}

// A virtual pad's axes all run from -32768 to 32767, and SDL's game
// controller stretches a trigger's 0 to 32767 over that whole range: the
// raw value that reads back as the trigger's value (rounded up, as SDL
// truncates on the way back).
int rawTrigger(int value) {
    // A trigger value of 1 gives 98301 / 32767 = 3, so -32765 raw; rounding down to 2 would read
    // back as 0. The ends are exact: 0 gives -32768 and 32767 gives 32767.
    return static_cast<int>((static_cast<int64_t>(value) * 65535 + 32766) / 32767) - 32768;
}

}  // namespace

// In "@60 plug +500 a=1 +100 a=0" the pad is plugged in at frame 60, A goes down 500 ms later and
// comes up after another 100 ms. Steps are appended to those already there, and those before a bad
// token stay in the list when parse fails.
bool VirtualGamepad::parse(std::string_view script, std::string& error) {
    // Holds for all the steps up to the next '@'; steps before the first one are due at frame 0.
    uint32_t frame = 0;
    size_t at = 0;
    while (at < script.size()) {
        const size_t start = script.find_first_not_of(" \t\n", at);
        if (start == std::string_view::npos) break;
        // The last token may have no blank after it: npos is then brought down to the script's
        // length.
        const size_t end = std::min(script.find_first_of(" \t\n", start), script.size());
        const std::string_view token = script.substr(start, end - start);
        at = end;
        if (token[0] == '@') {
            if (!parseDecimal(token.substr(1), 0, 100000000, frame)) {
                error = "bad frame '" + std::string(token) + "'";
                return false;
            }
            continue;
        }
        if (token[0] == '+') {
            uint32_t ms = 0;
            if (!parseDecimal(token.substr(1), 1, 3600000, ms)) {
                error = "bad wait '" + std::string(token) + "'";
                return false;
            }
            steps_.push_back({Step::wait, frame, 0, static_cast<int>(ms)});
            continue;
        }
        if (token == "plug" || token == "unplug") {
            steps_.push_back({token == "plug" ? Step::plugIn : Step::unplugIt, frame, 0, 0});
            continue;
        }
        const size_t equals = token.find('=');
        const std::string_view name = token.substr(0, equals);
        int value = 0;
        // Without '=' the name above is the whole token, and the step is refused here before it is
        // looked up.
        if (equals == std::string_view::npos || !parseValue(token.substr(equals + 1), value)) {
            error = "bad step '" + std::string(token) + "'";
            return false;
        }
        const int button = lookUp(buttonNames, std::size(buttonNames), name);
        const int axis = lookUp(axisNames, std::size(axisNames), name);
        // No name is in both tables, so at most one of the two indexes is valid. A button with a
        // value other than 0 or 1 falls through to the error, as does a trigger below 0.
        if (button >= 0 && (value == 0 || value == 1)) {
            steps_.push_back({Step::button, frame, button, value});
        } else if (axis >= 0 && isTrigger(axis) && value >= 0) {
            // Converted here, so that playUpTo can send any axis value as it stands.
            steps_.push_back({Step::axis, frame, axis, rawTrigger(value)});
        } else if (axis >= 0 && !isTrigger(axis)) {
            steps_.push_back({Step::axis, frame, axis, value});
        } else {
            error = "bad step '" + std::string(token) + "'";
            return false;
        }
    }
    return true;
}

bool VirtualGamepad::plug(std::string& error) {
    // Plugging in twice keeps the first pad, along with its buttons and axes.
    if (joystick_ != nullptr) return true;
    deviceIndex_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                             SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    if (deviceIndex_ >= 0) joystick_ = SDL_JoystickOpen(deviceIndex_);
    if (joystick_ == nullptr) {
        error = std::string("no virtual gamepad: ") + SDL_GetError();
        return false;
    }
    // The triggers at rest, where a virtual axis would start half way.
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_TRIGGERLEFT,
                               static_cast<Sint16>(rawTrigger(0)));
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
                               static_cast<Sint16>(rawTrigger(0)));
    return true;
}

void VirtualGamepad::unplug() {
    if (joystick_ == nullptr) return;
    SDL_JoystickClose(joystick_);
    SDL_JoystickDetachVirtual(deviceIndex_);
    joystick_ = nullptr;
}

void VirtualGamepad::playUpTo(uint32_t frame, uint32_t nowMs) {
    // Steps due at the same frame are all played in one call, unless a wait comes between them.
    for (; next_ < steps_.size() && steps_[next_].frame <= frame; ++next_) {
        const Step& step = steps_[next_];
        // A failed plug does not stop the script: joystick_ stays null and the button and axis
        // steps after it are passed over.
        std::string ignored;
        switch (step.kind) {
            case Step::wait:
                // From when the steps before it were played.
                if (!waiting_) {
                    waiting_ = true;
                    waitFromMs_ = nowMs;
                }
                // Returns without moving next_, so the next call comes back to this same wait. A
                // wait of 500 first met at 1000 ms ends with the first call at 1500 or later. The
                // unsigned difference stays right when the millisecond clock wraps round to 0.
                if (nowMs - waitFromMs_ < static_cast<uint32_t>(step.value)) return;
                // Lets the next wait take its own start time; two in a row therefore add up.
                waiting_ = false;
                break;
            case Step::plugIn:
                plug(ignored);
                break;
            case Step::unplugIt:
                unplug();
                break;
            case Step::button:
                if (joystick_ != nullptr) {
                    SDL_JoystickSetVirtualButton(joystick_, step.index,
                                                 static_cast<Uint8>(step.value));
                }
                break;
            case Step::axis:
                if (joystick_ != nullptr) {
                    SDL_JoystickSetVirtualAxis(joystick_, step.index,
                                               static_cast<Sint16>(step.value));
                }
                break;
        }
    }
}

}  // namespace skyloom
