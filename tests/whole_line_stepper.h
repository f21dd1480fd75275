#pragma once
// A textbook Bresenham over every step of a line, unclipped: the reference the
// line tests hold the rasteriser to, and the plain peer it is measured against.
#include <cstdint>
#include <cstdlib>

namespace skyloom {

// Calls visit(i, x, y) for steps i = 0 .. max(|dx|, |dy|) from the first point.
// With e(i) = 2 * i * minor + major - 2 * major * offset(i), which lies in
// [0, 2 * major): e(0) = major; e(i + 1) = e(i) + 2 * minor, and since
// 2 * minor <= 2 * major the offset rises by exactly one when that sum reaches
// 2 * major, which then comes off e. So offset(i) is
// floor((2 * i * minor + major) / (2 * major)), the rasteriser's rule.
template <class Visit>
void stepWholeLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visit visit) {
    const int32_t dx = x2 - x1;
    const int32_t dy = y2 - y1;
    const int32_t ax = std::abs(dx);
    const int32_t ay = std::abs(dy);
    const int32_t sx = dx < 0 ? -1 : 1;
    const int32_t sy = dy < 0 ? -1 : 1;
    const bool xMajor = ax >= ay;
    const int32_t major = xMajor ? ax : ay;
    const int32_t minor = xMajor ? ay : ax;
    int32_t x = x1;
    int32_t y = y1;
    int64_t e = major;
    for (int32_t i = 0; i <= major; ++i) {
        visit(i, x, y);
        if (xMajor) {
            x += sx;
        } else {
            y += sy;
        }
        e += 2 * minor;
        if (e >= 2 * major) {
            e -= 2 * major;
            if (xMajor) {
                y += sy;
            } else {
                x += sx;
            }
        }
    }
}

}  // namespace skyloom
