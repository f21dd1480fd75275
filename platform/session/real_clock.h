/*
 * Counts PC timer ticks since construction on a steady clock, so setting the system's time does
 * not move them.
 */
#pragma once
// The PC timer on the real clock: 1193182 / 65536 ticks a second.
#include <chrono>
#include <cstdint>

namespace skyloom {

class RealClock {
  public:
    using Clock = std::chrono::steady_clock;

    RealClock() : start_(Clock::now()) {}
    uint32_t ticks() const {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_).count();
        // Multiplying before dividing keeps the fraction until the end: 1000000 microseconds give
        // 18 ticks, from 18.2.
        return static_cast<uint32_t>(static_cast<uint64_t>(elapsed) * 1193182u /
                                     (65536ull * 1000000ull));
    }
    Clock::time_point start() const { return start_; }

  private:
    Clock::time_point start_;
};

}  // namespace skyloom
