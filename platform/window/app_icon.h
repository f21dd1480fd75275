#pragma once
#include <cstdint>

namespace skyloom {

// The window's icon: the craft's wireframe as the installed icons show it.
struct AppIcon {
    int width;
    int height;
    const std::uint8_t* rgba;  // rows top to bottom, 4 bytes a pixel: R, G, B, A (straight)
};

AppIcon appIcon();

}  // namespace skyloom
