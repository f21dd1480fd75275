// The browser's entry: the page's query chooses between flying with the
// keyboard and a scripted, deterministic run whose trace the page can read.
//   (no query)              fly: keys from the page, retrace at 70 Hz
//   ?refresh=HZ             fly with this retrace rate (1 to 1000)
//   ?keys=SCRIPT            the headless run of this key script; the trace
//   &frames=N &refresh=HZ   goes to Module.trace and the text screen left at
//                           the end to Module.screenText
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "display/machine.h"
#include "platform/common/decimal.h"
#include "platform/common/options.h"
#include "platform/common/run.h"
#include "platform/headless/headless_host.h"
#include "platform/web/browser_keys.h"
#include "platform/web/web_host.h"

using namespace skyloom;

namespace {

struct PageOptions {
    Options run;
    bool scripted = false;
};

// The page passes its query as arguments: --keys, --frames, --refresh.
bool parsePageOptions(int argc, char** argv, PageOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc) {
            error = "option " + std::string(name) + " needs a value";
            return false;
        }
        const std::string_view value = argv[++i];
        if (name == "--keys") {
            std::string problem;
            if (!parseKeyScript(value, options.run.keys, problem)) {
                error = "bad key script: " + problem;
                return false;
            }
            options.run.haveKeys = true;
            options.scripted = true;
        } else if (name == "--frames") {
            if (!parseDecimal(value, 1, 100000000, options.run.frames)) {
                error = "frames takes a frame count from 1, not '" + std::string(value) + "'";
                return false;
            }
        } else if (name == "--refresh") {
            if (!parseDecimal(value, 0, 1000, options.run.refreshHz)) {
                error =
                    "refresh takes a rate in Hz from 0 to 1000, not '" + std::string(value) + "'";
                return false;
            }
        } else {
            error = "unknown option " + std::string(name);
            return false;
        }
    }
    if (!options.scripted && options.run.refreshHz == 0) {
        error = "a flight with the keyboard needs a refresh rate from 1 Hz";
        return false;
    }
    return true;
}

// clang-format off
EM_JS(void, publishRun, (const char* trace, const char* screenText, int status), {
    Module.trace = UTF8ToString(trace);
    Module.screenText = UTF8ToString(screenText);
    Module.exitStatus = status;
});

// clang-format on

WebHost* flyingHost = nullptr;  // while the program runs with the page's keys
bool flying = false;
bool flyAgain = false;

// Runs the headless host as the command line's --headless --keys would.
int runScripted(PageOptions& options) {
    char* trace = nullptr;
    size_t traceSize = 0;
    std::FILE* traceFile = open_memstream(&trace, &traceSize);
    auto host = std::make_unique<HeadlessHost>(options.run, traceFile);
    const ProgramEnded ended = runSystem(*host);
    host.reset();
    std::fclose(traceFile);

    char* text = nullptr;
    size_t textSize = 0;
    std::FILE* textFile = open_memstream(&text, &textSize);
    if (ended.leavesScreen) printTextScreen(textFile);
    std::fclose(textFile);

    presentShownScreen();
    publishRun(trace, text, ended.status);
    std::free(trace);
    std::free(text);
    tellPage("traced", "");
    return ended.status;
}

[[noreturn]] void flyForever(uint32_t refreshHz) {
    static WebHost host(refreshHz);
    flyingHost = &host;
    for (;;) {
        flying = true;
        const ProgramEnded ended = runSystem(host);
        flying = false;
        flyAgain = false;
        if (ended.leavesScreen) tellPage("ended", "");
        while (!flyAgain)
            sleepMilliseconds(50);
    }
}

}  // namespace

extern "C" {

// What skyloom_key answers, as bits.
constexpr int keptFromBrowser = 1;  // the page should not act on the key itself
constexpr int endedPause = 2;       // the key only ended a pause

// A key from the page: a keydown's KeyboardEvent.key and .code, or the same
// for a touch control, with the modifiers as bits (Shift 1, Ctrl 2, Alt 4,
// Meta 8, AltGraph 16, NumLock 32).
EMSCRIPTEN_KEEPALIVE int skyloom_key(const char* key, const char* code, int flags) {
    if (!flying) return 0;
    BrowserKeyEvent event;
    event.key = key;
    event.code = code;
    event.shift = (flags & 1) != 0;
    event.ctrl = (flags & 2) != 0;
    event.alt = (flags & 4) != 0;
    event.meta = (flags & 8) != 0;
    event.altGraph = (flags & 16) != 0;
    event.numLockReport = (flags & 32) != 0;
    const BrowserKeyResult result = translateBrowserKey(event);
    const int kept = result.keepFromBrowser ? keptFromBrowser : 0;
    if (result.pause) {
        flyingHost->pause();
        return kept;
    }
    if (result.key.length == 0) return kept;
    // The key that ends a pause is the BIOS's, not the program's.
    if (flyingHost->paused()) {
        flyingHost->endPause();
        return kept | endedPause;
    }
    queueKey(result.key);
    return kept;
}

// The canvas's size in device pixels, for the picture drawn at that size;
// nearest: whole emulated pixels, scaled by the browser, rather than sharp.
EMSCRIPTEN_KEEPALIVE void skyloom_canvas_size(int width, int height, int nearest) {
    setCanvasSize(width, height, nearest != 0);
}

// While on, the page hears of every retrace (Module.onRetrace), for its video.
EMSCRIPTEN_KEEPALIVE void skyloom_watch_retraces(int on) {
    watchRetraces(on != 0);
}

// The gamepad's state from the page's Gamepad API: the standard mapping's
// buttons as bits, the sticks' axes in thousandths.
EMSCRIPTEN_KEEPALIVE void skyloom_gamepad(int connected, int buttons, int leftX, int leftY,
                                          int rightX, int rightY) {
    (void)connected, (void)buttons, (void)leftX, (void)leftY, (void)rightX, (void)rightY;
}

// The flight's keys so far as a key script, as --record writes it.
EMSCRIPTEN_KEEPALIVE const char* skyloom_recorded_script() {
    return "";
}

// The page's Pause button.
EMSCRIPTEN_KEEPALIVE void skyloom_pause() {
    if (flying) flyingHost->pause();
}

// The page's "Fly again": the program starts again from power-on.
EMSCRIPTEN_KEEPALIVE void skyloom_fly_again() {
    flyAgain = true;
}

}  // extern "C"

int main(int argc, char** argv) {
    PageOptions options;
    std::string error;
    if (!parsePageOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "skyloom: %s\n", error.c_str());
        tellPage("failed", ("skyloom: " + error).c_str());
        return 2;
    }
    if (options.scripted) return runScripted(options);
    flyForever(options.run.refreshHz);
}
