#include "display/line_raster.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace skyloom {

namespace {

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t ceilDiv(int64_t a, int64_t b) {
    return -floorDiv(-a, b);
}

// One line in major/minor terms: pixel i (0..majorLength) lies at
// major0 + majorStep * i, minor0 + minorStep * offset(i), with
// offset(i) = floor((2 * i * minorLength + majorLength) / (2 * majorLength)).
struct Steps {
    int32_t major0, minor0;
    int32_t majorStep, minorStep;
    int32_t majorLength, minorLength;
};

// Narrows [first, last] to the steps whose major coordinate lies in [low, high].
bool majorRange(const Steps& s, int32_t low, int32_t high, int64_t& first, int64_t& last) {
    const int64_t a = s.majorStep > 0 ? int64_t{low} - s.major0 : int64_t{s.major0} - high;
    const int64_t b = s.majorStep > 0 ? int64_t{high} - s.major0 : int64_t{s.major0} - low;
    first = std::max(first, a);
    last = std::min(last, b);
    return first <= last;
}

// Narrows [first, last] to the steps whose minor coordinate lies in [low, high].
bool minorRange(const Steps& s, int32_t low, int32_t high, int64_t& first, int64_t& last) {
    int64_t offsetLow = s.minorStep > 0 ? int64_t{low} - s.minor0 : int64_t{s.minor0} - high;
    int64_t offsetHigh = s.minorStep > 0 ? int64_t{high} - s.minor0 : int64_t{s.minor0} - low;
    offsetLow = std::max<int64_t>(offsetLow, 0);
    offsetHigh = std::min<int64_t>(offsetHigh, s.minorLength);
    if (offsetLow > offsetHigh) return false;
    if (s.minorLength == 0) return true;  // offset is 0 for every step
    const int64_t twoMajor = 2 * int64_t{s.majorLength};
    const int64_t twoMinor = 2 * int64_t{s.minorLength};
    // offset(i) >= k  <=>  i >= (twoMajor * k - majorLength) / twoMinor
    first = std::max(first, ceilDiv(twoMajor * offsetLow - s.majorLength, twoMinor));
    last = std::min(last, ceilDiv(twoMajor * (offsetHigh + 1) - s.majorLength, twoMinor) - 1);
    return first <= last;
}

// Where the drawing starts and how long it runs: `count` steps from `pixel`,
// whose minor offset has the rounding remainder `remainder` (0 to
// 2 * majorLength - 1) left over.
struct Walk {
    uint8_t* pixel;
    int32_t count;
    int32_t remainder;
};

void store8(uint8_t* p, uint64_t pattern) {
    std::memcpy(p, &pattern, 8);
}
void store4(uint8_t* p, uint32_t pattern) {
    std::memcpy(p, &pattern, 4);
}
void store2(uint8_t* p, uint16_t pattern) {
    std::memcpy(p, &pattern, 2);
}

// Colours n (at least 1) consecutive bytes from p; pattern holds the colour
// in each of its bytes. Short runs take overlapping stores.
void fillRun(uint8_t* p, int32_t n, uint64_t pattern) {
    if (n >= 8) {
        if (n > 64) {
            std::memset(p, static_cast<uint8_t>(pattern), static_cast<size_t>(n));
            return;
        }
        for (int32_t i = 0; i < n - 8; i += 8)
            store8(p + i, pattern);
        store8(p + n - 8, pattern);
        return;
    }
    if (n >= 4) {
        store4(p, static_cast<uint32_t>(pattern));
        store4(p + n - 4, static_cast<uint32_t>(pattern));
        return;
    }
    if (n >= 2) {
        store2(p, static_cast<uint16_t>(pattern));
        store2(p + n - 2, static_cast<uint16_t>(pattern));
        return;
    }
    *p = static_cast<uint8_t>(pattern);
}

// Eight steps at a time. Step j of a block lies j major steps and
// floor((r + j * 2 * minorLength) / (2 * majorLength)) minor steps past the
// block's first pixel, r being that pixel's remainder. With a table of where
// step j lies for either value of that floor's last carry, the stores of a
// block do not wait on one another, and nothing branches on the remainder.
constexpr int blockSteps = 8;
constexpr int runThreshold = 4;

// All ones when value is negative, else 0.
int32_t signMask(int32_t value) {
    return value >> 31;
}

struct BlockTable {
    int32_t threshold[blockSteps + 1];  // step j takes the extra minor step once r >= this
    int32_t advance[blockSteps + 1];    // j * 2 * minorLength modulo 2 * majorLength
    std::ptrdiff_t plain[blockSteps + 1];
    std::ptrdiff_t moved[blockSteps + 1];
};

void walkBlocks(Walk w, const Steps& s, std::ptrdiff_t majorDelta, std::ptrdiff_t minorDelta,
                uint8_t colour) {
    const int32_t twoMajor = 2 * s.majorLength;
    const int32_t twoMinor = 2 * s.minorLength;
    const int32_t stepOver = twoMinor - twoMajor;
    BlockTable t;
    int32_t a = 0;
    std::ptrdiff_t d = 0;
    for (int j = 0; j <= blockSteps; ++j) {
        t.threshold[j] = twoMajor - a;
        t.advance[j] = a;
        t.plain[j] = d;
        t.moved[j] = d + minorDelta;
        const int32_t over = a + stepOver;
        const int32_t noCarry = signMask(over);
        a = over + (noCarry & twoMajor);
        d += majorDelta + (~noCarry & minorDelta);
    }
    uint8_t* p = w.pixel;
    int32_t r = w.remainder;
    // p and r move on by j steps.
    const auto moveOn = [&](int j) {
        const int32_t carry = ~signMask(r - t.threshold[j]);
        p += t.plain[j] + (carry & minorDelta);
        r += t.advance[j] - (carry & twoMajor);
    };
    const auto block = [&] {
        for (int j = 0; j < blockSteps; ++j) {
            p[r >= t.threshold[j] ? t.moved[j] : t.plain[j]] = colour;
        }
    };
    if (w.count < blockSteps) {
        for (int j = 0; j < w.count; ++j)
            p[r >= t.threshold[j] ? t.moved[j] : t.plain[j]] = colour;
        return;
    }
    // The first block moves on by less than eight steps when the count is
    // not a multiple of eight; the next block then repaints some of its
    // pixels, in the same colour.
    const int first = (w.count - 1) % blockSteps + 1;
    block();
    moveOn(first);
    for (int32_t n = w.count - first; n > 0; n -= blockSteps) {
        block();
        moveOn(blockSteps);
    }
}

// The steps in runs that share a minor coordinate. The first run ends where
// the remainder first reaches 2 * majorLength; with 2 * majorLength =
// 2 * minorLength * q + s every later run is q or q + 1 steps long.
template <class FillRun>
void walkRuns(Walk w, const Steps& s, std::ptrdiff_t majorDelta, std::ptrdiff_t minorDelta,
              FillRun fill) {
    const int32_t twoMajor = 2 * s.majorLength;
    const int32_t twoMinor = 2 * s.minorLength;
    const int32_t q = twoMajor / twoMinor;
    const int32_t rest = twoMajor - q * twoMinor;
    uint8_t* p = w.pixel;
    int32_t left = w.count;
    int32_t run = (twoMajor - w.remainder + twoMinor - 1) / twoMinor;
    int32_t r = w.remainder + run * twoMinor - twoMajor;
    const std::ptrdiff_t step = majorDelta;
    for (;;) {
        if (run >= left) {
            fill(p, left, step);
            return;
        }
        fill(p, run, step);
        p += step * run + minorDelta;
        left -= run;
        const int32_t t = r - rest;
        const int32_t longer = signMask(t);
        run = q - longer;
        r = t + (longer & twoMinor);
    }
}

}  // namespace

