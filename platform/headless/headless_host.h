#pragma once
// The headless host: no window, no terminal, a virtual clock and a scripted
// keyboard, so that every run is one exact, repeatable experiment.
#include <cstdint>
#include <cstdio>

#include "display/host.h"
#include "platform/common/options.h"
#include "platform/common/screen_image.h"
#include "platform/common/scripted_keys.h"
#include "platform/common/video_recorder.h"
#include "shell/flight_snapshot.h"

namespace skyloom {

constexpr uint32_t headlessFrameLimit = 100000;
// A headless run waits for nothing at the start prompt and leaves at once
// after the farewell; its video holds each of those screens this long.
constexpr uint32_t headlessVideoHoldSeconds = 2;

class HeadlessHost final : public Host {
  public:
    // The trace file and the video, if any, are opened by the caller and stay its own.
    HeadlessHost(const Options& options, std::FILE* trace, VideoRecorder* video = nullptr);

    void poweredOn() override { keys_.queueUpTo(0); }
    void pagesSelecting() override;
    void awaitRetrace() override;
    void awaitKey() override;
    uint32_t tickCount() override;
    [[noreturn]] void endProgram(int status) override;
    [[noreturn]] void failProgram(std::string_view message) override;

    uint32_t frame() const { return frame_; }

  private:
    void finishFrame(bool quit);
    void screenshot(ScreenshotRequest::When when, uint32_t frame, int page);
    // The shown screen into the video for this many retraces; they are the
    // video's alone and do not move the flight's clock.
    void recordShown(uint32_t retraces);

    const Options& options_;
    std::FILE* trace_;
    VideoRecorder* video_;
    uint32_t frameLimit_;
    uint32_t frame_ = 0;     // the frame under way; 0 before the flight
    uint64_t retraces_ = 0;  // the clock: retrace count over the refresh rate
    ScriptedKeys keys_;
    FlightSnapshot snapshot_{};
    ScreenImage image_;
};

}  // namespace skyloom
