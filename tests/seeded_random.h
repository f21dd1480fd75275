#pragma once
// The tests' one random generator. SplitMix64 from a seed the test names:
// the same numbers on every platform and standard library, so a failing seed
// fails the same way everywhere.
#include <cstdint>

namespace skyloom::testing {

class SeededRandom {
  public:
    explicit SeededRandom(uint64_t seed) : state_(seed) {}

    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

    // 0 .. bound - 1 (bound above 0).
    uint32_t below(uint32_t bound) { return static_cast<uint32_t>(next() % bound); }

    // low .. high, both included.
    int32_t between(int32_t low, int32_t high) {
        const uint64_t span = static_cast<uint64_t>(int64_t{high} - low) + 1;
        return static_cast<int32_t>(low + static_cast<int64_t>(next() % span));
    }

  private:
    uint64_t state_;
};

}  // namespace skyloom::testing
