// The browser's entry: the page passes its query as the command line's
// options, and chooses between flying and a scripted, deterministic run.
//   (no query)              fly: keys from the page, retrace at 70 Hz
//   --refresh HZ            fly with this retrace rate (1 to 1000)
//   --frames N              the flight stops after frame N
//   --keys SCRIPT           a shared flight: its keys replayed on the real
//                           clock, frame for frame, then the page's own (the
//                           page hands a link's flight over with
//                           skyloom_replay, which takes any byte)
//   --headless --keys ...   the headless run of this key script, its trace
//                           passed to the page as it goes (Module.onTraceText)
//                           and the text screen left at the end in
//                           Module.screenText
// and the page's own, which no native host has:
//   --page-trace            a flight's trace goes to the page too
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/machine.h"
#include "platform/headless/headless_host.h"
#include "platform/input/gamepad.h"
#include "platform/options/options.h"
#include "platform/outputs/text_screen.h"
#include "platform/session/run_system.h"
#include "platform/session/session.h"
#include "platform/web/browser_keys.h"
#include "platform/web/page_recorder.h"
#include "platform/web/web_host.h"

using namespace skyloom;

namespace {

struct PageOptions {
    bool keepTrace = false;
};

// Takes out the page's own options and parses the rest as the command line.
bool parsePageOptions(int argc, char** argv, Options& options, PageOptions& page,
                      std::string& error) {
    std::vector<const char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--page-trace") {
            page.keepTrace = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (!parseOptions(static_cast<int>(rest.size()), rest.data(), options, error)) return false;
    if (options.host != HostChoice::headless && options.refreshHz == 0) {
        error = "a flight with the keyboard needs a refresh rate from 1 Hz";
        return false;
    }
    return true;
}

// clang-format off
EM_JS(void, publishRun, (const char* screenText, int status), {
    Module.screenText = UTF8ToString(screenText);
    Module.exitStatus = status;
});
// clang-format on

Session* flight = nullptr;  // the session of the flight under way
WebHost* flyingHost = nullptr;
bool flyAgain = false;
bool startHeld = false;  // a bad link: no flight until the page says so
bool replayPending = false;
KeyScript pendingReplay;
std::string pageError;       // what skyloom_error hands out
std::string recordedScript;  // what skyloom_recorded_script last handed out
std::string screenText;      // what skyloom_screen_text last handed out
GamepadRules gamepad;

// The headless run of the command line, its trace passed to the page.
int runScripted(const Options& options) {
    auto session = std::make_unique<Session>(options, headlessFrameLimit);
    session->keepTraceInMemory();
    HeadlessHost headless(options, *session);
    PageHeadlessHost host(headless, *session);
    ProgramEnded ended = runSystem(host);
    const bool printsTextScreen = ended.printsTextScreen;
    ended.printsTextScreen = false;
    const int status = session->finish(ended);
    passTraceToPage(*session);

    const std::string text = printsTextScreen ? textScreenText() : std::string();

    presentShownScreen();
    publishRun(text.c_str(), status);
    tellPage("traced", "");
    return status;
}

[[noreturn]] void flyForever(Options& options, const PageOptions& page) {
    for (;;) {
        while (startHeld)
            waitForPage();
        // A shared flight is replayed once; flying again is a flight of one's own.
        KeyScript replay;
        if (replayPending) std::swap(replay, pendingReplay);
        replayPending = false;
        auto session = std::make_unique<Session>(options, 0);
        session->keepRecordInMemory();
        if (page.keepTrace) session->keepTraceInMemory();
        WebHost host(options.refreshHz, *session, &replay);
        if (options.frames != 0) {
            tellPage(
                "note",
                ("This flight stops after frame " + std::to_string(options.frames) + ".").c_str());
        }
        flight = session.get();
        flyingHost = &host;
        const ProgramEnded ended = runSystem(host);
        flight = nullptr;
        flyingHost = nullptr;
        session->finish(ProgramEnded{ended.status, false});
        passTraceToPage(*session);
        recordedScript = session->recordInMemory();
        if (host.restarting()) continue;
        flyAgain = false;
        if (ended.printsTextScreen) tellPage("ended", "");
        while (!flyAgain && !replayPending)
            waitForPage();
    }
}

// What skyloom_key answers, as bits.
constexpr int keptFromBrowser = 1;  // the page should not act on the key itself
constexpr int endedPause = 2;       // the key only ended a pause
constexpr int heldForReplay = 4;    // the shared flight's replay has the keys

// A key of the page typed once (a tap on the screen, a control pressed by a
// screen reader), from the keyboard, the touch controls or a gamepad.
int typeFromPage(const KeyString& key) {
    // The key that ends a pause is the BIOS's, not the program's.
    if (flight->paused()) {
        flyingHost->type(key);
        wakeProgram();
        return endedPause;
    }
    // A shared flight's replay is its own keys' alone.
    if (flyingHost->replaying()) return heldForReplay;
    flyingHost->type(key);
    wakeProgram();
    return 0;
}

// A key held on the page (the keyboard's, a touch control's, a pad's) going
// down or up: down types as typeFromPage does, and the session repeats it
// while it is held. A key that types nothing still takes the repeat over.
int changeFromPage(const KeyChange& change, uint32_t nowMs) {
    if (!change.down || change.key.length == 0) {
        flight->keyChanged(change, nowMs);
        return 0;
    }
    if (flight->paused()) return typeFromPage(change.key);  // ends the pause, repeats not
    if (flyingHost->replaying()) return heldForReplay;
    flight->keyChanged(change, nowMs);
    wakeProgram();
    return 0;
}

// The Gamepad API's standard mapping: which of its buttons[] is which
// button of the pad the gamepad rules know. Its buttons 6 and 7 are the
// triggers, which the page hands over as axes.
struct StandardButton {
    int index;
    PadButton button;
};
constexpr StandardButton standardButtons[] = {
    {0, PadButton::a},
    {1, PadButton::b},
    {2, PadButton::x},
    {3, PadButton::y},
    {4, PadButton::leftShoulder},
    {5, PadButton::rightShoulder},
    {8, PadButton::back},
    {9, PadButton::start},
    {10, PadButton::leftStick},
    {11, PadButton::rightStick},
    {12, PadButton::dpadUp},
    {13, PadButton::dpadDown},
    {14, PadButton::dpadLeft},
    {15, PadButton::dpadRight},
    {16, PadButton::guide},
};

int16_t padAxis(int thousandths) {
    const int clamped = std::clamp(thousandths, -1000, 1000);
    return static_cast<int16_t>(clamped * 32767 / 1000);
}

}  // namespace

