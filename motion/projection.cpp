#include "motion/projection.h"

#include "base/int16.h"
#include "model/welding.h"
#include "motion/craft.h"
#include "motion/viewer.h"

namespace skyloom {

ScreenPoints screenPoints;

namespace {

constexpr int16_t nearestDepth = 15;  // closer to the eye than this is hidden
constexpr int32_t ratioUnit = 1330;   // the plane ratio is in units of 1/1330
constexpr int32_t screenCentreX = 320;
constexpr int32_t screenCentreY = 175;

// All products and sums are 32-bit and every quotient truncates toward zero.
// Only rotX, viewZ, depth, ratio and the screen values are cut to words; rotY,
// viewX and viewY keep their full width. Each turn divides the sum of its two
// products once, never the two products separately.
void projectPoint(int16_t point) {
    const int32_t px = pointTable.pointX[point];
    const int32_t py = pointTable.pointY[point];
    const int32_t pz = pointTable.pointZ[point];

    // Pitch in the x-y plane, then yaw in the x-z plane.
    const int16_t rotX = low16((px * craft.cosPitch - py * craft.sinPitch) / 1024);
    const int32_t rotY = (px * craft.sinPitch + py * craft.cosPitch) / 1024;

    const int32_t viewY = rotY - viewer.viewerY + craft.craftY;
    const int32_t viewX =
        (rotX * craft.cosYaw - pz * craft.sinYaw) / 1024 - viewer.viewerX + craft.craftX;
    // A point more than a word's range behind the viewer wraps to the front
    // here and is drawn as a far point; one that far ahead wraps to behind.
    const int16_t viewZ =
        low16((rotX * craft.sinYaw + pz * craft.cosYaw) / 1024 - viewer.viewerZ + craft.craftZ);

    // A viewZ of -32768 wraps to a depth of -32768 and is hidden.
    const int16_t depth = low16(viewer.eyeZ - viewZ);
    if (depth < nearestDepth) {
        screenPoints.screenX[point] = hiddenPoint;
        screenPoints.screenY[point] = 0;
        return;
    }

    // Where the image plane cuts the way from the point to the eye. With the
    // plane at -250 the difference stays inside a word and the ratio lies
    // between -20836 (depth 15) and 1329.
    const int16_t planeDistance = low16(viewer.planeZ - viewZ);
    const int16_t ratio = low16(planeDistance * ratioUnit / depth);

    // Off-page values are kept (drawLine clips); a column of exactly -1 is then
    // taken for the hidden mark.
    screenPoints.screenX[point] = low16(-viewX * ratio / ratioUnit + viewX + screenCentreX);
    screenPoints.screenY[point] =
        low16((-viewY * ratio / ratioUnit + viewY) * 8 / 10 + screenCentreY);
}

}  // namespace

void projectPoints() {
    for (int k = 0; k < usedPointList.usedCount; ++k)
        projectPoint(usedPointList.usedPoints[k]);
}

}  // namespace skyloom
