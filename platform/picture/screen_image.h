#pragma once
// Pictures of the emulated screen at its own resolution, as colour indices
// into the EGA palette: the text screen from the 8 x 16 cells (640 x 400),
// a graphics page as it is (640 x 350).
#include <cstdint>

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

// The shape of one pixel of a width x height picture shown at 4:3, as wide
// to tall in lowest terms: 35:48 for 640 x 350, 5:6 for 640 x 400.
struct PixelAspect {
    int wide;
    int tall;
};
PixelAspect shownPixelAspect(int width, int height);

}  // namespace skyloom
