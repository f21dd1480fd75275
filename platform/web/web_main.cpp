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
#include "platform/common/headless_host.h"
#include "platform/common/host_session.h"
#include "platform/common/options.h"
#include "platform/common/run.h"
#include "platform/web/browser_keys.h"
#include "platform/web/web_host.h"

using namespace skyloom;

namespace {

// The page passes its query as the command line's options; a scripted run
// is the program's --headless run.
bool parsePageOptions(int argc, char** argv, Options& options, std::string& error) {
    if (!parseOptions(argc, argv, options, error)) return false;
    if (options.host != HostChoice::headless && options.refreshHz == 0) {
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
HostSession* flight = nullptr;  // the session of the flight under way
bool flyAgain = false;

// The headless run of the command line, its trace kept for the page.
int runScripted(const Options& options) {
    auto session = std::make_unique<HostSession>(options, headlessFrameLimit);
    session->keepTraceInMemory();
    ProgramEnded ended = runHeadless(options, *session);
    const bool printsTextScreen = ended.printsTextScreen;
    ended.printsTextScreen = false;
    const int status = session->finish(ended);

    char* text = nullptr;
    size_t textSize = 0;
    std::FILE* textFile = open_memstream(&text, &textSize);
    if (printsTextScreen) printTextScreen(textFile);
    std::fclose(textFile);

    presentShownScreen();
    publishRun(session->traceInMemory().c_str(), text, status);
    std::free(text);
    tellPage("traced", "");
    return status;
}

[[noreturn]] void flyForever(const Options& options) {
    listenForKeys(browserKey, browserCode, keyTextCapacity);
    for (;;) {
        auto session = std::make_unique<HostSession>(options, 0);
        WebHost host(options.refreshHz, *session);
        flight = session.get();
        const ProgramEnded ended = runSystem(host);
        flight = nullptr;
        session->finish(ProgramEnded{ended.status, false});
        flyAgain = false;
        if (ended.printsTextScreen) tellPage("ended", "");
        while (!flyAgain)
            sleepMilliseconds(50);
    }
}

}  // namespace

extern "C" {

// A keydown from the page; true when the page should not act on it itself.
EMSCRIPTEN_KEEPALIVE int skyloom_key_down(int flags) {
    if (flight == nullptr) return 0;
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
    if (result.key.length != 0) flight->type(result.key);
    return result.keepFromBrowser ? 1 : 0;
}

// The page's "Fly again": the program starts again from power-on.
EMSCRIPTEN_KEEPALIVE void skyloom_fly_again() {
    flyAgain = true;
}

}  // extern "C"

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parsePageOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "skyloom: %s\n", error.c_str());
        tellPage("failed", ("skyloom: " + error).c_str());
        return 2;
    }
    if (options.host == HostChoice::headless) return runScripted(options);
    flyForever(options);
}
