#pragma once
// Screen images as PNG files: the exact screen in the EGA palette, and the
// picture as shown at 4:3.
#include <string>

#include "platform/picture/screen_image.h"
#include "platform/picture/sharp_scaler.h"

namespace skyloom {

// Writes an 8-bit paletted PNG in the EGA palette, with the pixel's shape
// (pHYs); false with a message on failure.
bool writePng(const std::string& path, const ScreenImage& image, std::string& error);
// writePng, whole or not at all: a file is written beside the path and
// renamed onto it, so that a failure leaves no broken PNG behind. A path
// that names a device is written directly.
bool savePng(const std::string& path, const ScreenImage& image, std::string& error);

// Writes the image as shown at width x height (4:3 for square pixels), scaled
// the given way, as a 24-bit PNG; false with a message on failure.
bool writeShownPng(const std::string& path, const ScreenImage& image, int width, int height,
                   Scaling scaling, std::string& error);

}  // namespace skyloom
