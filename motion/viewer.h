#pragma once
#include <cstdint>

namespace skyloom {

struct ViewerState {
    int16_t viewerX, viewerY, viewerZ;
    int16_t viewerVelX, viewerVelY, viewerVelZ;
    int16_t autoCenter;  // 0 free drift, otherwise follow the craft
    int16_t eyeZ;        // relative to the viewer
    int16_t planeZ;      // the image plane, relative to the viewer
};

extern ViewerState viewer;

void stepViewer();

}  // namespace skyloom
