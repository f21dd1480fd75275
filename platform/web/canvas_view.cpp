#include "platform/web/canvas_view.h"

#include <emscripten.h>
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

#include <algorithm>
#include <cstddef>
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
    if (!Module.screenContext) return;
    const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    Module.screenContext.putImageData(new ImageData(pixels, width, height), 0, 0, x, y, w, h);
});

// The changed part of the screen for the page's GPU drawing: the message at
// `message` (see PictureMessage) and the screen's pixels at `pixels`, `pitch`
// bytes a row, read where they are in the program's memory by the renderer,
// which runs beside the program (in its worker, or on the page) and takes
// what it needs before the program goes on.
EM_JS(void, handPicture, (const void* message, const uint8_t* pixels, int pitch), {
    if (Module.gpuPicture) Module.gpuPicture(HEAPU8.buffer, message, pixels, pitch);
});
// clang-format on

struct CanvasSize {
    int width = 0;
    int height = 0;
    CanvasDrawing drawing = CanvasDrawing::nearest;
};

CanvasSize canvasSize;
PixelRect pictureRect;  // where the picture is in the canvas

// What handChanges hands the page, in the page's byte order (little-endian,
// as WebAssembly's): the screen's size, the rectangle [x0, x1) x [y0, y1)
// that holds every change, the picture's place in the canvas, the palette as
// 0xRRGGBB, whether the canvas is to be drawn whole, and the rows that
// changed: `rows` spans of a row, each its row, first and end column (16-bit
// words). Their pixels are presentedImage's, which holds them by then.
struct PictureMessage {
    int32_t width, height;
    int32_t x0, y0, x1, y1;
    int32_t shown[4];
    uint32_t palette[16];
    int32_t whole;
    int32_t rows;
    uint16_t spans[textImageHeight][3];
};
PictureMessage message;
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

// Whether the `Step` pixels at `a` and `b` are the same: 16 at once where
// WebAssembly has its vectors, else 8.
#ifdef __wasm_simd128__
constexpr int Step = 16;
inline bool same(const uint8_t* a, const uint8_t* b) {
    return !wasm_v128_any_true(wasm_v128_xor(wasm_v128_load(a), wasm_v128_load(b)));
}
#else
constexpr int Step = 8;
inline uint64_t word(const uint8_t* a) {
    uint64_t value = 0;
    std::memcpy(&value, a, sizeof value);
    return value;
}
inline bool same(const uint8_t* a, const uint8_t* b) {
    return word(a) == word(b);
}
#endif

// The changed columns of one row, [first, end); empty when none changed.
// Many pixels at a time, as most rows are the same as before.
void changedColumns(const uint8_t* now, const uint8_t* before, int width, int& first, int& end) {
    first = 0;
    while (first + Step <= width && same(now + first, before + first))
        first += Step;
    while (first < width && now[first] == before[first])
        ++first;
    end = width;
    if (first == width) return;
    while (end - Step >= first && same(now + end - Step, before + end - Step))
        end -= Step;
    while (end > first && now[end - 1] == before[end - 1])
        --end;
}

// The canvas's pixels and their size: the picture's own (nearest), or the
// canvas's with the picture at pictureRect.
int pixelsWidth = 0;
int pixelsHeight = 0;

void draw(const Picture& picture, const uint32_t (&palette)[16], const PixelRect& source) {
    uint32_t* origin = canvasPixels.data() +
                       static_cast<std::ptrdiff_t>(pictureRect.y) * pixelsWidth + pictureRect.x;
    const PixelRect out = scaler.scaleArea(picture, palette, source, origin,
                                           static_cast<std::ptrdiff_t>(pixelsWidth) * 4);
    if (out.width <= 0 || out.height <= 0) return;
    drewSomething = true;
    putPicture(reinterpret_cast<const uint8_t*>(canvasPixels.data()), pixelsWidth, pixelsHeight,
               pictureRect.x + out.x, pictureRect.y + out.y, out.width, out.height);
}

