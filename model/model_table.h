#pragma once
#include <cstdint>

namespace skyloom {

constexpr int tableSlots = 101;        // every per-segment and per-point table
constexpr int16_t modelRowCount = 45;  // segments of the built-in craft

struct ModelSegment {
    int16_t x1, y1, z1;
    int16_t x2, y2, z2;
};

extern ModelSegment modelSegments[tableSlots];

// Loads the built-in model: its rows are compiled in, nothing is read from a
// file. Copies them into modelSegments[0..44].
void readModel();

}  // namespace skyloom
