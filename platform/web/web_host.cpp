#include "platform/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "display/machine.h"
#include "platform/session/run_system.h"
#include "platform/web/page_recorder.h"

namespace skyloom {

namespace {

// clang-format off
EM_JS(void, sendTraceText, (const char* text, size_t length), {
    if (Module.onTraceText) Module.onTraceText(UTF8ToString(text, length));
});

EM_JS(void, sendPageEvent, (const char* event, const char* detail), {
    if (Module.onHostEvent) Module.onHostEvent(UTF8ToString(event), UTF8ToString(detail));
});

// Module.wakeProgram ends the wait; a wake that comes late finds it gone.
EM_ASYNC_JS(void, sleepUntilWoken, (double timeoutMs), {
    await new Promise((resolve) => {
        let timer = 0;
        const done = () => {
            clearTimeout(timer);
            if (Module.wakeProgram === done) Module.wakeProgram = null;
            resolve();
        };
        if (timeoutMs >= 0) timer = setTimeout(done, timeoutMs);
        Module.wakeProgram = done;
    });
});

// A frame has ended: the page's read-out of the flight may be due.
EM_JS(void, sendFrameEnded, (), {
    if (Module.onFrameEnded) Module.onFrameEnded();
});

EM_JS(void, wakeSoon, (), {
    const wake = Module.wakeProgram;
    if (wake) setTimeout(wake, 0);
});
// clang-format on

const KeyScript noReplay;

}  // namespace

void passTraceToPage(Session& session) {
    const std::string text = session.takeTraceInMemory();
    if (!text.empty()) sendTraceText(text.data(), text.size());
}

void tellPage(const char* event, const char* detail) {
    sendPageEvent(event, detail);
}

uint32_t pageMilliseconds() {
    return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now()));
}

void sleepMilliseconds(double milliseconds) {
    emscripten_sleep(static_cast<unsigned>(std::ceil(std::max(milliseconds, 0.0))));
}

void waitForPage(double timeoutMilliseconds) {
    sleepUntilWoken(timeoutMilliseconds);
}

void wakeProgram() {
    wakeSoon();
}

WebHost::WebHost(uint32_t refreshHz, Session& session, const KeyScript* replay)
    : HostBase(session),
      refreshHz_(refreshHz),
      timer_(clock_.start(), refreshHz),
      replay_(replay != nullptr ? *replay : noReplay),
      nextReplayed_(replay_.keys.begin()),
      replayEnd_(replay_.keys.empty() ? 0 : replay_.keys.back().frame) {}

void WebHost::poweredOn() {
    clock_ = RealClock();
    timer_ = RetraceTimer(clock_.start(), refreshHz_);
    prompting_ = false;
    HostBase::poweredOn();
    typeReplayed(0);
    if (replayEnd_ != 0) tellPage("replay", std::to_string(replayEnd_).c_str());
}

// The shared flight's keys go in where --keys puts a script's: at the start
// of their frame, after the session's own, and into the record as typed keys.
void WebHost::typeReplayed(uint32_t frame) {
    const auto end = replay_.keys.end();
    while (!(nextReplayed_ == end) && (*nextReplayed_).frame <= frame) {
        session_.type((*nextReplayed_).key);
        ++nextReplayed_;
    }
}

void WebHost::frameBegins() {
    HostBase::frameBegins();
    typeReplayed(session_.frame());
    if (session_.frame() == 1) tellPage("flying", "");
}

void WebHost::frameEnded() {
    HostBase::frameEnded();
    passTraceToPage(session_);
    sendFrameEnded();
    if (replayEnd_ != 0 && session_.frame() == replayEnd_) tellPage("replayed", "");
}

void WebHost::takeOver() {
    if (!replaying()) return;
    nextReplayed_ = replay_.keys.end();
    replayEnd_ = session_.frame();
    tellPage("taken", std::to_string(replayEnd_).c_str());
}

void WebHost::pause() {
    if (session_.paused()) return;
    session_.pause();
    tellPage("paused", "");
}

bool WebHost::type(const KeyString& key) {
    const bool wasPaused = session_.paused();
    const bool typed = session_.type(key);
    if (wasPaused) tellPage("resumed", "");
    return typed;
}

void WebHost::quitIfRestarting() {
    if (restarting_) session_.quitFlight();
}

// The picture stays as it is; the PC's timer goes on ticking, so the next
// frame-rate sample reads low, as it did after a pause on the PC. Nothing
// runs until the page has a key for the program.
void WebHost::waitWhilePaused() {
    while (session_.paused()) {
        quitIfRestarting();
        waitForPage();
    }
}

// The retrace comes at the next instant of the refresh rate; until then the
// browser has control. The visible page goes onto the canvas at that instant,
// and the page drawn next stays in memory until a later retrace shows it.
void WebHost::awaitRetrace() {
    const RealClock::Clock::time_point retrace = timer_.nextRetrace(RealClock::Clock::now());
    for (;;) {
        const auto ahead = retrace - RealClock::Clock::now();
        if (ahead <= RealClock::Clock::duration::zero()) break;
        sleepMilliseconds(std::chrono::duration<double, std::milli>(ahead).count());
    }
    quitIfRestarting();
    presentShownScreen();
    recordShown(timer_.lastRetrace());
    session_.typeRepeats(pageMilliseconds());
    waitWhilePaused();
}

// Keys arrive from the page's events, which wake the program.
void WebHost::awaitKey() {
    presentShownScreen();
    recordShown(retraceNow());
    if (!prompting_) {
        prompting_ = true;
        tellPage("prompt", "");
    }
    while (keyboard.count == 0 || session_.paused()) {
        quitIfRestarting();
        waitForPage();
    }
}

// The farewell stays on the canvas, and in a recording for as long as the
// native video holds it; a restart shows none.
void WebHost::endProgram(int status) {
    if (restarting_) {
        finishRecording(retraceNow());
    } else {
        presentShownScreen();
        const uint64_t shown = retraceNow();
        recordShown(shown);
        finishRecording(shown + uint64_t{videoHoldSeconds} * refreshHz_);
    }
    HostBase::endProgram(status);
}

void WebHost::failProgram(std::string_view message) {
    presentShownScreen();
    finishRecording(retraceNow());
    const std::string text(message);
    tellPage("failed", text.c_str());
    throw ProgramEnded{1, false};
}

// A scripted run is as fast as the machine; every so often the page gets a
// turn, to show the picture and take the trace so far, so that neither the
// page nor the memory waits for the end.
void PageHeadlessHost::frameEnded() {
    inner_.frameEnded();
    constexpr double turnEveryMs = 25;
    if (emscripten_get_now() - lastTurn_ < turnEveryMs) return;
    passTraceToPage(session_);
    presentShownScreen();
    emscripten_sleep(0);
    lastTurn_ = emscripten_get_now();
}

}  // namespace skyloom
