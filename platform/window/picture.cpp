#include "platform/window/picture.h"

#include <cstring>

namespace skyloom {

namespace {

// The first and one past the last column in which two rows differ; first ==
// end when they are the same. Whole 8-byte words are compared first.
void changedColumns(const uint8_t* now, const uint8_t* before, int width, int& first, int& end) {
    int start = 0;
    while (start + 8 <= width && std::memcmp(now + start, before + start, 8) == 0)
        start += 8;
    while (start < width && now[start] == before[start])
        ++start;
    if (start == width) {
        first = end = width;
        return;
    }
    int stop = width;
    while (stop - 8 >= start && std::memcmp(now + stop - 8, before + stop - 8, 8) == 0)
        stop -= 8;
    while (stop > start && now[stop - 1] == before[stop - 1])
        --stop;
    first = start;
    end = stop;
}

}  // namespace

int PictureChanges::update(const Picture& picture, PixelRect (&changed)[maxRects], bool& whole) {
    whole = !known_ || picture.width != width_ || picture.height != height_;
    width_ = picture.width;
    height_ = picture.height;
    known_ = true;
    if (whole) {
        for (int y = 0; y < height_; ++y)
            std::memcpy(last_[y], picture.row(y), width_);
        return 0;
    }
    int count = 0;
    for (int top = 0; top < height_; top += bandRows) {
        const int bottom = top + bandRows < height_ ? top + bandRows : height_;
        int left = width_;
        int right = 0;
        for (int y = top; y < bottom; ++y) {
            int first = 0;
            int end = 0;
            changedColumns(picture.row(y), last_[y], width_, first, end);
            if (first == end) continue;
            if (first < left) left = first;
            if (end > right) right = end;
            std::memcpy(last_[y] + first, picture.row(y) + first, static_cast<size_t>(end - first));
        }
        if (left >= right) continue;
        // A band joins the one just above it when the joined rectangle is not
        // much larger than the two apart: fewer, larger updates for a shape,
        // without drawing a long diagonal's empty corners.
        const PixelRect band{left, top, right - left, bottom - top};
        PixelRect* above = count > 0 ? &changed[count - 1] : nullptr;
        if (above != nullptr && above->y + above->height == top) {
            const int joinedLeft = left < above->x ? left : above->x;
            const int aboveRight = above->x + above->width;
            const int joinedRight = right > aboveRight ? right : aboveRight;
            const int joinedHeight = bottom - above->y;
            const int apart = above->width * above->height + band.width * band.height;
            if ((joinedRight - joinedLeft) * joinedHeight * 4 <= apart * 5) {
                *above = {joinedLeft, above->y, joinedRight - joinedLeft, joinedHeight};
                continue;
            }
        }
        changed[count++] = band;
    }
    return count;
}

}  // namespace skyloom
