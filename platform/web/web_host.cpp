#include "platform/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "display/machine.h"
#include "platform/session/run_system.h"

namespace skyloom {

namespace {

// clang-format off
EM_JS(void, sendRetrace, (double retrace), {
    if (Module.onRetrace) Module.onRetrace(retrace);
});

EM_JS(void, sendTraceText, (const char* text, size_t length), {
    if (Module.onTraceText) Module.onTraceText(UTF8ToString(text, length));
});

EM_JS(void, sendPageEvent, (const char* event, const char* detail), {
    if (Module.onHostEvent) Module.onHostEvent(UTF8ToString(event), UTF8ToString(detail));
});
// clang-format on

bool retracesWatched = false;

}  // namespace

void watchRetraces(bool on) {
    retracesWatched = on;
}

void passTraceToPage(Session& session) {
    const std::string text = session.takeTraceInMemory();
    if (!text.empty()) sendTraceText(text.data(), text.size());
}

void tellPage(const char* event, const char* detail) {
    sendPageEvent(event, detail);
}

// The page's steady clock, in whole milliseconds (wrapping).
uint32_t pageMilliseconds() {
    return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now()));
}

void sleepMilliseconds(double milliseconds) {
    emscripten_sleep(static_cast<unsigned>(std::ceil(std::max(milliseconds, 0.0))));
}

void WebHost::poweredOn() {
    clock_ = RealClock();
    timer_ = RetraceTimer(clock_.start(), refreshHz_);
    prompting_ = false;
    HostBase::poweredOn();
}

void WebHost::frameBegins() {
    HostBase::frameBegins();
    if (session_.frame() == 1) tellPage("flying", "");
}

void WebHost::frameEnded() {
    HostBase::frameEnded();
    passTraceToPage(session_);
    if (replayEnd_ != 0 && session_.frame() == replayEnd_) tellPage("replayed", "");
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

// The picture stays as it is; the PC's timer goes on ticking, so the next
// frame-rate sample reads low, as it did after a pause on the PC.
void WebHost::waitWhilePaused() {
    while (session_.paused())
        sleepMilliseconds(1000.0 / 70.0);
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
    presentShownScreen();
    session_.typeRepeats(pageMilliseconds());
    if (retracesWatched) {
        const auto since =
            std::chrono::duration_cast<std::chrono::microseconds>(retrace - clock_.start());
        sendRetrace(std::round(static_cast<double>(since.count()) * refreshHz_ / 1e6));
    }
    waitWhilePaused();
}

// Keys arrive from the page's events, which run while this sleeps.
void WebHost::awaitKey() {
    presentShownScreen();
    if (!prompting_) {
        prompting_ = true;
        tellPage("prompt", "");
    }
    while (keyboard.count == 0 || session_.paused()) {
        sleepMilliseconds(1000.0 / 70.0);
        session_.typeRepeats(pageMilliseconds());
    }
}

void WebHost::endProgram(int status) {
    presentShownScreen();
    HostBase::endProgram(status);
}

void WebHost::failProgram(std::string_view message) {
    presentShownScreen();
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
