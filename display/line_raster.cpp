#include "display/line_raster.h"

#include <algorithm>

namespace skyloom {

namespace {

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

// One line in major/minor terms: pixel i (0..major) lies at
// major0 + majorStep * i, minor0 + minorStep * offset(i), with
// offset(i) = floor((2 * i * minorLength + majorLength) / (2 * majorLength)).
struct Steps {
    int32_t major0, minor0;
    int32_t majorStep, minorStep;
    int64_t majorLength, minorLength;
};

// Steps i in [first, last] whose major coordinate lies in [low, high].
bool majorRange(const Steps& s, int32_t low, int32_t high, int64_t& first, int64_t& last) {
    int64_t a = s.majorStep > 0 ? low - s.major0 : s.major0 - high;
    int64_t b = s.majorStep > 0 ? high - s.major0 : s.major0 - low;
    first = std::max<int64_t>(first, a);
    last = std::min<int64_t>(last, b);
    return first <= last;
}

// Narrows [first, last] to the steps whose minor coordinate lies in [low, high].
bool minorRange(const Steps& s, int32_t low, int32_t high, int64_t& first, int64_t& last) {
    int64_t offsetLow = s.minorStep > 0 ? low - s.minor0 : s.minor0 - high;
    int64_t offsetHigh = s.minorStep > 0 ? high - s.minor0 : s.minor0 - low;
    offsetLow = std::max<int64_t>(offsetLow, 0);
    offsetHigh = std::min<int64_t>(offsetHigh, s.minorLength);
    if (offsetLow > offsetHigh) return false;
    if (s.minorLength == 0) return true;  // offset is 0 for every step
    const int64_t twoMajor = 2 * s.majorLength;
    const int64_t twoMinor = 2 * s.minorLength;
    // offset(i) >= k  <=>  i >= (twoMajor * k - majorLength) / twoMinor
    first = std::max(first, ceilDiv(twoMajor * offsetLow - s.majorLength, twoMinor));
    last = std::min(last, ceilDiv(twoMajor * (offsetHigh + 1) - s.majorLength, twoMinor) - 1);
    return first <= last;
}

}  // namespace

void rasterLine(Page& page, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour) {
    const int32_t dx = x2 - x1;
    const int32_t dy = y2 - y1;
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    Steps s;
    if (xMajor) {
        s = {x1, y1, dx < 0 ? -1 : 1, dy < 0 ? -1 : 1, dx < 0 ? -dx : dx, dy < 0 ? -dy : dy};
    } else {
        s = {y1, x1, dy < 0 ? -1 : 1, dx < 0 ? -1 : 1, dy < 0 ? -dy : dy, dx < 0 ? -dx : dx};
    }
    const int32_t majorLimit = (xMajor ? pageWidth : pageHeight) - 1;
    const int32_t minorLimit = (xMajor ? pageHeight : pageWidth) - 1;

    int64_t first = 0;
    int64_t last = s.majorLength;
    if (!majorRange(s, 0, majorLimit, first, last)) return;
    if (!minorRange(s, 0, minorLimit, first, last)) return;

    if (s.majorLength == 0) {
        page[y1][x1] = colour;
        return;
    }
    // Incremental stepping from the first visible step, with the remainder of
    // the rounding division carried exactly.
    const int64_t twoMajor = 2 * s.majorLength;
    const int64_t twoMinor = 2 * s.minorLength;
    int64_t numerator = twoMinor * first + s.majorLength;
    int32_t offset = static_cast<int32_t>(numerator / twoMajor);
    int64_t remainder = numerator % twoMajor;
    int32_t major = s.major0 + s.majorStep * static_cast<int32_t>(first);
    int32_t minor = s.minor0 + s.minorStep * offset;
    for (int64_t i = first; i <= last; ++i) {
        if (xMajor) {
            page[minor][major] = colour;
        } else {
            page[major][minor] = colour;
        }
        major += s.majorStep;
        remainder += twoMinor;
        if (remainder >= twoMajor) {
            remainder -= twoMajor;
            minor += s.minorStep;
        }
    }
}

}  // namespace skyloom
