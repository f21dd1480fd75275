#pragma once
// Which parts of the emulated monitor's picture changed since the window
// last showed it.
#include <cstddef>
#include <cstdint>

#include "platform/common/screen_image.h"
#include "platform/common/sharp_scaler.h"

namespace skyloom {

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
