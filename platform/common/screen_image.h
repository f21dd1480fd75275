#pragma once
// Pictures of the emulated screen at its own resolution, as colour indices
// into the EGA palette: the text screen from the 8 x 16 cells (640 x 400),
// a graphics page as it is (640 x 350).
#include <cstdint>
#include <string>

#include "display/machine.h"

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

// Writes an 8-bit paletted PNG in the EGA palette; false with a message on failure.
bool writePng(const std::string& path, const ScreenImage& image, std::string& error);
// writePng, whole or not at all: a file is written beside the path and
// renamed onto it, so that a failure leaves no broken PNG behind. A path
// that names a device is written directly.
bool savePng(const std::string& path, const ScreenImage& image, std::string& error);

}  // namespace skyloom
