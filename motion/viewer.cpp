#include "motion/viewer.h"

#include "base/int16.h"
#include "motion/craft.h"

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
    viewer.viewerZ = moveWithinWorld(viewer.viewerZ, viewer.viewerVelZ);
    viewer.viewerX = moveWithinWorld(viewer.viewerX, viewer.viewerVelX);
    viewer.viewerY = moveWithinWorld(viewer.viewerY, viewer.viewerVelY);
}

}  // namespace

void stepViewer() {
    if (viewer.autoCenter != 0)
        followCraft();
    else
        drift();
}

}  // namespace skyloom
