#pragma once
// The browser host: the PC screen drawn into the page's canvas at every
// retrace, keys from the page (its keyboard, touch controls and gamepads),
// the clock from the page's monotonic clock (steady_clock is
// emscripten_get_now there). The frame loop keeps its shape: waits sleep with
// Asyncify, which hands control back to the browser until the deadline.
#include <cstdint>

#include "platform/headless/headless_host.h"
#include "platform/picture/screen_image.h"
#include "platform/session/real_clock.h"
#include "platform/session/retrace_timer.h"
#include "platform/session/session.h"
#include "platform/web/canvas_view.h"

namespace skyloom {

class WebHost final : public HostBase {
  public:
    // replayEnd: the last frame of a shared flight's keys, which the page's
    // own keys wait for (0: none).
    WebHost(uint32_t refreshHz, Session& session, uint32_t replayEnd)
        : HostBase(session),
          refreshHz_(refreshHz),
          timer_(clock_.start(), refreshHz),
          replayEnd_(replayEnd) {}

    void poweredOn() override;
    void frameBegins() override;
    void frameEnded() override;
    void awaitRetrace() override;
    void awaitKey() override;
    uint32_t tickCount() override { return clock_.ticks(); }
    [[noreturn]] void endProgram(int status) override;
    [[noreturn]] void failProgram(std::string_view message) override;

    // The Pause key, by the session's pause: everything stops, the clock
    // excepted, until the next key, which the program does not get.
    void pause();
    // A key from the page, through the session: false when it only ended a
    // pause (or found the queue full).
    bool type(const KeyString& key);
    // Whether the shared flight is still being replayed.
    bool replaying() const { return session_.frame() < replayEnd_; }
    Session& session() { return session_; }

  private:
    void waitWhilePaused();

    uint32_t refreshHz_;
    RealClock clock_;
    RetraceTimer timer_;
    uint32_t replayEnd_;
    bool prompting_ = false;
};

// The headless host of a scripted run in the page: the same run, which now
// and then hands the browser control so that the page shows it going by.
class PageHeadlessHost final : public Host {
  public:
    PageHeadlessHost(HeadlessHost& inner, Session& session) : inner_(inner), session_(session) {}
    void poweredOn() override { inner_.poweredOn(); }
    void frameBegins() override { inner_.frameBegins(); }
    void frameEnded() override;
    void awaitRetrace() override { inner_.awaitRetrace(); }
    void awaitKey() override { inner_.awaitKey(); }
    uint32_t tickCount() override { return inner_.tickCount(); }
    bool offersGraphics() override { return inner_.offersGraphics(); }
    [[noreturn]] void endProgram(int status) override { inner_.endProgram(status); }
    [[noreturn]] void failProgram(std::string_view message) override {
        inner_.failProgram(message);
    }

  private:
    HeadlessHost& inner_;
    Session& session_;
    double lastTurn_ = 0;
};

// Whether the page hears of every retrace (Module.onRetrace).
void watchRetraces(bool on);

// Hands the trace lines written since the last call to the page.
void passTraceToPage(Session& session);

// Tells the page what the program is doing ("prompt", "flying", "paused",
// "resumed", "replayed", "ended", "failed", "note", "traced"), with a line of
// detail.
void tellPage(const char* event, const char* detail);

// Sleeps, handing control back to the browser, for about this long.
void sleepMilliseconds(double milliseconds);
// The page's steady clock in whole milliseconds, wrapping.
uint32_t pageMilliseconds();

}  // namespace skyloom
