#pragma once
// Where the window opens and how large: the size asked for, or the one
// remembered, made to fit the usable area of the screen (what panels leave
// of it) with the title bar that the window manager puts above the window;
// and the smallest size it may be made, never more than fits.
#include <cstdint>

#include "platform/picture/sharp_scaler.h"

namespace skyloom {

// The window manager's frame on each side of the window, in pixels.
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

struct WindowRequest {
    uint32_t scale = 0;  // --scale: 640 x 480 times this; 0: not given
    int width = 0;       // the size remembered, when no scale is given; 0: none
    int height = 0;
    bool placed = false;  // a position remembered: the frame's top-left
    int x = 0;
    int y = 0;
};

struct WindowPlan {
    int width = 0;  // the window's inside
    int height = 0;
    int x = 0;  // the frame's top-left, on the screen
    int y = 0;
    int minimumWidth = 0;
    int minimumHeight = 0;
    bool scaleCut = false;  // --scale asked for more than fits
};

// Without --scale or a size remembered: 640 x 480 times 2 where that fits,
// else times 1; below that the largest 4:3 window that fits. --scale gives
// the largest multiple up to its own that fits. A size remembered is kept
// as far as it fits, a position where the window and its title bar lie in
// the usable area; anywhere else the window is centred in it.
WindowPlan planWindow(const WindowRequest& request, const PixelRect& usable,
                      const FrameExtents& frame);

}  // namespace skyloom
