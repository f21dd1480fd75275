#pragma once
#include <cstdint>

#include "base/short_text.h"

namespace skyloom {

using RateText = ShortText<16>;

struct RateMeter {
    int16_t frameCount;
    int16_t startTick;
    RateText rateText;
};

extern RateMeter rateMeter;

// Counts a frame; every 20th frame measures the rate and rebuilds rateText.
void sampleRate();
// The rate text for a sample of elapsedTicks ticks (0 to 255).
RateText rateTextFor(int16_t elapsedTicks);

}  // namespace skyloom
