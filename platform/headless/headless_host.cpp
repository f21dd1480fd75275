#include "platform/headless/headless_host.h"

#include <cstdlib>

#include "display/machine.h"
#include "platform/common/run.h"
#include "platform/common/trace.h"

namespace skyloom {

namespace {
// The PC timer's input clock over its divisor: ticks a second as a fraction.
constexpr uint64_t timerHz = 1193182;
constexpr uint64_t timerDivisor = 65536;
}  // namespace

HeadlessHost::HeadlessHost(const Options& options, std::FILE* trace, VideoRecorder* video)
    : options_(options),
      trace_(trace),
      video_(video),
      frameLimit_(options.frames != 0 ? options.frames : headlessFrameLimit),
      keys_(options.keys) {}

void HeadlessHost::screenshot(ScreenshotRequest::When when, uint32_t frame, int page) {
    bool captured = false;
    for (const ScreenshotRequest& request : options_.screenshots) {
        if (request.when != when ||
            (when == ScreenshotRequest::When::frame && request.frame != frame)) {
            continue;
        }
        if (!captured) {
            if (page < 0) {
                captureShownScreen(image_);
            } else {
                capturePage(page, image_);
            }
            captured = true;
        }
        std::string error;
        if (!writePng(request.path, image_, error)) {
            std::fprintf(stderr, "skyloom: %s\n", error.c_str());
        }
    }
}

void HeadlessHost::finishFrame(bool quit) {
    if (frame_ == 0) return;
    if (trace_ != nullptr) {
        takeFlightSnapshot(snapshot_, screen.activePage);
        writeTraceLine(trace_, frame_, snapshot_, quit);
    }
    if (!quit) screenshot(ScreenshotRequest::When::frame, frame_, screen.activePage);
}

void HeadlessHost::recordShown(uint32_t retraces) {
    if (video_ == nullptr) return;
    captureShownScreen(image_);
    for (uint32_t i = 0; i < retraces; ++i) {
        // The recorder names the file and the reason when it is finished.
        if (!video_->frameShown(image_)) throw ProgramEnded{1};
    }
}

void HeadlessHost::pagesSelecting() {
    if (frame_ == 0) {
        screenshot(ScreenshotRequest::When::startPrompt, 0, -1);
        recordShown(headlessVideoHoldSeconds * options_.refreshHz);
    } else {
        finishFrame(false);
        // The machine is switched off after the last frame: no farewell.
        if (frame_ >= frameLimit_) {
            screenshot(ScreenshotRequest::When::end, 0, -1);
            throw ProgramEnded{0};
        }
    }
    ++frame_;
    keys_.queueUpTo(frame_);
}

void HeadlessHost::awaitRetrace() {
    ++retraces_;
    recordShown(1);
}

// Nothing will ever be typed that the script has not queued already.
void HeadlessHost::awaitKey() {
    std::fputs("skyloom: the key script types no key for the start prompt\n", stderr);
    throw ProgramEnded{2, false};
}

uint32_t HeadlessHost::tickCount() {
    if (options_.refreshHz == 0) return 0;
    return static_cast<uint32_t>(retraces_ * timerHz / (options_.refreshHz * timerDivisor));
}

void HeadlessHost::endProgram(int status) {
    finishFrame(true);
    screenshot(ScreenshotRequest::When::end, 0, -1);
    recordShown(headlessVideoHoldSeconds * options_.refreshHz);
    throw ProgramEnded{status};
}

void HeadlessHost::failProgram(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    throw ProgramEnded{1};
}

}  // namespace skyloom
