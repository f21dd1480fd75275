#pragma once
// A video of what the monitor shows, one frame a retrace, encoded by FFmpeg's
// libraries on threads of its own.
//
// A host opens the recorder before the program starts (every problem that
// can be found early is a usage error then), hands it the shown screen at
// every retrace, and finishes it at every ending. The file itself is created
// with the first frame, once the run has really begun.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/outputs/video_request.h"
#include "platform/picture/screen_image.h"

namespace skyloom {

// Whether videos can be recorded: the build was made with FFmpeg's
// libraries, and they load; false with the reason when not.
bool videoAvailable(std::string& why);

// The memory the recorder's encoders may take between them, and the memory
// frames may take as they wait for an encoder (packed screens, a few
// kilobytes each): a host on the real clock leaves a frame out only when
// the encoder has fallen that far behind.
constexpr size_t videoEncoderBudgetBytes = size_t{640} << 20;
constexpr size_t videoQueueBytes = size_t{256} << 20;

// How a host's frames wait for the encoder.
enum class VideoPacing : uint8_t {
    // Time is virtual (headless): a frame waits for room in the queue, and
    // the encoder spreads its work over the machine's cores.
    virtualTime,
    // Time is real (window, terminal): a frame never waits; when the queue is
    // full the frame is left out (the one before it stays on screen longer),
    // the recorder says so once, and the recording is not whole.
    realTime,
};

class VideoRecorder {
  public:
    // Checks the request (format, encoder, size) and readies the encoder.
    // Null with a message when it cannot record.
    static std::unique_ptr<VideoRecorder> open(const VideoRequest& request, uint32_t refreshHz,
                                               VideoPacing pacing, std::string& error);
    // Finishes the file if finish was not called, ignoring any error.
    ~VideoRecorder();

    // Makes the file now rather than with the first frame; false with the
    // reason (the file cannot be made, another Skyloom writes it).
    bool start(std::string& error);
    // The screen the monitor shows from this retrace of the host's clock on.
    // The first call's retrace is the video's frame 0 (or follows what was
    // appended before it); frame k is shown at k / refreshHz seconds. Every
    // retrace between two calls keeps the screen of the first, and a second
    // call at the same retrace is not taken. False once the file cannot be
    // written; finish then says why.
    bool shownAt(const ScreenImage& shown, uint64_t retrace);
    // This screen for the next `retraces` frames of the video, outside the
    // host's clock, waiting for room in the queue whatever the pacing: for
    // screens a host shows without retraces (the headless prompt, the
    // farewell at the end).
    bool append(const ScreenImage& shown, uint32_t retraces);
    // Encodes every frame given and closes the file. False with a message
    // naming the file when it could not be written whole.
    bool finish(std::string& error);

    const std::string& path() const;
    // Frames of the video so far, whether or not they were kept.
    uint64_t framesShown() const;

    class Pipeline;

  private:
    explicit VideoRecorder(std::unique_ptr<Pipeline> pipeline);
    std::unique_ptr<Pipeline> pipeline_;
};

}  // namespace skyloom
