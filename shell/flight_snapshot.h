#pragma once
// A copy of the values a frame leaves behind, for the headless trace: the one
// narrow way a host reads the system's records.
#include <cstdint>

#include "base/short_text.h"
#include "model/model_table.h"
#include "shell/rate_meter.h"

namespace skyloom {

struct FlightSnapshot {
    KeyString key;
    int16_t pitch, yaw, pitchRate, yawRate, speed;
    int16_t craft[3];
    int16_t viewer[3];
    int16_t viewerVel[3];
    int16_t autoCenter;
    int16_t activePage;
    int16_t lineCount;
    int16_t lines[tableSlots][4];  // the active page's erase list
    RateText rateText;
};

// Taken when a frame has ended, or when the program ends in its middle.
void takeFlightSnapshot(FlightSnapshot& snapshot);

}  // namespace skyloom
