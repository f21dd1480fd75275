#pragma once
// The platform's command line. The system itself takes no options; these
// choose and steer the host that runs it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/key_script.h"
#include "platform/common/sharp_scaler.h"

namespace skyloom {

enum class HostChoice { automatic, headless, window, terminal };

// How the window host puts the picture on the screen. sdlDefault is SDL's
// ordinary way, every frame through its default renderer: kept as the peer
// that benchmarks measure the window against.
enum class Presentation { automatic, surface, renderer, sdlDefault };

struct ScreenshotRequest {
    enum class When { startPrompt, frame, end } when;
    uint32_t frame;  // for When::frame
    std::string path;
};

struct Options {
    HostChoice host = HostChoice::automatic;
    uint32_t refreshHz = 70;  // 0: never wait (headless: time stands still)
    bool haveKeys = false;
    KeyScript keys;
    uint32_t frames = 0;  // 0: no limit given
    std::string tracePath;
    std::string recordPath;
    std::vector<ScreenshotRequest> screenshots;
    Presentation present = Presentation::automatic;
    Scaling scaling = Scaling::sharp;  // window
    bool fullscreen = false;           // window: start in full screen
    uint32_t windowScale = 0;          // window: first size 640 x 480 times this; 0: fit
    bool help = false;
    bool version = false;
};

// Parses argv[1..]; on failure returns false with a one-line message.
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error);
// Checks that every output file can be written, before anything runs.
bool checkOutputs(const Options& options, std::string& error);

extern const std::string_view usageText;

}  // namespace skyloom
