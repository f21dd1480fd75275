/*
 * Scales screen images into a persistent 32-bit frame, with the picture centred at 4:3. The
 * constructor fixes the place and the column map; paint rebuilds the row map when the source
 * height changes. Rows whose source did not change keep their earlier pixels, so the caller's
 * change flags must cover everything since the last paint.
 */
#include "platform/common/video_canvas.h"

#include <algorithm>

#include "display/machine.h"

namespace skyloom {

FrameRect picturePlace(int frameWidth, int frameHeight) {
    FrameRect place;
    // Cross-multiplied in 64 bits to compare the shapes without rounding or overflow. A 1920 x
    // 1080 frame takes this branch and gets a 1440 x 1080 picture at x 240.
    if (static_cast<int64_t>(frameWidth) * 3 >= static_cast<int64_t>(frameHeight) * 4) {
        place.height = frameHeight & ~1;
        // Clearing the lowest bit rounds down to an even size.
        place.width = (frameHeight * 4 / 3) & ~1;
    } else {
        place.width = frameWidth & ~1;
        place.height = (frameWidth * 3 / 4) & ~1;
    }
    place.x = (frameWidth - place.width) / 2;
    place.y = (frameHeight - place.height) / 2;
    return place;
}

VideoCanvas::VideoCanvas(int width, int height)
    : width_(width),
      height_(height),
      picture_(picturePlace(width, height)),
      pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), 0),
      rowChanged_(static_cast<size_t>(height), 1) {
    sourceColumn_.resize(static_cast<size_t>(picture_.width));
    for (int x = 0; x < picture_.width; ++x) {
        sourceColumn_[static_cast<size_t>(x)] = x * pageWidth / picture_.width;
    }
}

void VideoCanvas::placeRows(int sourceHeight) {
    sourceHeight_ = sourceHeight;
    firstSourceRow_.resize(static_cast<size_t>(picture_.height));
    lastSourceRow_.resize(static_cast<size_t>(picture_.height));
    for (int y = 0; y < picture_.height; ++y) {
        // Nearest row, rounding down: with 400 rows shown on 1080, row 1079 reads 399.
        const int source = y * sourceHeight / picture_.height;
        firstSourceRow_[static_cast<size_t>(y)] = source;
        lastSourceRow_[static_cast<size_t>(y)] = source;
    }
}

void VideoCanvas::paint(const ScreenImage& image, const bool (&changed)[textImageHeight]) {
    const bool whole = image.height != sourceHeight_;
    if (whole) placeRows(image.height);
    // A new height marks the margins as changed too; otherwise only repainted picture rows are
    // marked.
    std::fill(rowChanged_.begin(), rowChanged_.end(), whole ? 1 : 0);
    for (int y = 0; y < picture_.height; ++y) {
        const size_t at = static_cast<size_t>(y);
        bool dirty = whole;
        for (int s = firstSourceRow_[at]; !dirty && s <= lastSourceRow_[at]; ++s)
            dirty = changed[s];
        if (!dirty) continue;
        rowChanged_[static_cast<size_t>(picture_.y + y)] = 1;
        uint32_t* out = &pixels_[static_cast<size_t>(picture_.y + y) * stride() +
                                 static_cast<size_t>(picture_.x)];
        const uint8_t* source = image.pixels[firstSourceRow_[at]];
        for (int x = 0; x < picture_.width; ++x) {
            out[x] = egaPalette[source[sourceColumn_[static_cast<size_t>(x)]]];
        }
    }
}

}  // namespace skyloom
