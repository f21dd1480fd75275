// The window's first size and place: what fits the screen's usable area
// with the window manager's title bar, the remembered size and place where
// they fit, and a smallest size never larger than the screen.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/window_geometry.h"

namespace skyloom {
namespace {

constexpr FrameExtents noFrame{};
// Centring counts the frame on both sides: 640 x 480 on 1366 x 768 sits at (1366 - 640 - 2) / 2 =
// 362 across and (768 - 480 - 25) / 2 = 131 down.
constexpr FrameExtents openboxFrame{1, 1, 20, 5};
constexpr PixelRect fullHd{0, 0, 1920, 1080};
constexpr PixelRect laptop{0, 0, 1366, 768};
constexpr PixelRect sxga{0, 0, 1280, 1024};
constexpr PixelRect uhd{0, 0, 3840, 2160};
constexpr PixelRect tiny{0, 0, 320, 200};

WindowRequest scaled(uint32_t scale) {
    WindowRequest request;
    request.scale = scale;
    return request;
}

// placed marks x and y as a place to use; without it the plan is centred, as the rows with an
// empty request show.
WindowRequest remembered(int width, int height, int x, int y) {
    WindowRequest request;
    request.width = width;
    request.height = height;
    request.placed = true;
    request.x = x;
    request.y = y;
    return request;
}

// "WxH+X+Y min WxH", and " cut" when --scale asked for more.
std::string shown(const WindowPlan& plan) {
    return std::to_string(plan.width) + "x" + std::to_string(plan.height) + "+" +
           std::to_string(plan.x) + "+" + std::to_string(plan.y) + " min " +
           std::to_string(plan.minimumWidth) + "x" + std::to_string(plan.minimumHeight) +
           (plan.scaleCut ? " cut" : "");
}

TEST(WindowPlanTest, FitsTheScreenTitleBarAndAll) {
    struct Case {
        const char* what;
        WindowRequest request;
        PixelRect usable;
        FrameExtents frame;
        const char* plan;
    };
    // The scale sets the size, 640 x 480 in place of 800 x 600, while the remembered place 10,10
    // is kept.
    WindowRequest scaleOverSize = remembered(800, 600, 10, 10);
    scaleOverSize.scale = 1;
    // Only the title bar is taken off the height: 1024 - 20 = 1004, and the lower border may lie
    // past the screen. Centring 1280 x 1004 gives -1 across and would give a negative top, which
    // is held at 0. A remembered place is used only if all fits: at 480 the right edge would be
    // 480 + 1 + 800 = 1281 on a screen 1280 wide, so the window is centred at (1280 - 802) / 2 =
    // 239.
    const Case cases[] = {
        {"2x where it fits", {}, fullHd, noFrame, "1280x960+320+60 min 400x300"},
        {"1x where 2x and its title bar do not",
         {},
         laptop,
         openboxFrame,
         "640x480+362+131 min 400x300"},
        {"2x on exactly its size", {}, {0, 0, 1280, 960}, noFrame, "1280x960+0+0 min 400x300"},
        {"2x on its width, the sides of the frame past the screen",
         {},
         sxga,
         {1, 1, 1, 1},
         "1280x960+-1+31 min 400x300"},
        {"below 1x: the whole usable area", {}, tiny, openboxFrame, "320x180+-1+0 min 320x180"},
        {"below 1x: the largest 4:3", {}, {0, 0, 600, 1000}, noFrame, "600x450+0+275 min 400x300"},
        {"the usable area under a panel",
         {},
         {0, 32, 1366, 736},
         openboxFrame,
         "640x480+362+147 min 400x300"},
        {"--scale 3 where it fits", scaled(3), uhd, openboxFrame, "1920x1440+959+347 min 400x300"},
        {"--scale 8 on 3840 x 2160: 4", scaled(8), uhd, openboxFrame,
         "2560x1920+639+107 min 400x300 cut"},
        {"--scale 8 on 1366 x 768: 1", scaled(8), laptop, openboxFrame,
         "640x480+362+131 min 400x300 cut"},
        {"--scale 1 on 320 x 200", scaled(1), tiny, noFrame, "320x200+0+0 min 320x200 cut"},
        {"a size and place remembered", remembered(800, 600, 100, 80), sxga, openboxFrame,
         "800x600+100+80 min 400x300"},
        {"a size remembered larger than the screen now", remembered(2000, 1500, 100, 80), sxga,
         openboxFrame, "1280x1004+-1+0 min 400x300"},
        {"a place remembered off the screen", remembered(800, 600, -500, 10), sxga, openboxFrame,
         "800x600+239+199 min 400x300"},
        {"a place remembered where the window would leave the screen",
         remembered(800, 600, 480, 100), sxga, openboxFrame, "800x600+239+199 min 400x300"},
        {"a place remembered where the title bar would leave the screen",
         remembered(800, 600, 100, -5), sxga, openboxFrame, "800x600+239+199 min 400x300"},
        {"a size remembered below the smallest", remembered(300, 200, 10, 10), sxga, noFrame,
         "400x300+10+10 min 400x300"},
        {"--scale wins over a size remembered", scaleOverSize, sxga, noFrame,
         "640x480+10+10 min 400x300"},
    };
    for (const Case& c : cases) {
        const WindowPlan plan = planWindow(c.request, c.usable, c.frame);
        EXPECT_EQ(shown(plan), c.plan) << c.what;
        // Whatever was asked, the window and its title bar lie on the usable
        // area.
        EXPECT_GE(plan.x + c.frame.left, c.usable.x) << c.what;
        // The top is checked without frame.top, since the title bar itself must be visible; on the
        // left the border may be outside, so x may be -1 with a border of 1.
        EXPECT_GE(plan.y, c.usable.y) << c.what;
        EXPECT_LE(plan.x + c.frame.left + plan.width, c.usable.x + c.usable.width) << c.what;
        // The right and lower borders are left out of both sums, so a window may fill the area
        // exactly: 0 + 20 + 1004 = 1024.
        EXPECT_LE(plan.y + c.frame.top + plan.height, c.usable.y + c.usable.height) << c.what;
    }
}

}  // namespace
}  // namespace skyloom
