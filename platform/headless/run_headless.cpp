#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/common/hosts.h"
#include "platform/common/run.h"
#include "platform/common/trace.h"
#include "platform/headless/headless_host.h"

namespace skyloom {

int runHeadlessHost(const Options& options) {
    std::unique_ptr<VideoRecorder> video;
    if (!options.video.path.empty()) {
        std::string error;
        video =
            VideoRecorder::open(options.video, options.refreshHz, VideoPacing::virtualTime, error);
        if (video == nullptr) {
            std::fprintf(stderr, "skyloom: cannot record %s: %s\n", options.video.path.c_str(),
                         error.c_str());
            return 2;
        }
    }
    std::FILE* trace = nullptr;
    if (!options.tracePath.empty()) {
        trace = openTraceFile(options.tracePath);
        if (trace == nullptr) return 2;
    }
    // The host holds a whole screen image: keep it off the stack.
    auto host = std::make_unique<HeadlessHost>(options, trace, video.get());
    ProgramEnded ended = runSystem(*host);
    host.reset();
    if (video != nullptr) {
        std::string error;
        if (!video->finish(error)) {
            std::fprintf(stderr, "skyloom: %s\n", error.c_str());
            ended.status = 1;
        }
    }
    if (trace != nullptr && std::fclose(trace) != 0) {
        std::fprintf(stderr, "skyloom: cannot write %s\n", options.tracePath.c_str());
        return 2;
    }
    if (ended.leavesScreen) printTextScreen(stdout);
    return ended.status;
}

}  // namespace skyloom
