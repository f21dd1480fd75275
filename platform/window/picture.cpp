/*
 * Compares each new picture with a copy of the last one and reduces the differences to rectangles
 * to redraw. For each band, compareRow gathers the changed columns in changed_ while it brings the
 * copy up to date; update then cuts them into spans, and addSpan extends a rectangle from the band
 * above or starts a new one. changed_ is cleared for each band, whereas last_, the size and known_
 * carry over between calls.
 */
#include "platform/window/picture.h"

#include <algorithm>
#include <cstring>

namespace skyloom {

bool PictureChanges::compareRow(const uint8_t* now, int y) {
    uint8_t* before = last_[y];
    const int whole = width_ / 8;
    uint64_t any = 0;
    for (int k = 0; k < whole; ++k) {
        uint64_t a = 0;
        uint64_t b = 0;
        std::memcpy(&a, now + 8 * k, 8);
        std::memcpy(&b, before + 8 * k, 8);
        changed_[k] |= a ^ b;
        any |= a ^ b;
    }
    if (const int rest = width_ - 8 * whole; rest > 0) {
        uint64_t a = 0;
        uint64_t b = 0;
        // Both words start as 0, so the bytes past the picture's edge are equal and mark no
        // column.
        std::memcpy(&a, now + 8 * whole, static_cast<size_t>(rest));
        std::memcpy(&b, before + 8 * whole, static_cast<size_t>(rest));
        changed_[whole] |= a ^ b;
        any |= a ^ b;
    }
    if (any == 0) return false;
    std::memcpy(before, now, static_cast<size_t>(width_));
    return true;
}

void PictureChanges::addSpan(int left, int right, int top, int bottom) {
    const PixelRect band{left, top, right - left, bottom - top};
    for (int i = aboveFirst_; i < aboveEnd_; ++i) {
        PixelRect& above = rects_[i];
        if (above.y + above.height != top) continue;
        const int aboveRight = above.x + above.width;
        if (right <= above.x || left >= aboveRight) continue;
        const int joinedLeft = std::min(left, above.x);
        const int joinedRight = std::max(right, aboveRight);
        const int joinedHeight = bottom - above.y;
        const int apart = above.width * above.height + band.width * band.height;
        // Joining may cost at most a quarter more area than the two apart. Two spans 16 wide and 8
        // high, one right below the other, join (256 against 256); one 8 wide above one 40 wide,
        // both from column 0, do not, as 640 x 4 is more than 384 x 5.
        if ((joinedRight - joinedLeft) * joinedHeight * 4 > apart * 5) continue;
        above = {joinedLeft, above.y, joinedRight - joinedLeft, joinedHeight};
        return;
    }
    rects_[count_++] = band;
}

int PictureChanges::update(const Picture& picture, bool& whole) {
    whole = !known_ || picture.width != width_ || picture.height != height_;
    width_ = picture.width;
    height_ = picture.height;
    known_ = true;
    count_ = 0;
    if (whole) {
        for (int y = 0; y < height_; ++y)
            std::memcpy(last_[y], picture.row(y), static_cast<size_t>(width_));
        return 0;
    }
    aboveFirst_ = aboveEnd_ = 0;
    for (int top = 0; top < height_; top += bandRows) {
        const int bottom = std::min(top + bandRows, height_);
        std::fill(std::begin(changed_), std::end(changed_), 0);
        bool bandChanged = false;
        // compareRow stands first in the || because it must run for each row: skipped, it would
        // leave the copy and changed_ without that row.
        for (int y = top; y < bottom; ++y)
            bandChanged = compareRow(picture.row(y), y) || bandChanged;
        const int bandFirst = count_;
        for (int x = 0; bandChanged && x < width_;) {
            if (x % 8 == 0 && changed_[x / 8] == 0) {
                x += 8;
                continue;
            }
            if (!columnChanged(x)) {
                ++x;
                continue;
            }
            int end = x + 1;
            // Each changed column restarts the gap count: after a change in column 3, one in
            // column 19 joins the span, while one in column 20 starts the next.
            for (int k = end; k < width_ && k - end < spanGap; ++k) {
                if (columnChanged(k)) end = k + 1;
            }
            addSpan(x, end, top, bottom);
            x = end;
        }
        // Rectangles that grew down into this band, and the new ones, end
        // where the next band starts.
        int first = bandFirst;
        for (int i = aboveFirst_; i < aboveEnd_; ++i) {
            if (rects_[i].y + rects_[i].height == bottom) {
                first = i;
                break;
            }
        }
        aboveFirst_ = first;
        aboveEnd_ = count_;
    }
    return count_;
}

}  // namespace skyloom
