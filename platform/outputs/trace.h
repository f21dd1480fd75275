#pragma once
#include <cstdint>
#include <string_view>

#include "shell/flight_snapshot.h"

namespace skyloom {

// One compact JSON line of the state a frame leaves behind, newline included.
struct TraceRecord {
    // The longest line: every slot of the erase list at its widest numbers.
    static constexpr int capacity = 512 + tableSlots * 32;
    char text[capacity];
    int length = 0;
    std::string_view view() const { return {text, static_cast<size_t>(length)}; }
};

void formatTraceRecord(TraceRecord& line, uint32_t frame, const FlightSnapshot& snapshot,
                       bool quit);

}  // namespace skyloom
