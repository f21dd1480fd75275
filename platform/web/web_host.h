#pragma once
// The browser host: the PC screen drawn into the page's canvas at every
// retrace, keys from the page's keydown events, the clock from the page's
// monotonic clock (steady_clock is emscripten_get_now there). The frame loop
// keeps its shape: waits sleep with Asyncify, which hands control back to the
// browser until the deadline.
#include <cstdint>

#include "platform/common/host_session.h"
#include "platform/common/real_clock.h"
#include "platform/common/retrace_timer.h"
#include "platform/common/screen_image.h"

namespace skyloom {

class WebHost final : public SessionHost {
  public:
    WebHost(uint32_t refreshHz, HostSession& session)
        : SessionHost(session), timer_(clock_.start(), refreshHz) {}

    void poweredOn() override;
    void awaitRetrace() override;
    void awaitKey() override;
    uint32_t tickCount() override { return clock_.ticks(); }
    [[noreturn]] void endProgram(int status) override;
    [[noreturn]] void failProgram(std::string_view message) override;

  private:
    RealClock clock_;
    RetraceTimer timer_;
};

// Puts the shown screen on the canvas when it differs from what is there.
void presentShownScreen();

// Tells the page what the program is doing ("flying", "ended", "failed",
// "traced"), with a line of detail.
void tellPage(const char* event, const char* detail);

// Sleeps, handing control back to the browser, for about this long.
void sleepMilliseconds(double milliseconds);

}  // namespace skyloom
