#pragma once
#include <cstdint>

#include "model/model_table.h"

namespace skyloom {

constexpr int16_t hiddenPoint = -1;  // a screenX of -1 marks a point not drawn

// Indexed by point-table index, not by position in the used-point list.
struct ScreenPoints {
    int16_t screenX[tableSlots];
    int16_t screenY[tableSlots];
};

extern ScreenPoints screenPoints;

void projectPoints();

}  // namespace skyloom
