#pragma once
// The browser host: the PC screen drawn into the page's canvas at every
// retrace, keys from the page's keydown events, the clock from the page's
// monotonic clock (steady_clock is emscripten_get_now there). The frame loop
// keeps its shape: waits sleep with Asyncify, which hands control back to the
// browser until the deadline.
#include <cstdint>

#include "display/host.h"
#include "platform/common/real_clock.h"
#include "platform/common/retrace_timer.h"
#include "platform/common/screen_image.h"

namespace skyloom {

class WebHost final : public Host {
  public:
    explicit WebHost(uint32_t refreshHz)
        : refreshHz_(refreshHz), timer_(clock_.start(), refreshHz) {}

    void poweredOn() override;
    void pagesSelecting() override;
    void awaitRetrace() override;
    void awaitKey() override;
    uint32_t tickCount() override { return clock_.ticks(); }
    [[noreturn]] void endProgram(int status) override;
    [[noreturn]] void failProgram(std::string_view message) override;

    // The Pause key: everything stops, the clock excepted, until the next key,
    // which the program does not get.
    void pause();
    bool paused() const { return paused_; }
    void endPause();

  private:
    void waitWhilePaused();

    uint32_t refreshHz_;
    RealClock clock_;
    RetraceTimer timer_;
    bool paused_ = false;
    bool prompting_ = false;
    uint32_t frame_ = 0;
};

// Puts the shown screen on the canvas when it differs from what is there.
void presentShownScreen();

// Tells the page what the program is doing ("prompt", "flying", "paused",
// "resumed", "ended", "failed", "traced"), with a line of detail.
void tellPage(const char* event, const char* detail);

// The canvas's size in device pixels, and whether the browser scales whole
// emulated pixels instead.
void setCanvasSize(int width, int height, bool nearest);

// Whether the page hears of every retrace.
void watchRetraces(bool on);

// Sleeps, handing control back to the browser, for about this long.
void sleepMilliseconds(double milliseconds);

}  // namespace skyloom
