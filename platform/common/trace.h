#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "shell/flight_snapshot.h"

namespace skyloom {

// Opens a trace file for writing; on failure says so on stderr and gives null.
std::FILE* openTraceFile(const std::string& path);

// One compact JSON line of the state a frame leaves behind.
void writeTraceLine(std::FILE* file, uint32_t frame, const FlightSnapshot& snapshot, bool quit);

}  // namespace skyloom
