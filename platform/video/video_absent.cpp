// The recorder of a build made without FFmpeg's libraries: options refuse
// --video before anything runs, so nothing here is ever asked to record.
#include "platform/video/video_recorder.h"

namespace skyloom {

bool videoAvailable(std::string& why) {
    why =
        "this build has no video: FFmpeg's libraries (libavformat, libavcodec, libavutil) were "
        "not found when it was built";
    return false;
}

class VideoRecorder::Pipeline {
  public:
    std::string path;
};

std::unique_ptr<VideoRecorder> VideoRecorder::open(const VideoRequest&, uint32_t, VideoPacing,
                                                   std::string& error) {
    error = "this build has no video";
    return nullptr;
}

VideoRecorder::VideoRecorder(std::unique_ptr<Pipeline> pipeline) : pipeline_(std::move(pipeline)) {}
VideoRecorder::~VideoRecorder() = default;

bool VideoRecorder::start(std::string& error) {
    error = "this build has no video";
    return false;
}

bool VideoRecorder::shownAt(const ScreenImage&, uint64_t) {
    return false;
}

bool VideoRecorder::append(const ScreenImage&, uint32_t) {
    return false;
}

bool VideoRecorder::finish(std::string&) {
    return true;
}

const std::string& VideoRecorder::path() const {
    return pipeline_->path;
}

uint64_t VideoRecorder::framesShown() const {
    return 0;
}

}  // namespace skyloom
