/*
 * Scales a screen image into the picture's rectangle of the frame, redoing only what changed
 * source rows touch. paint resets the row flags, then gives each run of changed rows to paintRows,
 * which scales it and flags the frame rows written. An image of another height sets the scaler up
 * anew and is painted whole.
 */
#include "platform/picture/video_canvas.h"

#include <algorithm>

#include "display/machine.h"

namespace skyloom {

VideoCanvas::VideoCanvas(int width, int height)
    : width_(width),
      height_(height),
      picture_(letterbox(width, height)),
      pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), 0),
      rowChanged_(static_cast<size_t>(height), 1) {}

void VideoCanvas::paintRows(const Picture& source, int first, int end) {
    uint32_t* origin =
        &pixels_[static_cast<size_t>(picture_.y) * stride() + static_cast<size_t>(picture_.x)];
    const PixelRect shown =
        scaler_.scaleRows(source, egaPalette, first, end, origin,
                          static_cast<std::ptrdiff_t>(stride() * sizeof(uint32_t)));
    // The scaler's rows count from the picture's top: with picture_.y 60, its row 10 flags frame
    // row 70.
    for (int y = shown.y; y < shown.y + shown.height; ++y)
        rowChanged_[static_cast<size_t>(picture_.y + y)] = 1;
}

void VideoCanvas::paint(const ScreenImage& image, const bool (&changed)[textImageHeight]) {
    const Picture source{&image.pixels[0][0], image.width, image.height, pageWidth};
    // sourceHeight_ starts at 0, so the first image configures the scaler before any band is
    // scaled.
    const bool whole = image.height != sourceHeight_;
    std::fill(rowChanged_.begin(), rowChanged_.end(), whole ? 1 : 0);
    if (whole) {
        sourceHeight_ = image.height;
        scaler_.configure(image.width, image.height, picture_.width, picture_.height);
        paintRows(source, 0, image.height);
        return;
    }
    // Each band of changed rows at once: the rows on its edges are blended
    // with their neighbours, which the scaler reads from the image.
    for (int y = 0; y < image.height;) {
        if (!changed[y]) {
            ++y;
            continue;
        }
        const int first = y;
        while (y < image.height && changed[y])
            ++y;
        paintRows(source, first, y);
    }
}

}  // namespace skyloom
