#include "motion/craft.h"

#include "base/int16.h"
#include "motion/trig_tables.h"

namespace skyloom {

CraftState craft;

namespace {

// The sum is formed at full width, so a rate of any size turns by its true
// remainder. C++ % takes the sign of the dividend, hence the fold into 0..359.
int16_t advanceAngle(int16_t angle, int16_t rate) {
    int32_t turned = (int32_t{angle} + int32_t{rate}) % 360;
    if (turned < 0) turned += 360;
    return static_cast<int16_t>(turned);
}

}  // namespace

int16_t moveWithinWorld(int16_t position, int16_t velocity) {
    int32_t moved = int32_t{position} + int32_t{velocity};
    if (moved > worldLimit) moved = worldLimit;
    if (moved < -worldLimit) moved = -worldLimit;
    return static_cast<int16_t>(moved);
}

void stepCraft() {
    craft.pitch = advanceAngle(craft.pitch, craft.pitchRate);
    craft.yaw = advanceAngle(craft.yaw, craft.yawRate);

    craft.cosPitch = trigTables.cosTable[craft.pitch];
    craft.sinPitch = trigTables.sinTable[craft.pitch];
    craft.cosYaw = trigTables.cosTable[craft.yaw];
    craft.sinYaw = trigTables.sinTable[craft.yaw];

    // Division truncates toward zero, and the X and Z components start from the
    // already truncated horizontal part, so truncation happens twice. Each
    // quotient is stored as a word (speed -32768 at 180 degrees wraps).
    const int16_t horizontalSpeed = low16(craft.speed * craft.cosPitch / 1024);
    const int16_t craftVelY = low16(craft.speed * craft.sinPitch / 1024);
    const int16_t craftVelX = low16(horizontalSpeed * craft.cosYaw / 1024);
    const int16_t craftVelZ = low16(horizontalSpeed * craft.sinYaw / 1024);

    // Limited in the order Z, X, Y.
    craft.craftZ = moveWithinWorld(craft.craftZ, craftVelZ);
    craft.craftX = moveWithinWorld(craft.craftX, craftVelX);
    craft.craftY = moveWithinWorld(craft.craftY, craftVelY);
}

}  // namespace skyloom
