#pragma once
#include <cstdint>
#include <cstdio>

#include "shell/flight_snapshot.h"

namespace skyloom {

// One compact JSON line of the state a frame leaves behind.
void writeTraceLine(std::FILE* file, uint32_t frame, const FlightSnapshot& snapshot, bool quit);

}  // namespace skyloom
