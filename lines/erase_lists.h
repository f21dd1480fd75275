#pragma once
#include <cstdint>

#include "display/machine.h"
#include "model/model_table.h"

namespace skyloom {

constexpr int16_t lineColour = 14;  // yellow
constexpr int16_t eraseColour = 0;  // black

// The lines drawn on one page, end points in the order passed to drawLine.
struct EraseList {
    int16_t eraseX1[tableSlots];
    int16_t eraseY1[tableSlots];
    int16_t eraseX2[tableSlots];
    int16_t eraseY2[tableSlots];
};

struct PageEraseLists {
    EraseList page[pageCount];
    int16_t eraseCount[pageCount];
};

extern PageEraseLists eraseLists;

// Redraws the active page's recorded lines in black.
void eraseOldLines();
// Draws every line with both points visible in yellow and records it.
void drawModelLines();

}  // namespace skyloom
