#include "motion/viewer.h"

#include "motion/craft.h"
#include "base/int16.h"

namespace skyloom {

ViewerState viewer;

namespace {

// Closes a quarter of the word difference, truncated toward zero, so the viewer
// comes to rest up to 3 units short. The difference is cut to 16 bits: with the
// target more than 32767 away it has the wrong sign, and the viewer runs off one
// end of the word range and comes back from the other before it closes in.
int16_t closeInOn(int16_t position, int32_t target) {
    const int16_t difference = low16(target - position);
    return low16(position + difference / 4);
}

int16_t driftWithinWorld(int16_t position, int16_t velocity) {
    int32_t moved = int32_t{position} + int32_t{velocity};
    if (moved > worldLimit) moved = worldLimit;
    if (moved < -worldLimit) moved = -worldLimit;
    return static_cast<int16_t>(moved);
}

void followCraft() {
    viewer.viewerX = closeInOn(viewer.viewerX, craft.craftX);
    viewer.viewerY = closeInOn(viewer.viewerY, craft.craftY);
    // 200 units behind the craft along +Z, so its origin is straight ahead at
    // depth 200. Wrapping the sum once equals wrapping each step of it.
    viewer.viewerZ = closeInOn(viewer.viewerZ, int32_t{craft.craftZ} + 200);
}

// Full-width sums, then the limits, in the order Z, X, Y. A position that
// follow mode left beyond a limit is brought back even with no velocity.
void drift() {
    viewer.viewerZ = driftWithinWorld(viewer.viewerZ, viewer.viewerVelZ);
    viewer.viewerX = driftWithinWorld(viewer.viewerX, viewer.viewerVelX);
    viewer.viewerY = driftWithinWorld(viewer.viewerY, viewer.viewerVelY);
}

}  // namespace

void stepViewer() {
    if (viewer.autoCenter != 0)
        followCraft();
    else
        drift();
}

}  // namespace skyloom
