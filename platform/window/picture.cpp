#include "platform/window/picture.h"

#include <algorithm>
#include <cstring>

namespace skyloom {

bool PictureChanges::compareRow(const uint8_t* now, int y) {
    uint8_t* before = last_[y];
    // Most rows are as they were; then eight columns at a time, then one by
    // one.
    if (std::memcmp(now, before, static_cast<size_t>(width_)) == 0) return false;
    int x = 0;
    for (; x + 8 <= width_; x += 8) {
        uint64_t a = 0;
        uint64_t b = 0;
        std::memcpy(&a, now + x, 8);
        std::memcpy(&b, before + x, 8);
        if (a == b) continue;
        for (int i = x; i < x + 8; ++i)
            changed_[i] = changed_[i] || now[i] != before[i];
        std::memcpy(before + x, now + x, 8);
    }
    for (; x < width_; ++x) {
        changed_[x] = changed_[x] || now[x] != before[x];
        before[x] = now[x];
    }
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
        std::fill(changed_, changed_ + width_, false);
        bool bandChanged = false;
        for (int y = top; y < bottom; ++y)
            bandChanged = compareRow(picture.row(y), y) || bandChanged;
        const int bandFirst = count_;
        for (int x = 0; bandChanged && x < width_;) {
            uint64_t none = 0;
            if (x + 8 <= width_ && std::memcmp(changed_ + x, &none, 8) == 0) {
                x += 8;
                continue;
            }
            if (!changed_[x]) {
                ++x;
                continue;
            }
            int end = x + 1;
            for (int k = end; k < width_ && k - end < spanGap; ++k) {
                if (changed_[k]) end = k + 1;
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
