#pragma once
// Pictures of the emulated screen at its own resolution, as colour indices
// into the EGA palette: the text screen from the 8 x 16 cells (640 x 400),
// a graphics page as it is (640 x 350).
#include <cstdint>
#include <string>

#include "display/machine.h"
#include "platform/common/sharp_scaler.h"

namespace skyloom {

constexpr int textImageHeight = textRows * 16;

struct ScreenImage {
    int width = 0;
    int height = 0;
    uint8_t pixels[textImageHeight][pageWidth];
};

void captureTextScreen(ScreenImage& image);
void capturePage(int page, ScreenImage& image);
// What the monitor shows now: the text screen, or the visible page.
void captureShownScreen(ScreenImage& image);

// The shape of one pixel of a width x height picture shown at 4:3, as wide
// to tall in lowest terms: 35:48 for 640 x 350, 5:6 for 640 x 400.
struct PixelAspect {
    int wide;
    int tall;
};
PixelAspect shownPixelAspect(int width, int height);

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
