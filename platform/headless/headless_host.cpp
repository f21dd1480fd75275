#include "platform/headless/headless_host.h"

#include <cstdio>

namespace skyloom {

namespace {
// The PC timer's input clock over its divisor: ticks a second as a fraction.
constexpr uint64_t timerHz = 1193182;
constexpr uint64_t timerDivisor = 65536;
}  // namespace

// Nothing will ever be typed that the script has not queued already.
void HeadlessHost::awaitKey() {
    std::fputs(noStartKey, stderr);
    throw ProgramEnded{2, false};
}

uint32_t HeadlessHost::tickCount() {
    if (refreshHz_ == 0) return 0;
    return static_cast<uint32_t>(retraces_ * timerHz / (refreshHz_ * timerDivisor));
}

void HeadlessHost::failProgram(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    throw ProgramEnded{1};
}

ProgramEnded runHeadless(const Options& options, Session& session) {
    HeadlessHost host(options, session);
    return runSystem(host);
}

}  // namespace skyloom
