#pragma once
#include <cstdint>

#include "display/machine.h"

namespace skyloom {

// The pixels of the line from (x1, y1) to (x2, y2), stepped along its major
// axis from the first point: step i of n = max(|dx|, |dy|) moves the major
// coordinate by i and the minor one by i * minor / n rounded to nearest, a
// half rounding away from the first point. The page receives exactly those
// of the pixels that lie on it; the clipping works out where the line enters
// and leaves the page, so the cost follows the pixels drawn.
void rasterLine(Page& page, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour);

}  // namespace skyloom
