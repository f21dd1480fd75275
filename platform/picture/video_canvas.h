#pragma once
// A video frame as 0x00RRGGBB pixels, with the screen's picture in it,
// scaled sharp as in the window: the text screen (640 x 400) and the
// graphics pages (640 x 350) both fill the same 4:3 rectangle, the shape of
// the monitor they were made for, centred in the frame with black around it
// when the frame is of another shape.
#include <cstdint>
#include <vector>

#include "platform/picture/screen_image.h"
#include "platform/picture/sharp_scaler.h"

namespace skyloom {

class VideoCanvas {
  public:
    VideoCanvas(int width, int height);

    // Paints the image. Source rows with changed[y] false are the same as in
    // the image painted last, so the frame rows made only from them stay.
    void paint(const ScreenImage& image, const bool (&changed)[textImageHeight]);

    int width() const { return width_; }
    int height() const { return height_; }
    const uint32_t* row(int y) const { return &pixels_[static_cast<size_t>(y) * stride()]; }
    // Whether frame row y changed in the last paint.
    bool rowChanged(int y) const { return rowChanged_[static_cast<size_t>(y)] != 0; }
    size_t stride() const { return static_cast<size_t>(width_); }
    const PixelRect& picture() const { return picture_; }

  private:
    void paintRows(const Picture& source, int first, int end);

    int width_;
    int height_;
    PixelRect picture_;
    SharpScaler scaler_;
    std::vector<uint32_t> pixels_;
    std::vector<uint8_t> rowChanged_;
    int sourceHeight_ = 0;
};

}  // namespace skyloom
