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

EM_JS(void, listenForKeys, (char* keyText, char* codeText, int capacity), {
    document.addEventListener("keydown", function(event) {
        const has = function(name) { return event.getModifierState ? event.getModifierState(name) : false; };
        stringToUTF8(String(event.key), keyText, capacity);
        stringToUTF8(String(event.code), codeText, capacity);
        const flags = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
                      (event.metaKey ? 8 : 0) | (has("AltGraph") ? 16 : 0) |
                      (!event.getModifierState || has("NumLock") ? 32 : 0);
        if (_skyloom_key_down(flags)) event.preventDefault();
    }, true);
});
// clang-format on

constexpr int keyTextCapacity = 32;
char browserKey[keyTextCapacity];
char browserCode[keyTextCapacity];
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
    listenForKeys(browserKey, browserCode, keyTextCapacity);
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

// A keydown from the page; true when the page should not act on it itself.
EMSCRIPTEN_KEEPALIVE int skyloom_key_down(int flags) {
    if (!flying) return 0;
    BrowserKeyEvent event;
    event.key = browserKey;
    event.code = browserCode;
    event.shift = (flags & 1) != 0;
    event.ctrl = (flags & 2) != 0;
    event.alt = (flags & 4) != 0;
    event.meta = (flags & 8) != 0;
    event.altGraph = (flags & 16) != 0;
    event.numLockReport = (flags & 32) != 0;
    const BrowserKeyResult result = translateBrowserKey(event);
    if (result.key.length != 0) queueKey(result.key);
    return result.keepFromBrowser ? 1 : 0;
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
