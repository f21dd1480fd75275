#pragma once
// Which parts of the emulated monitor's picture changed since the window
// last showed it.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/picture/screen_image.h"
#include "platform/picture/sharp_scaler.h"

namespace skyloom {

// The parts of each new picture that differ from the one shown before: in
// bands of rows, each band's changed columns as spans, a span closed by a gap
// of unchanged columns. The old picture is kept as a copy.
class PictureChanges {
  public:
    static constexpr int bandRows = 8;
    // Unchanged columns shorter than this inside a band are redrawn with the
    // changes around them: fewer rectangles, each not much larger.
    static constexpr int spanGap = 16;
    static constexpr int maxRects =
        (textImageHeight / bandRows) * ((pageWidth + spanGap) / (spanGap + 1));

    // Finds what changed and remembers the new picture. Returns the number of
    // rectangles in rects(); whole is set when the picture must be drawn
    // entire (the first one, a new size, or after forget).
    int update(const Picture& picture, bool& whole);
    const PixelRect* rects() const { return rects_; }
    // The window lost its contents: the next picture is drawn entire.
    void forget() { known_ = false; }

  private:
    static constexpr int words = pageWidth / 8;

    // Adds the changed bytes of one row to changed_ and takes the row into
    // the copy; false when the row is as it was.
    bool compareRow(const uint8_t* now, int y);
    bool columnChanged(int x) const {
        const int byte = std::endian::native == std::endian::little ? x % 8 : 7 - x % 8;
        return ((changed_[x / 8] >> (8 * byte)) & 0xFFu) != 0;
    }
    // Adds a span of the band at top; a span under one of the last band's
    // rectangles joins it when the joined one is not much larger.
    void addSpan(int left, int right, int top, int bottom);

    uint8_t last_[textImageHeight][pageWidth];
    // The band's rows so far, old XOR new, OR-ed eight columns a word: a
    // column changed where its byte is not 0 (word k holds columns 8k to
    // 8k + 7 as they lie in memory).
    uint64_t changed_[words];
    PixelRect rects_[maxRects];
    int count_ = 0;
    int aboveFirst_ = 0;  // the rectangles that end where this band starts
    int aboveEnd_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool known_ = false;
};

}  // namespace skyloom
