#include "platform/window/window_geometry.h"

#include <algorithm>

namespace skyloom {

namespace {

constexpr int baseWidth = 640;   // the first window: a whole multiple of
constexpr int baseHeight = 480;  // 640 x 480, the monitor's 4:3
constexpr uint32_t largestFirstScale = 2;
// The smallest window in which the text screen's 80 columns, averaged down
// to 5 pixels a character, can still be read, where the screen has room.
constexpr int minimumWidth = 400;
constexpr int minimumHeight = 300;

struct Size {
    int width;
    int height;
};

// The largest multiple of 640 x 480 up to scale that fits room; else, below
// 1x, the largest 4:3 size that does.
Size scaledToFit(uint32_t scale, const Size& room) {
    for (int s = static_cast<int>(scale); s >= 1; --s) {
        if (baseWidth * s <= room.width && baseHeight * s <= room.height) {
            return {baseWidth * s, baseHeight * s};
        }
    }
    const int width = std::min(room.width, room.height * 4 / 3);
    return {width, width * 3 / 4};
}

}  // namespace

WindowPlan planWindow(const WindowRequest& request, const PixelRect& usable,
                      const FrameExtents& frame) {
    // The window's inside and its title bar must be on the screen; the
    // frame's thin sides and bottom edge may go past it.
    const Size room{std::max(1, usable.width), std::max(1, usable.height - frame.top)};
    Size size{};
    WindowPlan plan;
    if (request.scale != 0) {
        size = scaledToFit(request.scale, room);
        plan.scaleCut = size.width < baseWidth * static_cast<int>(request.scale);
    } else if (request.width > 0 && request.height > 0) {
        size = {std::min(request.width, room.width), std::min(request.height, room.height)};
    } else {
        size = scaledToFit(largestFirstScale, room);
    }
    plan.minimumWidth = std::min(minimumWidth, room.width);
    plan.minimumHeight = std::min(minimumHeight, room.height);
    plan.width = std::max(size.width, plan.minimumWidth);
    plan.height = std::max(size.height, plan.minimumHeight);

    // Where the frame's top-left may be: the inside within the usable area
    // across, the title bar and the inside within it down.
    const int leftmost = usable.x - frame.left;
    const int rightmost = usable.x + usable.width - plan.width - frame.left;
    const int topmost = usable.y;
    const int lowest = usable.y + usable.height - plan.height - frame.top;
    const bool fits = request.placed && request.x >= leftmost && request.x <= rightmost &&
                      request.y >= topmost && request.y <= lowest;
    if (fits) {
        plan.x = request.x;
        plan.y = request.y;
        return plan;
    }
    // Centred, frame and all, as far as the screen has room for it.
    const int frameWidth = frame.left + plan.width + frame.right;
    const int frameHeight = frame.top + plan.height + frame.bottom;
    plan.x = std::clamp(usable.x + (usable.width - frameWidth) / 2, leftmost, rightmost);
    plan.y = std::clamp(usable.y + (usable.height - frameHeight) / 2, topmost, lowest);
    return plan;
}

}  // namespace skyloom