void rasterLine(Page& page, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour) {
    const int32_t dx = x2 - x1;
    const int32_t dy = y2 - y1;
    const int32_t ax = dx < 0 ? -dx : dx;
    const int32_t ay = dy < 0 ? -dy : dy;
    const bool xMajor = ax >= ay;
    Steps s;
    if (xMajor) {
        s = {x1, y1, dx < 0 ? -1 : 1, dy < 0 ? -1 : 1, ax, ay};
    } else {
        s = {y1, x1, dy < 0 ? -1 : 1, dx < 0 ? -1 : 1, ay, ax};
    }

    const bool firstOnPage =
        static_cast<uint32_t>(x1) < pageWidth && static_cast<uint32_t>(y1) < pageHeight;
    const bool secondOnPage =
        static_cast<uint32_t>(x2) < pageWidth && static_cast<uint32_t>(y2) < pageHeight;
    int32_t first = 0;
    int32_t last = s.majorLength;
    int32_t minorOffset = 0;
    int32_t remainder = s.majorLength;
    if (!firstOnPage || !secondOnPage) {
        // The first and last steps on the page, worked out exactly.
        const int32_t majorLimit = (xMajor ? pageWidth : pageHeight) - 1;
        const int32_t minorLimit = (xMajor ? pageHeight : pageWidth) - 1;
        int64_t firstStep = 0;
        int64_t lastStep = s.majorLength;
        if (!majorRange(s, 0, majorLimit, firstStep, lastStep)) return;
        if (!minorRange(s, 0, minorLimit, firstStep, lastStep)) return;
        first = static_cast<int32_t>(firstStep);
        last = static_cast<int32_t>(lastStep);
        if (s.minorLength != 0) {
            const int64_t twoMajor = 2 * int64_t{s.majorLength};
            const int64_t numerator = 2 * int64_t{s.minorLength} * first + s.majorLength;
            minorOffset = static_cast<int32_t>(numerator / twoMajor);
            remainder = static_cast<int32_t>(numerator % twoMajor);
        }
    }

    const int32_t major = s.major0 + s.majorStep * first;
    const int32_t minor = s.minor0 + s.minorStep * minorOffset;
    const int32_t x = xMajor ? major : minor;
    const int32_t y = xMajor ? minor : major;
    uint8_t* const pixel = &page[y][x];
    const int32_t count = last - first + 1;
    const std::ptrdiff_t xDelta = xMajor ? s.majorStep : s.minorStep;
    const std::ptrdiff_t yDelta = (xMajor ? s.minorStep : s.majorStep) * std::ptrdiff_t{pageWidth};
    const std::ptrdiff_t majorDelta = xMajor ? xDelta : yDelta;
    const std::ptrdiff_t minorDelta = xMajor ? yDelta : xDelta;

    if (s.minorLength == 0) {
        if (xMajor) {
            fillRun(s.majorStep > 0 ? pixel : pixel - (count - 1), count,
                    0x0101010101010101ull * colour);
        } else {
            uint8_t* p = pixel;
            for (int32_t n = 0; n < count; ++n, p += yDelta)
                *p = colour;
        }
        return;
    }

    const Walk walk{pixel, count, remainder};
    if (!xMajor || s.majorLength < runThreshold * s.minorLength) {
        walkBlocks(walk, s, majorDelta, minorDelta, colour);
        return;
    }
    const uint64_t pattern = 0x0101010101010101ull * colour;
    walkRuns(walk, s, majorDelta, minorDelta,
             [pattern](uint8_t* p, int32_t n, std::ptrdiff_t step) {
                 fillRun(step > 0 ? p : p - (n - 1), n, pattern);
             });
}

}  // namespace skyloom
