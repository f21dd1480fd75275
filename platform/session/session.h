#pragma once
// What every host does alike around the system: counting the frames of the
// flight and ending it at its limit, typing the scripted keys, recording
// every key the program gets, the trace, the screenshots, the quit signals,
// and the output files, opened only once the run is certain to begin and
// finished on every ending.
#include <cstdint>
#include <memory>
#include <string>

#include "display/host.h"
#include "platform/input/key_repeat.h"
#include "platform/input/scripted_keys.h"
#include "platform/options/options.h"
#include "platform/outputs/key_recorder.h"
#include "platform/outputs/record_file.h"
#include "platform/outputs/trace.h"
#include "platform/picture/screen_image.h"
#include "platform/session/quit_signals.h"
#include "platform/session/run_system.h"
#include "platform/video/video_recorder.h"
#include "shell/flight_snapshot.h"

namespace skyloom {

class Session {
  public:
    // frameLimit: the frame after which the machine is switched off when
    // --frames gives none (0: no limit).
    Session(const Options& options, uint32_t frameLimit);

    // Creates the output files (the video's file comes with its first
    // frame). Called when the host's screen and keyboard are up; false with a
    // message, and nothing left behind, on failure. A host whose time is
    // virtual lets the video wait for its encoder; one on the real clock
    // hands its trace and record to their files at every frame's end.
    bool openOutputs(std::string& error, VideoPacing pacing = VideoPacing::realTime);
    // Keeps the trace in memory rather than in a file (the web page).
    void keepTraceInMemory() { trace_.openInMemory(); }
    std::string takeTraceInMemory() { return trace_.takeMemory(); }
    // Keeps the record of the keys in memory (the web page's shared flight).
    void keepRecordInMemory() { recorder_.openInMemory(); }
    std::string recordInMemory() const { return recorder_.file().memoryAndPending(); }

    // The host's hooks, in the order a run meets them.
    void poweredOn();
    void frameBegins();
    // Every step of the frame has run. Ends the run at the frame limit, on a
    // quit signal (through the program's quit path), or on a failed output.
    void frameEnded();
    // The program ends with this status: the quitting frame's trace line, the
    // last screenshot, the record of the quit key.
    [[noreturn]] void endProgram(int status);

    // The monitor shows the screen from this retrace of the host's clock on:
    // the host calls it at every retrace, and at the start prompt whenever it
    // shows the screen, with the retrace of that moment.
    void screenShown(uint64_t retrace);

    // A recording the host starts and stops itself (the window's Shift+F12),
    // beside --video: of 1280 x 960 MP4 into a new file at `path`, made at
    // once. The message says what was done ("recording NAME", "saved NAME")
    // or why not; false when it was not (and the run's status will say so).
    bool toggleRecording(const std::string& path, std::string& message);
    // A file of the host's recording is being written.
    bool recording() const { return hostRecording_ != nullptr; }
    // A capture the host was asked for (a screenshot, or a recording whose
    // file could not even be named) was not saved: the run's status says so.
    void captureFailed() { hostCaptureFailed_ = true; }

    // A key from the host's keyboard (or touch, or gamepad) into the queue;
    // false when the queue was full and the key lost, as on the PC, or when
    // the key ended a pause.
    bool type(const KeyString& key);
    // A key of the host's keyboard, pad or touch controls went down or up.
    // Down types it, as type does, and while it is held it repeats as the
    // PC's keyboard repeated (KeyRepeat); up ends its repeat. The host's own
    // repeats are not keys.
    void keyChanged(const KeyChange& change, uint32_t nowMs);
    void keysChanged(const KeyChanges& changes, uint32_t nowMs);
    // Types the repeats of the held key that are due by nowMs: the host calls
    // it as its time passes, wherever it looks at its input.
    void typeRepeats(uint32_t nowMs);
    // Nothing held repeats any more (the host lost the keyboard's focus).
    void releaseKeys() { repeat_.stop(); }

    // The PC's Pause key: everything stops until the next key, which ends
    // the pause and goes nowhere. The host keeps its waits from returning
    // while paused; the timer goes on, as the PC's did.
    void pause() {
        paused_ = true;
        repeat_.stop();
    }
    bool paused() const { return paused_; }

    // Whether a quit signal has come; a host that waits looks at it.
    bool quitSignalled() const { return QuitSignals::received() != 0; }
    // Ends the flight by the program's own quit path: the one way a host asks
    // for the end (a signal, its window closed, its terminal gone).
    [[noreturn]] void quitFlight();

    // Finishes the outputs and prints the text screen the program left, if
    // it is to be printed; the exit status, 1 when an output could not be
    // written or a screenshot's frame never came.
    int finish(const ProgramEnded& ended);

    uint32_t frame() const { return frame_; }
    bool inFlight() const { return frame_ > 0; }

  private:
    void typeScriptedKeys(uint32_t frame);
    void takeScreenshots(ScreenshotRequest::When when, uint32_t frame);
    void holdInVideo();
    bool stopRecording(std::string& message);
    void writeTraceRecord(bool quit);
    bool outputsFailed();

    const Options& options_;
    uint32_t frameLimit_;
    uint32_t frame_ = 0;  // the frame under way; 0 before the flight
    QuitSignals quitSignals_;
    ScriptedKeys keys_;
    KeyRepeat repeat_;
    KeyRecorder recorder_;
    RecordFile trace_;
    FlightSnapshot snapshot_{};
    TraceRecord traceRecord_;
    ScreenImage image_;
    int screenshotsFailed_ = 0;
    bool paused_ = false;
    // On the real clock the trace and the record go to their files every
    // frame, so that a program killed loses none of the frames before.
    bool handOverEachFrame_ = false;
    std::unique_ptr<VideoRecorder> video_;
    bool videoFailed_ = false;
    std::unique_ptr<VideoRecorder> hostRecording_;
    bool hostCaptureFailed_ = false;
    ScreenImage videoImage_;
};

// A screen a video holds where the host shows it for no retraces: a start
// prompt that had its key at once (headless, or scripted), the farewell the
// program ends on, and the last frame's picture when a frame limit ends it.
constexpr uint32_t videoHoldSeconds = 2;

// A host whose hooks are the session's: each host adds only its screen, its
// waits, its clock and its way of failing.
class HostBase : public Host {
  public:
    explicit HostBase(Session& session) : session_(session) {}
    void poweredOn() override { session_.poweredOn(); }
    void frameBegins() override { session_.frameBegins(); }
    void frameEnded() override { session_.frameEnded(); }
    [[noreturn]] void endProgram(int status) override { session_.endProgram(status); }

  protected:
    Session& session_;
};

}  // namespace skyloom
