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

#include "platform/common/screen_image.h"
#include "platform/common/video_request.h"

namespace skyloom {

// Whether this build was made with FFmpeg's libraries.
bool videoAvailable();

// How a host's frames wait for the encoder.
enum class VideoPacing : uint8_t {
    // Time is virtual (headless): a frame waits for room in the queue, and
    // the encoder spreads its work over the machine's cores.
    virtualTime,
    // Time is real (window, terminal): a frame never waits; when the queue is
    // full the frame is left out (the one before it stays on screen longer)
    // and the recorder says so once.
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

    // The screen shown at the next retrace: frame k of the video is the k-th
    // call, at k / refreshHz seconds. False once the file cannot be written;
    // finish then says why.
    bool frameShown(const ScreenImage& shown);
    // Encodes every frame given and closes the file. False with a message
    // naming the file when it could not be written whole.
    bool finish(std::string& error);

    const std::string& path() const;
    // Frames given so far, whether or not they were kept.
    uint64_t framesShown() const;

    class Pipeline;

  private:
    explicit VideoRecorder(std::unique_ptr<Pipeline> pipeline);
    std::unique_ptr<Pipeline> pipeline_;
};

}  // namespace skyloom
