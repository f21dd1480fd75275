#pragma once
// The emulated monitor's picture as the window shows it: which parts changed
// since it was last shown, and where its 4:3 shape sits in the window.
#include <cstddef>
#include <cstdint>

#include "platform/common/screen_image.h"

namespace skyloom {

// Colour indices, one byte a pixel, rows one after another.
struct Picture {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // bytes from one row to the next
    const uint8_t* row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * pitch; }
};

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The largest 4:3 rectangle that fits the output, centred in it: the monitor
// the modes were made for had that shape, whatever their pixel counts.
PixelRect letterbox(int outputWidth, int outputHeight);

// The parts of each new picture that differ from the one shown before, in
// bands of rows; the old picture is kept as a copy.
class PictureChanges {
  public:
    static constexpr int bandRows = 8;
    static constexpr int maxRects = textImageHeight / bandRows;

    // Finds what changed and remembers the new picture. Returns the number of
    // rectangles written; whole is set when the picture must be drawn entire
    // (the first one, a new size, or after forget).
    int update(const Picture& picture, PixelRect (&changed)[maxRects], bool& whole);
    // The window lost its contents: the next picture is drawn entire.
    void forget() { known_ = false; }

  private:
    uint8_t last_[textImageHeight][pageWidth];
    int width_ = 0;
    int height_ = 0;
    bool known_ = false;
};

}  // namespace skyloom