extern "C" {

// Where the page writes a key's KeyboardEvent.key and .code for skyloom_key,
// each as UTF-8 with its terminating zero (the page cuts longer names).
constexpr int keyTextCapacity = 64;
char keyTexts[2][keyTextCapacity];

EMSCRIPTEN_KEEPALIVE char* skyloom_key_texts() {
    return &keyTexts[0][0];
}

}  // extern "C"

namespace {

// The key at keyTexts with the modifiers as skyloom_key takes them.
BrowserKeyEvent pageKey(int flags) {
    BrowserKeyEvent event;
    event.key = keyTexts[0];
    event.code = keyTexts[1];
    event.shift = (flags & 1) != 0;
    event.ctrl = (flags & 2) != 0;
    event.alt = (flags & 4) != 0;
    event.meta = (flags & 8) != 0;
    event.altGraph = (flags & 16) != 0;
    event.numLockReport = (flags & 32) != 0;
    return event;
}

}  // namespace

extern "C" {

// Whether the page keeps the key at keyTexts from the browser (keptFromBrowser
// or 0), by the same keyboard rules as skyloom_key, with no flight: the
// page's keydown decides at once with it where the flight runs elsewhere.
EMSCRIPTEN_KEEPALIVE int skyloom_key_kept(int flags) {
    return translateBrowserKey(pageKey(flags)).keepFromBrowser ? keptFromBrowser : 0;
}

// What happened to a key of the page, for skyloom_key.
enum PageKeyChange : int {
    keyTyped = 0,       // typed once, never held
    keyDown = 1,        // went down: typed, and repeated while held
    keyUp = 2,          // went up
    browserRepeat = 3,  // the browser's own repeat of a held key: no key
};

// A key from the page: the keyboard's (control -1) or touch control
// `control`'s, with the modifiers as bits (Shift 1, Ctrl 2, Alt 4, Meta 8,
// AltGraph 16, NumLock 32), and what happened to it (keyTyped ...
// browserRepeat). A keyboard key is held by its KeyboardEvent.code; what it
// types comes from its .key, so that every layout types its own letters.
// Answers keptFromBrowser, endedPause and heldForReplay as bits.
EMSCRIPTEN_KEEPALIVE int skyloom_key(int flags, int change, int control) {
    if (flyingHost == nullptr) return 0;
    const BrowserKeyEvent event = pageKey(flags);
    const uint32_t id = control < 0 ? heldKeyId(KeySource::keys, browserKeyCode(event))
                                    : heldKeyId(KeySource::touch, static_cast<uint32_t>(control));
    const uint32_t nowMs = pageMilliseconds();
    if (change == keyUp) {
        flight->keyChanged({id, {}, false, false}, nowMs);
        return 0;
    }
    const BrowserKeyResult result = translateBrowserKey(event);
    const int kept = result.keepFromBrowser ? keptFromBrowser : 0;
    if (change == browserRepeat) return kept;
    if (result.pause) {
        flyingHost->pause();
        return kept;
    }
    if (change == keyDown) {
        return kept | changeFromPage({id, result.key, true, result.key.length > 0}, nowMs);
    }
    return result.key.length == 0 ? kept : kept | typeFromPage(result.key);
}

// The page lost the keyboard (its focus, or it was hidden): nothing held
// repeats any more.
EMSCRIPTEN_KEEPALIVE void skyloom_release_keys() {
    if (flight != nullptr) flight->releaseKeys();
}

// The page's Pause button.
EMSCRIPTEN_KEEPALIVE void skyloom_pause() {
    if (flyingHost != nullptr) flyingHost->pause();
}

// The page's "Fly again" (and "Fly without it" after a bad link): the
// program starts again from power-on, with no shared flight.
EMSCRIPTEN_KEEPALIVE void skyloom_fly_again() {
    flyAgain = true;
    startHeld = false;
    wakeProgram();
}

// A bad link at the start: the program waits for skyloom_fly_again.
EMSCRIPTEN_KEEPALIVE void skyloom_hold_start() {
    startHeld = true;
}

// A shared flight's key script, `length` bytes (any byte may come, NUL
// included, and the script's rules refuse what no key script holds): the
// flight under way ends and the shared one replays from power-on. 0 when
// the script is bad, with the reason in skyloom_error.
EMSCRIPTEN_KEEPALIVE int skyloom_replay(const char* text, int length) {
    KeyScript script;
    if (!parseKeyScript(std::string_view(text, static_cast<size_t>(std::max(length, 0))), script,
                        pageError)) {
        return 0;
    }
    pendingReplay = std::move(script);
    replayPending = true;
    startHeld = false;
    if (flyingHost != nullptr) flyingHost->restart();
    wakeProgram();
    return 1;
}

// The replay's player: the flight is the user's from this frame.
EMSCRIPTEN_KEEPALIVE void skyloom_take_over() {
    if (flyingHost != nullptr) flyingHost->takeOver();
}

// The replay's player: back to the title, with no shared flight.
EMSCRIPTEN_KEEPALIVE void skyloom_stop_replay() {
    replayPending = false;
    if (flyingHost != nullptr) flyingHost->restart();
    wakeProgram();
}

// The replay's last frame, 0 when none is under way.
EMSCRIPTEN_KEEPALIVE double skyloom_replay_end() {
    return flyingHost != nullptr && flyingHost->replaying() ? flyingHost->replayEnd() : 0;
}

// The reason the last call here that could fail failed.
EMSCRIPTEN_KEEPALIVE const char* skyloom_error() {
    return pageError.c_str();
}

// The text screen as text (its rows down to the last non-blank one), for
// screen readers; empty in the graphics mode.
EMSCRIPTEN_KEEPALIVE const char* skyloom_screen_text() {
    screenText = textScreenText();
    return screenText.c_str();
}

// The size of recordings, "WxH" (empty: 1280 x 960). 0 when it is not one,
// with the reason in skyloom_error.
EMSCRIPTEN_KEEPALIVE int skyloom_video_size(const char* text) {
    return setRecordingSize(text, pageError) ? 1 : 0;
}

// The page's Record button: a recording starts with the screen shown now.
// 0 when there is no flight to record.
EMSCRIPTEN_KEEPALIVE int skyloom_record_start() {
    if (flyingHost == nullptr) return 0;
    startRecording(flyingHost->retraceNow());
    return 1;
}

// The page stops the recording: it ends now, or, when the page has given up
// on it (failed), with nothing more handed over.
EMSCRIPTEN_KEEPALIVE void skyloom_record_stop(int failed) {
    if (failed != 0 || flyingHost == nullptr) {
        dropRecording();
    } else {
        finishRecording(flyingHost->retraceNow() + 1);
    }
}

// The canvas's size in device pixels, for the picture drawn at that size,
// and how it is drawn: 0 by the page's GPU drawing, 1 by the sharp scaler
// into a 2D canvas, 2 as whole emulated pixels scaled by the browser.
EMSCRIPTEN_KEEPALIVE void skyloom_canvas_size(int width, int height, int drawing) {
    setCanvasSize(width, height,
                  drawing == 0   ? CanvasDrawing::gpu
                  : drawing == 1 ? CanvasDrawing::sharp
                                 : CanvasDrawing::nearest);
}

// A gamepad as the page's Gamepad API reads it, at every animation frame:
// the standard mapping's buttons as bits (bit i for buttons[i]), the sticks'
// axes and the two triggers in thousandths. Its keys go where the keyboard's
// go, by the gamepad rules every host shares.
EMSCRIPTEN_KEEPALIVE void skyloom_gamepad(int connected, int buttons, int leftX, int leftY,
                                          int rightX, int rightY, int leftTrigger,
                                          int rightTrigger) {
    const uint32_t nowMs = pageMilliseconds();
    KeyChanges changes;
    if (connected == 0 || flyingHost == nullptr) {
        gamepad.release(changes);
        if (flight != nullptr) flight->keysChanged(changes, nowMs);
        return;
    }
    PadState pad;
    for (const StandardButton& standard : standardButtons)
        pad[standard.button] = (buttons & (1 << standard.index)) != 0;
    pad[PadAxis::leftX] = padAxis(leftX);
    pad[PadAxis::leftY] = padAxis(leftY);
    pad[PadAxis::rightX] = padAxis(rightX);
    pad[PadAxis::rightY] = padAxis(rightY);
    pad[PadAxis::leftTrigger] = padAxis(leftTrigger);
    pad[PadAxis::rightTrigger] = padAxis(rightTrigger);
    gamepad.update(pad, nowMs, changes);
    for (int i = 0; i < changes.count; ++i)
        changeFromPage(changes.changes[i], nowMs);
}

// The frame of the flight under way (0 before it), and the pictures drawn so
// far: what the page's benchmark counts.
EMSCRIPTEN_KEEPALIVE double skyloom_frame() {
    return flight != nullptr ? flight->frame() : 0;
}

EMSCRIPTEN_KEEPALIVE double skyloom_pictures_drawn() {
    return picturesDrawn();
}

// The flight's keys so far as a key script, as --record writes it: the
// flight under way, else the last one.
EMSCRIPTEN_KEEPALIVE const char* skyloom_recorded_script() {
    if (flight != nullptr) recordedScript = flight->recordInMemory();
    return recordedScript.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
    static Options options;
    PageOptions page;
    std::string error;
    if (!parsePageOptions(argc, argv, options, page, error)) {
        std::fprintf(stderr, "skyloom: %s\n", error.c_str());
        tellPage("failed", ("skyloom: " + error).c_str());
        return 2;
    }
    if (options.host == HostChoice::headless) return runScripted(options);
    if (!options.keys.keys.empty()) {
        std::swap(pendingReplay, options.keys);
        replayPending = true;
    }
    flyForever(options, page);
}
