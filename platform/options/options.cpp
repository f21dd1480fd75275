#include "platform/options/options.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/input/decimal.h"
#include "platform/video/video_recorder.h"

namespace skyloom {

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
    "  --keys-file FILE    read the key script from a file (at most 64 MiB)\n"
    "  --record FILE       write every key the program gets as a key script\n"
    "  --frames N          stop after frame N (headless: at most 100000 by default)\n"
    "  --trace FILE        one JSON line of flight state per frame\n"
    "  --screenshot N:FILE PNG of the image drawn in frame N;\n"
    "                      0:FILE the start prompt, end:FILE the last screen\n"
    "  --video FILE        record every retrace from the title to the farewell:\n"
    "                      .mp4 (H.264), .webm (VP9), .mkv (FFV1, lossless) or\n"
    "                      .gif (at most 50 frames a second)\n"
    "  --video-size WxH    the video's frame, default 1280x960 (640x480 for .gif)\n"
    "  --scaling HOW       window: sharp (default: every pixel the same size, edges\n"
    "                      blended) or nearest (pure pixels, some a pixel wider)\n"
    "  --fullscreen        window: start in full screen\n"
    "  --scale N           window: first size 640 x 480 times N, 1 to 8 (default:\n"
    "                      the largest of 1 and 2 that fits the screen)\n"
    "  --present HOW       window: auto, surface (the window's own pixels) or\n"
    "                      renderer (SDL's accelerated renderer)\n"
    "  --diagnostics LIST  switches for measuring the hosts, comma-separated:\n"
    "                      show-presenter (the window says how it presents),\n"
    "                      frame-gaps (the window says its longest gap between\n"
    "                      two frames of the flight),\n"
    "                      sdl-default-present (SDL's default path, the peer of\n"
    "                      the window's benchmark), terminal-redraw=every-cell or\n"
    "                      terminal-redraw=full (the peers of the terminal's)\n"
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
    "The top-row digits 4 6 8 2 5 drift the viewer as the keypad's do, for\n"
    "keyboards without a keypad.\n"
    "\n"
    "Window keys: Alt+Enter full screen on or off; F12 or PrintScreen saves\n"
    "skyloom-NNNN.png (the exact screen) and skyloom-NNNN-4x3.png (as shown,\n"
    "1280 x 960) in the current folder; Shift+F12 or Shift+PrintScreen starts\n"
    "and stops a video, skyloom-NNNN.mp4; Pause pauses until the next key, which\n"
    "goes nowhere (in the terminal F12 pauses, as terminals send no Pause key).\n"
    "\n"
    "Gamepad (window): held controls repeat as held keys do.\n"
    "  d-pad, left stick    arrows            A, B      F, B\n"
    "  right stick          keypad 4 6 8 2    X, Y      S, C\n"
    "  right stick click    keypad 5          LB, RB    V, A\n"
    "  LT, RT               - +               Start     Enter\n"
    "  Start held 1 second, or Back with Start: Esc (quit)\n";

namespace {

bool readKeyFile(const std::string& path, std::string& text, std::string& error) {
    static constexpr const char* tooLarge = "is larger than the 64 MiB a key script may hold";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read key script " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    fstat(fd, &status);
    const char* refusal = nullptr;
    if (S_ISDIR(status.st_mode)) {
        refusal = "is a directory";
    } else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
        refusal = "is a device, not a file";
    } else if (S_ISREG(status.st_mode) &&
               static_cast<uint64_t>(status.st_size) > keyScriptLimitBytes) {
        refusal = tooLarge;
    }
    if (refusal != nullptr) {
        close(fd);
        error = "cannot read key script " + path + ": it " + refusal;
        return false;
    }
    // A pipe has no size to check beforehand: it is read up to the limit.
    // A file's size and one byte more, so that reaching its end needs no room
    // beyond it.
    text.resize(S_ISREG(status.st_mode) ? static_cast<size_t>(status.st_size) + 1 : 0);
    size_t done = 0;
    for (;;) {
        if (done == text.size()) {
            if (done > keyScriptLimitBytes) break;
            text.resize(done + (done < 65536 ? 65536 : done));
        }
        const ssize_t got = read(fd, text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read key script " + path + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    close(fd);
    if (done > keyScriptLimitBytes) {
        error = "cannot read key script " + path + ": it " + tooLarge;
        return false;
    }
    text.resize(done);
    return true;
}

bool parseDiagnostics(std::string_view list, Options& options, std::string& error) {
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        if (item == "show-presenter") {
            options.showPresenter = true;
        } else if (item == "frame-gaps") {
            options.reportFrameGaps = true;
        } else if (item == "sdl-default-present") {
            options.present = Presentation::sdlDefault;
        } else if (item == "terminal-redraw=every-cell") {
            options.terminalRedraw = TerminalRedraw::everyCell;
        } else if (item == "terminal-redraw=full") {
            options.terminalRedraw = TerminalRedraw::fullScreen;
        } else {
            error =
                "--diagnostics takes show-presenter, frame-gaps, sdl-default-present, "
                "terminal-redraw=every-cell or terminal-redraw=full, not '" +
                std::string(item) + "'";
            return false;
        }
    }
    return true;
}

constexpr uint32_t maxWindowScale = 8;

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

bool checkVideoOptions(Options& options, std::string& error) {
    VideoRequest& video = options.video;
    if (video.path.empty()) {
        if (video.width != 0) {
            error = "--video-size needs --video";
            return false;
        }
        return true;
    }
    if (!videoAvailable(error)) return false;
    // Frame k of a video is shown at k / rate seconds: a retrace that never
    // waits has no time to give it.
    if (options.refreshHz == 0) {
        error = "--video needs a retrace rate: --refresh 0 never waits for one";
        return false;
    }
    if (video.width == 0) defaultVideoSize(video.format, video.width, video.height);
    return true;
}

}  // namespace

bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    std::string_view windowOption;  // the last option only the window takes
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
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
            std::string script;
            if (option == "--keys-file") {
                options.keysPath = text;
                if (!readKeyFile(options.keysPath, script, error)) return false;
            } else {
                script = text;
            }
            std::string problem;
            if (!parseKeyScript(script, options.keys, problem)) {
                error = "bad key script: " + problem;
                return false;
            }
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
            } else {
                error =
                    "--present takes auto, surface or renderer, not '" + std::string(text) + "'";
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
        } else if (option == "--diagnostics") {
            if (!value(text)) return false;
            if (!parseDiagnostics(text, options, error)) return false;
        } else if (option == "--screenshot") {
            if (!value(text)) return false;
            ScreenshotRequest request;
            if (!parseScreenshot(text, request)) {
                error = "--screenshot takes N:FILE, 0:FILE or end:FILE, not '" + std::string(text) +
                        "'";
                return false;
            }
            options.screenshots.push_back(request);
        } else if (option == "--video") {
            if (!value(text)) return false;
            options.video.path = text;
            if (!videoFormatForPath(text, options.video.format)) {
                error = "--video takes a file ending in .mp4, .webm, .mkv or .gif, not '" +
                        std::string(text) + "'";
                return false;
            }
        } else if (option == "--video-size") {
            if (!value(text)) return false;
            if (!parseVideoSize(text, options.video.width, options.video.height, error)) {
                return false;
            }
        } else {
            error = "unknown option '" + std::string(option) + "' (try --help)";
            return false;
        }
    }
    if (!windowOption.empty()) {
        // An option for the window asks for the window; another host would
        // leave it unused.
        if (options.host == HostChoice::automatic) options.host = HostChoice::window;
        if (options.host != HostChoice::window) {
            error = std::string(windowOption) + " is for the window, not the " +
                    (options.host == HostChoice::headless ? "headless host" : "terminal");
            return false;
        }
    }
    return checkVideoOptions(options, error);
}

std::vector<NamedOutput> namedOutputs(const Options& options) {
    std::vector<NamedOutput> outputs;
    if (!options.tracePath.empty()) outputs.push_back({"--trace", options.tracePath});
    if (!options.recordPath.empty()) outputs.push_back({"--record", options.recordPath});
    for (const ScreenshotRequest& request : options.screenshots)
        outputs.push_back({"--screenshot", request.path});
    if (!options.video.path.empty()) outputs.push_back({"--video", options.video.path});
    return outputs;
}

std::string_view optionForeignTo(const Options& options, HostChoice host) {
    if (host != HostChoice::window && options.showPresenter) return "--diagnostics show-presenter";
    if (host != HostChoice::window && options.reportFrameGaps) return "--diagnostics frame-gaps";
    if (host != HostChoice::window && options.present == Presentation::sdlDefault) {
        return "--diagnostics sdl-default-present";
    }
    if (host != HostChoice::terminal && options.terminalRedraw != TerminalRedraw::changedCells) {
        return "--diagnostics terminal-redraw";
    }
    return {};
}

}  // namespace skyloom
