#include "model/welding.h"

namespace skyloom {

PointTable pointTable;
LineTable lineTable;
UsedPointList usedPointList;

namespace {

void storePoint(int16_t x, int16_t y, int16_t z) {
    const int16_t entry = pointTable.pointCount;
    pointTable.pointX[entry] = x;
    pointTable.pointY[entry] = y;
    pointTable.pointZ[entry] = z;
    pointTable.pointCount = static_cast<int16_t>(entry + 1);
}

// The first entry with exactly these coordinates. The scan always ends with a
// match, at the latest at the end point's own entry, which pass 1 stored.
int16_t firstOccurrence(int16_t x, int16_t y, int16_t z) {
    int16_t entry = 0;
    while (entry < pointTable.pointCount) {
        if (pointTable.pointX[entry] == x && pointTable.pointY[entry] == y &&
            pointTable.pointZ[entry] == z)
            break;
        ++entry;
    }
    return entry;
}

bool isUsed(int16_t point) {
    for (int k = 0; k < usedPointList.usedCount; ++k)
        if (usedPointList.usedPoints[k] == point) return true;
    return false;
}

void addUsed(int16_t point) {
    usedPointList.usedPoints[usedPointList.usedCount] = point;
    usedPointList.usedCount = static_cast<int16_t>(usedPointList.usedCount + 1);
}

}  // namespace

void weldPoints() {
    lineTable.lineCount = modelRowCount;
    pointTable.pointCount = 0;

    // Pass 1: both end points of every line, duplicates kept, so entries 2i and
    // 2i+1 belong to line i.
    for (int line = 0; line < lineTable.lineCount; ++line) {
        const ModelSegment& segment = modelSegments[line];
        storePoint(segment.x1, segment.y1, segment.z1);
        storePoint(segment.x2, segment.y2, segment.z2);
    }

    // Pass 2: each end point refers to the first entry with its coordinates, so
    // a shared corner has one index however often it was stored.
    for (int line = 0; line < lineTable.lineCount; ++line) {
        const ModelSegment& segment = modelSegments[line];
        lineTable.lineStart[line] = firstOccurrence(segment.x1, segment.y1, segment.z1);
        lineTable.lineEnd[line] = firstOccurrence(segment.x2, segment.y2, segment.z2);
    }
}

void collectUsedPoints() {
    usedPointList.usedCount = 0;
    for (int line = 0; line < lineTable.lineCount; ++line) {
        const int16_t start = lineTable.lineStart[line];
        const int16_t end = lineTable.lineEnd[line];
        // The very first start index goes in without a search.
        if (usedPointList.usedCount == 0 || !isUsed(start)) addUsed(start);
        // Searched after the start is stored, so a line from a point to itself
        // would add that point once.
        if (!isUsed(end)) addUsed(end);
    }
}

}  // namespace skyloom
