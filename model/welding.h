#pragma once
#include <cstdint>

#include "model/model_table.h"

namespace skyloom {

struct PointTable {
    int16_t pointX[tableSlots];
    int16_t pointY[tableSlots];
    int16_t pointZ[tableSlots];
    int16_t pointCount;
};

struct LineTable {
    int16_t lineStart[tableSlots];
    int16_t lineEnd[tableSlots];
    int16_t lineCount;
};

struct UsedPointList {
    int16_t usedPoints[tableSlots];
    int16_t usedCount;
};

extern PointTable pointTable;
extern LineTable lineTable;
extern UsedPointList usedPointList;

// Point table with duplicates, then each line's first-occurrence indices.
void weldPoints();
// The distinct point indices that lines use, in first-met order.
void collectUsedPoints();

}  // namespace skyloom
