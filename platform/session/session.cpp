#include "platform/session/session.h"

#include <cstdio>

#include "display/machine.h"
#include "lines/page_flip.h"
#include "platform/outputs/png_file.h"
#include "platform/outputs/text_screen.h"
#include "shell/program.h"

namespace skyloom {

Session::Session(const Options& options, uint32_t frameLimit)
    : options_(options),
      frameLimit_(options.frames != 0 ? options.frames : frameLimit),
      keys_(options.keys) {}

bool Session::openOutputs(std::string& error, VideoPacing pacing) {
    handOverEachFrame_ = pacing == VideoPacing::realTime;
    if (!options_.video.path.empty()) {
        std::string why;
        video_ = VideoRecorder::open(options_.video, options_.refreshHz, pacing, why);
        if (video_ == nullptr) {
            error = "cannot record " + options_.video.path + ": " + why;
            return false;
        }
    }
    if (!options_.tracePath.empty() && !trace_.open(options_.tracePath, error)) return false;
    if (!options_.recordPath.empty() && !recorder_.open(options_.recordPath, error)) {
        trace_.discard();
        return false;
    }
    return true;
}

// The script's keys for this frame go into the queue, and those the queue
// took into the record, as typed keys do.
void Session::typeScriptedKeys(uint32_t frame) {
    const int before = keyboard.count;
    keys_.queueUpTo(frame);
    for (int i = before; i < keyboard.count; ++i)
        recorder_.keyQueued(keyboard.keys[(keyboard.first + i) % keyQueueCapacity]);
}

void Session::poweredOn() {
    typeScriptedKeys(0);
}

void Session::screenShown(uint64_t retrace) {
    const bool videoOn = video_ != nullptr && !videoFailed_;
    if (!videoOn && hostRecording_ == nullptr) return;
    captureShownScreen(videoImage_);
    if (hostRecording_ != nullptr && !hostRecording_->shownAt(videoImage_, retrace)) {
        std::string message;
        stopRecording(message);
        std::fprintf(stderr, "skyloom: %s\n", message.c_str());
    }
    // The recorder names the file and the reason when it is finished.
    if (videoOn && !video_->shownAt(videoImage_, retrace)) {
        videoFailed_ = true;
        throw ProgramEnded{1, false};
    }
}

void Session::holdInVideo() {
    const uint32_t retraces = videoHoldSeconds * options_.refreshHz;
    captureShownScreen(videoImage_);
    if (hostRecording_ != nullptr) hostRecording_->append(videoImage_, retraces);
    if (video_ == nullptr || videoFailed_) return;
    if (!video_->append(videoImage_, retraces)) {
        videoFailed_ = true;
        throw ProgramEnded{1, false};
    }
}

bool Session::toggleRecording(const std::string& path, std::string& message) {
    if (hostRecording_ != nullptr) return stopRecording(message);
    VideoRequest request;
    request.path = path;
    defaultVideoSize(VideoFormat::mp4, request.width, request.height);
    std::string why;
    if (options_.refreshHz == 0) {
        why = "--refresh 0 gives no retrace rate";
    } else if (videoAvailable(why)) {
        hostRecording_ =
            VideoRecorder::open(request, options_.refreshHz, VideoPacing::realTime, why);
        // The file is made now, so that a folder it cannot go in is said at once.
        if (hostRecording_ != nullptr && !hostRecording_->start(why)) hostRecording_.reset();
    }
    if (hostRecording_ == nullptr) {
        hostCaptureFailed_ = true;
        message = "cannot record " + path + ": " + why;
        return false;
    }
    message = "recording " + path;
    return true;
}

bool Session::stopRecording(std::string& message) {
    const std::string path = hostRecording_->path();
    std::string error;
    const bool saved = hostRecording_->finish(error);
    hostRecording_.reset();
    if (!saved) hostCaptureFailed_ = true;
    message = saved ? "saved " + path : error;
    return saved;
}

void Session::frameBegins() {
    if (frame_ == 0) {
        // The start prompt has had its key: the picture is still the prompt.
        takeScreenshots(ScreenshotRequest::When::startPrompt, 0);
        // A prompt the host showed at no retrace (headless, or a scripted
        // start key) is held in the video as the farewell is.
        if (video_ != nullptr && video_->framesShown() == 0) holdInVideo();
        recorder_.frameEnded(0, keyboard.count);
    }
    ++frame_;
    typeScriptedKeys(frame_);
}

bool Session::type(const KeyString& key) {
    if (paused_) {
        paused_ = false;
        return false;
    }
    if (!queueKey(key)) return false;
    recorder_.keyQueued(key);
    return true;
}

void Session::keyChanged(const KeyChange& change, uint32_t nowMs) {
    if (!change.down) {
        repeat_.release(change.id);
        return;
    }
    // A key that types nothing (a modifier) takes the repeat over all the
    // same, as on the PC, and does not end a pause.
    if (change.key.length == 0) {
        if (!paused_) repeat_.press(change.id, change.key, false, nowMs);
        return;
    }
    // The key that ends a pause goes nowhere, and does not repeat either.
    const bool wasPaused = paused_;
    type(change.key);
    if (!wasPaused) repeat_.press(change.id, change.key, change.repeats, nowMs);
}

void Session::keysChanged(const KeyChanges& changes, uint32_t nowMs) {
    for (int i = 0; i < changes.count; ++i)
        keyChanged(changes.changes[i], nowMs);
}

void Session::typeRepeats(uint32_t nowMs) {
    KeyString key;
    for (int count = repeat_.due(nowMs, key); count > 0; --count)
        type(key);
}

void Session::writeTraceRecord(bool quit) {
    if (!trace_.isOpen()) return;
    takeFlightSnapshot(snapshot_);
    formatTraceRecord(traceRecord_, frame_, snapshot_, quit);
    trace_.append(traceRecord_.view());
}

void Session::frameEnded() {
    if (quitSignalled()) quitFlight();
    writeTraceRecord(false);
    takeScreenshots(ScreenshotRequest::When::frame, frame_);
    recorder_.frameEnded(frame_, keyboard.count);
    if (handOverEachFrame_) {
        trace_.handOver();
        recorder_.handOver();
    }
    if (outputsFailed()) throw ProgramEnded{1, false};
    // The machine is switched off after the last frame: no farewell. The
    // last picture is the one that frame drew, which the next retrace would
    // have shown: the end's screenshot and the video hold it.
    if (frameLimit_ != 0 && frame_ >= frameLimit_) {
        showDrawnPage();
        takeScreenshots(ScreenshotRequest::When::end, 0);
        holdInVideo();
        throw ProgramEnded{0};
    }
}

void Session::endProgram(int status) {
    if (inFlight()) {
        writeTraceRecord(true);
        // The page the quitting frame drew is still in memory behind the text.
        takeScreenshots(ScreenshotRequest::When::frame, frame_);
    }
    recorder_.frameEnded(frame_, keyboard.count);
    takeScreenshots(ScreenshotRequest::When::end, 0);
    // The farewell: the host leaves at once, the video stays on it a while.
    holdInVideo();
    throw ProgramEnded{status};
}

void Session::quitFlight() {
    quitProgram();
}

void Session::takeScreenshots(ScreenshotRequest::When when, uint32_t frame) {
    bool captured = false;
    for (const ScreenshotRequest& request : options_.screenshots) {
        if (request.when != when ||
            (when == ScreenshotRequest::When::frame && request.frame != frame)) {
            continue;
        }
        if (!captured) {
            if (when == ScreenshotRequest::When::frame) {
                capturePage(pageFlip.activePage, image_);
            } else {
                captureShownScreen(image_);
            }
            captured = true;
        }
        std::string error;
        if (!savePng(request.path, image_, error)) {
            std::fprintf(stderr, "skyloom: %s\n", error.c_str());
            ++screenshotsFailed_;
        }
    }
}

bool Session::outputsFailed() {
    return trace_.failed() || recorder_.failed() || screenshotsFailed_ != 0 || videoFailed_;
}

int Session::finish(const ProgramEnded& ended) {
    int status = ended.status;
    std::string error;
    if (!trace_.close(error)) {
        std::fprintf(stderr, "skyloom: %s\n", error.c_str());
        status = 1;
    }
    if (!recorder_.close(error)) {
        std::fprintf(stderr, "skyloom: %s\n", error.c_str());
        status = 1;
    }
    if (video_ != nullptr && !video_->finish(error)) {
        std::fprintf(stderr, "skyloom: %s\n", error.c_str());
        status = 1;
    }
    if (hostRecording_ != nullptr) {
        stopRecording(error);
        std::fprintf(stderr, "skyloom: %s\n", error.c_str());
    }
    if (hostCaptureFailed_) status = 1;
    if (screenshotsFailed_ != 0) status = 1;
    for (const ScreenshotRequest& request : options_.screenshots) {
        if (ended.status != 0) break;  // the run's own failure says enough
        if (request.when == ScreenshotRequest::When::frame && request.frame > frame_) {
            std::fprintf(stderr, "skyloom: no screenshot %s: the flight ended at frame %u\n",
                         request.path.c_str(), frame_);
            status = 1;
        }
    }
    if (ended.printsTextScreen && !printTextScreen(stdout)) {
        std::fputs("skyloom: cannot write the text screen to standard output\n", stderr);
        status = 1;
    }
    return status;
}

}  // namespace skyloom
