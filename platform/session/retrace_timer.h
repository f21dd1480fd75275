#pragma once
// The emulated monitor's vertical retrace on the real clock: instants at
// start + k / refreshHz. A wait is for the next instant still ahead; a
// frame that overran one retrace takes the next, and missed ones are not
// made up.
#include <chrono>
#include <cstdint>

namespace skyloom {

class RetraceTimer {
  public:
    using Clock = std::chrono::steady_clock;

    RetraceTimer(Clock::time_point start, uint32_t refreshHz)
        : start_(start), refreshHz_(refreshHz) {}

    // The next retrace instant after now (now itself when refreshHz is 0).
    Clock::time_point nextRetrace(Clock::time_point now) {
        if (refreshHz_ == 0) return now;
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_);
        uint64_t index = static_cast<uint64_t>(elapsed.count()) * refreshHz_ / 1000000000u + 1;
        if (index <= lastIndex_) index = lastIndex_ + 1;
        lastIndex_ = index;
        return start_ + std::chrono::nanoseconds(index * 1000000000u / refreshHz_);
    }

    // The retrace nextRetrace gave last, counted from start.
    uint64_t lastRetrace() const { return lastIndex_; }
    // The retrace the monitor is in at now, between two waits.
    uint64_t retraceAt(Clock::time_point now) const {
        if (refreshHz_ == 0) return lastIndex_;
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_);
        return static_cast<uint64_t>(elapsed.count()) * refreshHz_ / 1000000000u;
    }

  private:
    Clock::time_point start_;
    uint32_t refreshHz_;
    uint64_t lastIndex_ = 0;
};

}  // namespace skyloom
