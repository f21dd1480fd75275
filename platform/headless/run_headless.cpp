#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/common/run.h"
#include "platform/common/trace.h"
#include "platform/headless/headless_host.h"
#include "platform/common/hosts.h"

namespace skyloom {

int runHeadlessHost(const Options& options) {
    std::FILE* trace = nullptr;
    if (!options.tracePath.empty()) {
        trace = openTraceFile(options.tracePath);
        if (trace == nullptr) return 2;
    }
    // The host holds a whole screen image: keep it off the stack.
    auto host = std::make_unique<HeadlessHost>(options, trace);
    const ProgramEnded ended = runSystem(*host);
    host.reset();
    if (trace != nullptr && std::fclose(trace) != 0) {
        std::fprintf(stderr, "skyloom: cannot write %s\n", options.tracePath.c_str());
        return 2;
    }
    if (ended.leavesScreen) printTextScreen(stdout);
    return ended.status;
}

}  // namespace skyloom