void drawWhole(const Picture& picture, const uint32_t (&palette)[16]) {
    scaler.scale(picture, palette,
                 canvasPixels.data() + static_cast<std::ptrdiff_t>(pictureRect.y) * pixelsWidth +
                     pictureRect.x,
                 static_cast<std::ptrdiff_t>(pixelsWidth) * 4);
    drewSomething = true;
    putPicture(reinterpret_cast<const uint8_t*>(canvasPixels.data()), pixelsWidth, pixelsHeight, 0,
               0, pixelsWidth, pixelsHeight);
}

// The GPU's way: the changed rectangle of the screen goes to the page, which
// keeps the screen as a texture and draws the changed part of the canvas. A
// graphics page is compared where it is, with no copy of it first.
void handChanges(bool whole) {
    const int width = shownImage.width;
    const int height = shownImage.height;
    const bool graphics = screen.mode == ScreenMode::graphics;
    int x0 = width;
    int x1 = 0;
    int y0 = height;
    int y1 = 0;
    int rows = 0;
    for (int row = 0; row < height; ++row) {
        uint8_t* presented = presentedImage.pixels[row];
        const uint8_t* shown = graphics ? shownPage()[row] : shownImage.pixels[row];
        int first = 0;
        int end = width;
        if (!whole) changedColumns(shown, presented, width, first, end);
        if (first == end) continue;
        std::memcpy(presented + first, shown + first, static_cast<size_t>(end - first));
        message.spans[rows][0] = static_cast<uint16_t>(row);
        message.spans[rows][1] = static_cast<uint16_t>(first);
        message.spans[rows][2] = static_cast<uint16_t>(end);
        ++rows;
        x0 = std::min(x0, first);
        x1 = std::max(x1, end);
        y0 = std::min(y0, row);
        y1 = row + 1;
    }
    if (rows == 0) return;
    drewSomething = true;
    message.width = width;
    message.height = height;
    message.x0 = x0;
    message.y0 = y0;
    message.x1 = x1;
    message.y1 = y1;
    message.shown[0] = pictureRect.x;
    message.shown[1] = pictureRect.y;
    message.shown[2] = pictureRect.width;
    message.shown[3] = pictureRect.height;
    std::copy(std::begin(egaPalette), std::end(egaPalette), message.palette);
    message.whole = whole ? 1 : 0;
    message.rows = rows;
    handPicture(&message, &presentedImage.pixels[0][0], pageWidth);
}

}  // namespace

void setCanvasSize(int width, int height, CanvasDrawing drawing) {
    if (width <= 0 || height <= 0) drawing = CanvasDrawing::nearest;
    if (width == canvasSize.width && height == canvasSize.height && drawing == canvasSize.drawing)
        return;
    canvasSize = {width, height, drawing};
    pictureRect = letterbox(width, height);
    presentedImage.width = 0;
    presentShownScreen();
}

void presentShownScreen() {
    // The GPU's way reads a graphics page where it is.
    if (canvasSize.drawing == CanvasDrawing::gpu && screen.mode == ScreenMode::graphics) {
        shownImage.width = pageWidth;
        shownImage.height = pageHeight;
    } else {
        captureShownScreen(shownImage);
    }
    const int width = shownImage.width;
    const int height = shownImage.height;
    if (width == 0 || height == 0) return;
    const bool whole = presentedImage.width != width || presentedImage.height != height;
    drewSomething = false;
    if (canvasSize.drawing == CanvasDrawing::gpu) {
        presentedImage.width = width;
        presentedImage.height = height;
        handChanges(whole);
        if (drewSomething) ++pictureCount;
        return;
    }
    const bool nearest = canvasSize.drawing == CanvasDrawing::nearest;
    if (whole) {
        if (nearest) pictureRect = {0, 0, width, height};
        pixelsWidth = nearest ? width : canvasSize.width;
        pixelsHeight = nearest ? height : canvasSize.height;
        scaler.configure(width, height, pictureRect.width, pictureRect.height,
                         nearest ? Scaling::nearest : Scaling::sharp);
        canvasPixels.assign(static_cast<size_t>(pixelsWidth) * static_cast<size_t>(pixelsHeight),
                            canvasColour(0));
    }
    uint32_t palette[16];
    for (int i = 0; i < 16; ++i)
        palette[i] = canvasColour(egaPalette[i]);
    const Picture picture{&shownImage.pixels[0][0], width, height, pageWidth};
    if (whole) {
        drawWhole(picture, palette);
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
