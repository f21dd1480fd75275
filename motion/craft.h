#pragma once
#include <cstdint>

namespace skyloom {

constexpr int16_t worldLimit = 32000;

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
