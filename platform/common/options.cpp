/*
 * Turns the command line into an Options and tests whether the output files named there can be
 * written. parseOptions walks the arguments once, taking a value where an option needs one, and
 * stops at the first error; only after the walk does it settle whether the host suits the window's
 * own options. checkOutputs then works on the Options that parseOptions has filled. Both report
 * failure by returning false with a message in error, and neither prints anything or opens an
 * output file.
 */
#include "platform/common/options.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/common/decimal.h"

namespace skyloom {

// The limits and defaults quoted here are plain text, so a change to maxWindowScale, to a range
// given to parseDecimal or to a default in Options has to be repeated here by hand. The extern
// declaration in the header gives this const object external linkage.
const std::string_view usageText =
    "Usage: skyloom [options]\n"
    "Flies a wireframe craft on an emulated 640 x 350 EGA screen.\n"
    "\n"
    "Hosts (default: a window if a display can be opened, else the terminal):\n"
    "  --window            show the PC screen in a window\n"
    "  --terminal          show it in this text terminal\n"
    "  --headless          no screen: a deterministic run for tests and recordings\n"
    "\n"
    "Options:\n"
    "  --refresh HZ        vertical retrace rate (default 70; 60 as on an EGA monitor;\n"
    "                      0: never wait)\n"
    "  --keys SCRIPT       type the keys of a key script (see below)\n"
    "  --keys-file FILE    read the key script from a file\n"
    "  --record FILE       write the flight's keys as a key script\n"
    "  --frames N          stop after frame N (headless: at most 100000 by default)\n"
    "  --trace FILE        headless, window: one JSON line of flight state per frame\n"
    "  --screenshot N:FILE headless: PNG of the image drawn in frame N;\n"
    "                      0:FILE the start prompt, end:FILE the last screen\n"
    "  --scaling HOW       window: sharp (default: every pixel the same size, edges\n"
    "                      blended) or nearest (pure pixels, some a pixel wider)\n"
    "  --fullscreen        window: start in full screen\n"
    "  --scale N           window: first size 640 x 480 times N, 1 to 8 (default:\n"
    "                      the largest of 1 and 2 that fits the screen)\n"
    "  --present HOW       window: auto, surface (the window's own pixels) or\n"
    "                      renderer (SDL's accelerated renderer); sdl-default is\n"
    "                      SDL's default path, for benchmarks\n"
    "  --help, --version\n"
    "\n"
    "Key scripts: whitespace-separated tokens. @N puts the keys after it into\n"
    "the keyboard queue at the start of frame N; keys before the first @N are\n"
    "typed before the start. A key is one character or one of <esc> <enter>\n"
    "<space> <tab> <backspace> <up> <down> <left> <right> <f1>..<f10> <lt> <at>\n"
    "<byte:N> <scan:N>.\n"
    "\n"
    "Keys in flight: arrows turn, F/B/S speed, C stops turning, V levels and\n"
    "stops, keypad 4 6 8 2 + - drift the viewer, 5 stops it, A follows the\n"
    "craft, Q or Esc quits.\n"
    "\n"
    "Window keys: Alt+Enter full screen on or off; F12 or PrintScreen saves\n"
    "skyloom-NNNN.png (the exact screen) and skyloom-NNNN-4x3.png (as shown,\n"
    "1280 x 960) in the current folder.\n"
    "\n"
    "Gamepad (window): held controls repeat as held keys do.\n"
    "  d-pad, left stick    arrows            A, B      F, B\n"
    "  right stick          keypad 4 6 8 2    X, Y      S, C\n"
    "  right stick click    keypad 5          LB, RB    V, A\n"
    "  LT, RT               - +               Start     Enter\n"
    "  Start held 1 second, or Back with Start: Esc (quit)\n";

namespace {

constexpr uint32_t maxWindowScale = 8;

bool readFile(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream contents;
    // An empty file still succeeds with empty text: inserting no characters sets failbit on
    // contents, while the state tested below is that of file.
    contents << file.rdbuf();
    text = contents.str();
    return !file.bad();
}

// Splits at the first colon, so the path may hold further ones: 12:a:b.png means frame 12 and the
// path a:b.png. A value without a colon, or with nothing after it, is refused. request may be
// partly filled when the result is false, so the caller keeps it only on success.
bool parseScreenshot(std::string_view value, ScreenshotRequest& request) {
    const size_t colon = value.find(':');
    if (colon == std::string_view::npos || colon + 1 == value.size()) return false;
    const std::string_view when = value.substr(0, colon);
    request.path = std::string(value.substr(colon + 1));
    if (when == "end") {
        request.when = ScreenshotRequest::When::end;
        return true;
    }
    if (!parseDecimal(when, 0, 100000000, request.frame)) return false;
    request.when =
        request.frame == 0 ? ScreenshotRequest::When::startPrompt : ScreenshotRequest::When::frame;
    return true;
}

// Asks access() alone, so the test neither creates nor empties a file. A file that exists must
// itself be writable; for a new one its folder must be. The reason in the message is the errno of
// the last access call, such as ENOENT when the folder does not exist.
bool writable(const std::string& path, std::string& error) {
    if (access(path.c_str(), F_OK) == 0) {
        if (access(path.c_str(), W_OK) == 0) return true;
    } else {
        const size_t slash = path.rfind('/');
        // The slash stays in the folder name so that /run.txt gives / rather than an empty string;
        // a bare name is looked up in the current folder.
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        if (access(folder.c_str(), W_OK) == 0) return true;
    }
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
}

}  // namespace

// The last host option wins, so --headless --window leaves window, while screenshots add up.
// --help and --version only set their flags: the rest of the line is still parsed and can still
// fail. After a failure, options keeps what was set before the error.
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    std::string_view windowOption;  // the last option only the window takes
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Takes the next argument as the value and moves i, captured by reference, past it, so
        // that the loop does not read it as an option. Even a word that starts with dashes is
        // taken: --trace --help names a file called --help.
        auto value = [&](std::string_view& out) {
            if (i + 1 >= argc) {
                error = "option " + std::string(option) + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string_view text;
        if (option == "--help" || option == "-h") {
            options.help = true;
        } else if (option == "--version") {
            options.version = true;
        } else if (option == "--headless") {
            options.host = HostChoice::headless;
        } else if (option == "--window") {
            options.host = HostChoice::window;
        } else if (option == "--terminal") {
            options.host = HostChoice::terminal;
        } else if (option == "--refresh") {
            if (!value(text)) return false;
            if (!parseDecimal(text, 0, 1000, options.refreshHz)) {
                error =
                    "--refresh takes a rate in Hz from 0 to 1000, not '" + std::string(text) + "'";
                return false;
            }
        } else if (option == "--keys" || option == "--keys-file") {
            if (!value(text)) return false;
            std::string script(text);
            // For --keys the script is the argument itself; for --keys-file, readFile replaces the
            // file name with the contents, so both go through the same parser call.
            if (option == "--keys-file" && !readFile(std::string(text), script)) {
                error = "cannot read key script " + std::string(text) + ": " + std::strerror(errno);
                return false;
            }
            std::string problem;
            if (!parseKeyScript(script, options.keys, problem)) {
                error = "bad key script: " + problem;
                return false;
            }
            options.haveKeys = true;
        } else if (option == "--frames") {
            if (!value(text)) return false;
            if (!parseDecimal(text, 1, 100000000, options.frames)) {
                error = "--frames takes a frame count from 1, not '" + std::string(text) + "'";
                return false;
            }
        } else if (option == "--trace") {
            if (!value(text)) return false;
            options.tracePath = text;
        } else if (option == "--record") {
            if (!value(text)) return false;
            options.recordPath = text;
        } else if (option == "--present") {
            if (!value(text)) return false;
            if (text == "auto") {
                options.present = Presentation::automatic;
            } else if (text == "surface") {
                options.present = Presentation::surface;
            } else if (text == "renderer") {
                options.present = Presentation::renderer;
            } else if (text == "sdl-default") {
                options.present = Presentation::sdlDefault;
            } else {
                error = "--present takes auto, surface, renderer or sdl-default, not '" +
                        std::string(text) + "'";
                return false;
            }
            windowOption = option;
        } else if (option == "--scaling") {
            if (!value(text)) return false;
            if (text == "sharp") {
                options.scaling = Scaling::sharp;
            } else if (text == "nearest") {
                options.scaling = Scaling::nearest;
            } else {
                error = "--scaling takes sharp or nearest, not '" + std::string(text) + "'";
                return false;
            }
            windowOption = option;
        } else if (option == "--fullscreen") {
            options.fullscreen = true;
            windowOption = option;
        } else if (option == "--scale") {
            if (!value(text)) return false;
            if (!parseDecimal(text, 1, maxWindowScale, options.windowScale)) {
                error = "--scale takes a whole number from 1 to 8, not '" + std::string(text) + "'";
                return false;
            }
            windowOption = option;
        } else if (option == "--screenshot") {
            if (!value(text)) return false;
            ScreenshotRequest request;
            if (!parseScreenshot(text, request)) {
                error = "--screenshot takes N:FILE, 0:FILE or end:FILE, not '" + std::string(text) +
                        "'";
                return false;
            }
            options.screenshots.push_back(request);
        } else {
            error = "unknown option '" + std::string(option) + "' (try --help)";
            return false;
        }
    }
    // Settled after the loop so that the order of options does not matter: --scale 2 --headless
    // and --headless --scale 2 fail alike. With several window options, the message names the
    // last.
    if (windowOption.empty()) return true;
    // An option for the window asks for the window; another host would
    // leave it unused.
    if (options.host == HostChoice::automatic) options.host = HostChoice::window;
    if (options.host != HostChoice::window) {
        // automatic has become window above, so the host here is headless or terminal and two
        // names are enough.
        error = std::string(windowOption) + " is for the window, not the " +
                (options.host == HostChoice::headless ? "headless host" : "terminal");
        return false;
    }
    return true;
}

// An empty path counts as an option not given and is skipped; parseScreenshot lets no empty path
// through, so screenshots need no such test. The first file that fails ends the check and supplies
// the message. A pass holds only for the moment of the test, so opening a file can still fail.
bool checkOutputs(const Options& options, std::string& error) {
    if (!options.tracePath.empty() && !writable(options.tracePath, error)) return false;
    if (!options.recordPath.empty() && !writable(options.recordPath, error)) return false;
    for (const ScreenshotRequest& request : options.screenshots) {
        if (!writable(request.path, error)) return false;
    }
    return true;
}

}  // namespace skyloom
