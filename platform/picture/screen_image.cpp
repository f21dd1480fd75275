/*
 * Turns the emulated screen into palette indices, drawing text cells from glyph bitmaps or copying
 * a graphics page whole, as the screen mode decides.
 */
#include "platform/picture/screen_image.h"

#include <cstring>
#include <numeric>

#include "display/glyphs.h"

namespace skyloom {

void captureTextScreen(ScreenImage& image) {
    image.width = pageWidth;
    image.height = textImageHeight;
    for (int row = 0; row < textRows; ++row) {
        for (int column = 0; column < textColumns; ++column) {
            const TextCell cell = screen.text[row][column];
            const uint8_t foreground = cell.attribute & 15;
            // Only three bits are kept, so the attribute's top bit has no effect here: 0x9F gives
            // foreground 15 on background 1.
            const uint8_t background = (cell.attribute >> 4) & 7;
            const uint8_t* glyph = textGlyphs[cell.character];
            for (int y = 0; y < textGlyphHeight; ++y) {
                uint8_t* out = &image.pixels[row * textGlyphHeight + y][column * glyphWidth];
                for (int x = 0; x < glyphWidth; ++x) {
                    out[x] = (glyph[y] & (0x80 >> x)) ? foreground : background;
                }
            }
        }
    }
}

void capturePage(int page, ScreenImage& image) {
    image.width = pageWidth;
    image.height = pageHeight;
    // A straight copy works only while Page has the row layout of image.pixels; rows past
    // image.height are not cleared.
    std::memcpy(image.pixels, screen.pages[page], sizeof(Page));
}

void captureShownScreen(ScreenImage& image) {
    if (screen.mode == ScreenMode::text) {
        captureTextScreen(image);
    } else {
        capturePage(screen.visiblePage, image);
    }
}

PixelAspect shownPixelAspect(int width, int height) {
    // Shown at 4:3, a pixel is 4 / width wide and 3 / height tall.
    const int wide = 4 * height;
    const int tall = 3 * width;
    // For 640 x 350 this is gcd(1400, 1920) = 40, giving 35:48.
    const int common = std::gcd(wide, tall);
    // The gcd is 0 only when both sizes are 0; returning here avoids dividing by it.
    if (common == 0) return {1, 1};
    return {wide / common, tall / common};
}

}  // namespace skyloom
