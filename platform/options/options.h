#pragma once
// The platform's command line. The system itself takes no options; these
// choose and steer the host that runs it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/key_script.h"
#include "platform/outputs/output_checks.h"
#include "platform/outputs/video_request.h"
#include "platform/picture/sharp_scaler.h"

namespace skyloom {

enum class HostChoice { automatic, headless, window, terminal };

// How the window host puts the picture on the screen. sdlDefault is SDL's
// ordinary way, every frame through its default renderer: kept as the peer
// that benchmarks measure the window against (--diagnostics only).
enum class Presentation { automatic, surface, renderer, sdlDefault };

// How the terminal host rewrites its picture: changed cells only, or, as the
// peers of a benchmark, every cell or the whole screen (--diagnostics only).
enum class TerminalRedraw { changedCells, everyCell, fullScreen };

struct ScreenshotRequest {
    enum class When { startPrompt, frame, end } when;
    uint32_t frame;  // for When::frame
    std::string path;
};

struct OptionRow;
struct DiagnosticRow;

struct Options {
    HostChoice host = HostChoice::automatic;
    uint32_t refreshHz = 70;  // 0: never wait (headless: time stands still)
    KeyScript keys;
    std::string keysPath;  // the --keys-file read, if any
    uint32_t frames = 0;   // 0: no limit given
    std::string tracePath;
    std::string recordPath;
    std::vector<ScreenshotRequest> screenshots;
    VideoRequest video;
    Presentation present = Presentation::automatic;
    // --diagnostics: switches for measuring the hosts, not for playing.
    TerminalRedraw terminalRedraw = TerminalRedraw::changedCells;
    bool showPresenter = false;
    bool reportFrameGaps = false;      // the window says its longest gap between frames
    Scaling scaling = Scaling::sharp;  // window
    bool fullscreen = false;           // window: start in full screen
    uint32_t windowScale = 0;          // window: first size 640 x 480 times this; 0: fit
    bool noConfig = false;             // window: neither read nor keep its settings
    std::string captureDir;  // window: the captures' folder, as given; empty: the desktop's
    bool help = false;
    bool version = false;
    // What the command line gave, in its order, for the checks of the hosts.
    std::vector<const OptionRow*> given;
    std::vector<const DiagnosticRow*> diagnosticsGiven;
};

// The largest key script a file may hold.
constexpr size_t keyScriptLimitBytes = 64u << 20;

// Parses argv[1..]; on failure returns false with a one-line message.
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error);
// The files the options ask the run to write, each with its option.
std::vector<NamedOutput> namedOutputs(const Options& options);

// The first option given that the host cannot apply (--present to the
// terminal, say), or an empty view when all apply.
std::string_view optionForeignTo(const Options& options, HostChoice host);

// --help's text.
const std::string& usageText();

// Reads a key script's file, at most keyScriptLimitBytes; false with a
// message naming it.
bool readKeyFile(const std::string& path, std::string& text, std::string& error);
// Parses a key script into the options' keys; false with a message.
bool parseKeyScriptOption(Options& options, const std::string& script, std::string& error);

}  // namespace skyloom
