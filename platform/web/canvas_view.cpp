#include "platform/web/canvas_view.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/machine.h"
#include "platform/picture/screen_image.h"
#include "platform/picture/sharp_scaler.h"

namespace skyloom {

namespace {

// The canvas is the page's Module.canvas. Only the rectangle drawn anew goes
// across; the ImageData is a view of the program's memory, not a copy.
// clang-format off
EM_JS(void, putPicture, (const uint8_t* rgba, int width, int height, int x, int y, int w, int h), {
    const canvas = Module.canvas;
    if (!canvas) return;
    if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        Module.screenContext = null;
    }
    if (!Module.screenContext) Module.screenContext = canvas.getContext("2d", {alpha: false});
    const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    Module.screenContext.putImageData(new ImageData(pixels, width, height), 0, 0, x, y, w, h);
});
// clang-format on

struct CanvasSize {
    int width = 0;
    int height = 0;
    bool nearest = true;
};

CanvasSize canvasSize;
ScreenImage shownImage;
ScreenImage presentedImage;  // what the canvas holds; width 0 when it must be drawn whole
SharpScaler scaler;
std::vector<uint32_t> canvasPixels;
double pictureCount = 0;
bool drewSomething = false;

// The EGA palette as the bytes R, G, B, A of one canvas pixel in memory.
uint32_t canvasColour(uint32_t rgb) {
    const uint32_t red = (rgb >> 16) & 0xFF;
    const uint32_t green = (rgb >> 8) & 0xFF;
    const uint32_t blue = rgb & 0xFF;
    return 0xFF000000u | blue << 16 | green << 8 | red;
}

// The changed columns of one row, [first, end); empty when none changed.
void changedColumns(const uint8_t* now, const uint8_t* before, int width, int& first, int& end) {
    first = 0;
    while (first < width && now[first] == before[first])
        ++first;
    end = width;
    while (end > first && now[end - 1] == before[end - 1])
        --end;
}

void draw(const Picture& picture, const uint32_t (&palette)[16], const PixelRect& source) {
    const PixelRect out = scaler.scaleArea(picture, palette, source, canvasPixels.data(),
                                           static_cast<std::ptrdiff_t>(scaler.outputWidth()) * 4);
    if (out.width <= 0 || out.height <= 0) return;
    drewSomething = true;
    putPicture(reinterpret_cast<const uint8_t*>(canvasPixels.data()), scaler.outputWidth(),
               scaler.outputHeight(), out.x, out.y, out.width, out.height);
}

}  // namespace

void setCanvasSize(int width, int height, bool nearest) {
    nearest = nearest || width <= 0 || height <= 0;
    if (width == canvasSize.width && height == canvasSize.height && nearest == canvasSize.nearest)
        return;
    canvasSize = {width, height, nearest};
    presentedImage.width = 0;
    presentShownScreen();
}

void presentShownScreen() {
    captureShownScreen(shownImage);
    const int width = shownImage.width;
    const int height = shownImage.height;
    if (width == 0 || height == 0) return;
    const bool whole = presentedImage.width != width || presentedImage.height != height;
    if (whole) {
        const int outWidth = canvasSize.nearest ? width : canvasSize.width;
        const int outHeight = canvasSize.nearest ? height : canvasSize.height;
        scaler.configure(width, height, outWidth, outHeight,
                         canvasSize.nearest ? Scaling::nearest : Scaling::sharp);
        canvasPixels.assign(static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight), 0);
    }
    drewSomething = false;
    uint32_t palette[16];
    for (int i = 0; i < 16; ++i)
        palette[i] = canvasColour(egaPalette[i]);
    const Picture picture{&shownImage.pixels[0][0], width, height, pageWidth};
    if (whole) {
        draw(picture, palette, {0, 0, width, height});
    } else {
        // Bands of changed rows, each with the columns that changed in it: a
        // wireframe moves in a small part of the screen.
        constexpr int joinRows = 8;  // unchanged rows that still join two bands
        PixelRect band{};
        int lastChanged = -joinRows - 1;
        for (int row = 0; row < height; ++row) {
            int first = 0;
            int end = 0;
            changedColumns(shownImage.pixels[row], presentedImage.pixels[row], width, first, end);
            if (first == end) continue;
            if (band.height > 0 && row - lastChanged > joinRows) {
                draw(picture, palette, band);
                band = {};
            }
            if (band.height == 0) {
                band = {first, row, end - first, 1};
            } else {
                const int left = std::min(band.x, first);
                const int right = std::max(band.x + band.width, end);
                band = {left, band.y, right - left, row + 1 - band.y};
            }
            lastChanged = row;
        }
        if (band.height > 0) draw(picture, palette, band);
    }
    if (drewSomething) ++pictureCount;
    presentedImage.width = width;
    presentedImage.height = height;
    for (int row = 0; row < height; ++row)
        std::memcpy(presentedImage.pixels[row], shownImage.pixels[row], static_cast<size_t>(width));
}

double picturesDrawn() {
    return pictureCount;
}

}  // namespace skyloom
