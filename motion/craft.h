#pragma once
#include <cstdint>

namespace skyloom {

constexpr int16_t worldLimit = 32000;

// A position moved by a velocity: the sum formed at full width, then held to
// plus or minus worldLimit, so that a mover at the limit stays there instead
// of wrapping to the far side. The craft and the viewer move alike.
int16_t moveWithinWorld(int16_t position, int16_t velocity);

struct CraftState {
    int16_t pitch, yaw;          // whole degrees, 0..359 after every step
    int16_t pitchRate, yawRate;  // degrees a frame
    int16_t speed;               // world units a frame along the nose
    int16_t craftX, craftY, craftZ;
    int32_t cosPitch, sinPitch, cosYaw, sinYaw;  // this frame's, 1/1024 units
};

extern CraftState craft;

void stepCraft();

}  // namespace skyloom
