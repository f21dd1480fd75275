#include "platform/picture/sharp_scaler.h"

#include <algorithm>
#include <cstring>

namespace skyloom {

PixelRect letterbox(int outputWidth, int outputHeight) {
    PixelRect rect;
    if (outputWidth <= 0 || outputHeight <= 0) return rect;
    if (outputWidth * 3 >= outputHeight * 4) {
        rect.height = outputHeight;
        rect.width = outputHeight * 4 / 3;
    } else {
        rect.width = outputWidth;
        rect.height = outputWidth * 3 / 4;
    }
    rect.x = (outputWidth - rect.width) / 2;
    rect.y = (outputHeight - rect.height) / 2;
    return rect;
}

namespace {

constexpr uint32_t evenBytes = 0x00FF00FFu;
constexpr uint32_t oddBytes = 0xFF00FF00u;
constexpr uint32_t half = 0x00800080u;  // rounds both 16-bit lanes

// Two 32-bit pixels mixed byte by byte, weights in 1/256 summing to 256. Each
// pair of bytes is worked in the two 16-bit lanes of one word: 255 * 256 plus
// the rounding still fits a lane.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t weightA) {
    const uint32_t weightB = SharpScaler::weightOne - weightA;
    const uint32_t even = (a & evenBytes) * weightA + (b & evenBytes) * weightB + half;
    const uint32_t odd = ((a >> 8) & evenBytes) * weightA + ((b >> 8) & evenBytes) * weightB + half;
    return ((even >> 8) & evenBytes) | (odd & oddBytes);
}

// Two rows mixed into a third, byte by byte: in 16-bit arithmetic, which
// vectorises well on every x86-64 and ARM processor.
void mixRows(const uint32_t* a, const uint32_t* b, uint32_t weightA, uint32_t* out, int count) {
    const auto* a8 = reinterpret_cast<const uint8_t*>(a);
    const auto* b8 = reinterpret_cast<const uint8_t*>(b);
    auto* out8 = reinterpret_cast<uint8_t*>(out);
    const auto wa = static_cast<uint16_t>(weightA);
    const auto wb = static_cast<uint16_t>(SharpScaler::weightOne - weightA);
    const int bytes = count * 4;
    for (int i = 0; i < bytes; ++i) {
        const auto sum = static_cast<uint16_t>(a8[i] * wa + b8[i] * wb + 128);
        out8[i] = static_cast<uint8_t>(sum >> 8);
    }
}

// Sums of weighted pixels in the same lanes, for more than two taps.
struct Mixture {
    uint32_t even = half;
    uint32_t odd = half;
    void add(uint32_t pixel, uint32_t weight) {
        even += (pixel & evenBytes) * weight;
        odd += ((pixel >> 8) & evenBytes) * weight;
    }
    uint32_t pixel() const { return ((even >> 8) & evenBytes) | (odd & oddBytes); }
};

}  // namespace

void SharpScaler::Axis::build(int source, int output, Scaling scaling) {
    sourceSize = source > 0 && output > 0 ? source : 0;
    outputSize = sourceSize > 0 ? output : 0;
    maxTaps = 1;
    tapFirst.assign(static_cast<size_t>(outputSize), 0);
    shownFirst.assign(static_cast<size_t>(sourceSize), outputSize);
    shownEnd.assign(static_cast<size_t>(sourceSize), 0);
    if (outputSize == 0) {
        weights.clear();
        return;
    }
    const int64_t s = sourceSize;
    const int64_t d = outputSize;
    // Output position i spans source [i * s / d, (i + 1) * s / d); in units
    // of 1/d of a source pixel that is [i * s, (i + 1) * s).
    if (scaling == Scaling::sharp) {
        for (int64_t i = 0; i < d; ++i) {
            const int64_t count = ((i + 1) * s - 1) / d - i * s / d + 1;
            maxTaps = std::max(maxTaps, static_cast<int>(count));
        }
    }
    weights.assign(static_cast<size_t>(outputSize * maxTaps), 0);
    for (int64_t i = 0; i < d; ++i) {
        const int64_t low = i * s;
        const int64_t high = (i + 1) * s;
        const bool nearest = scaling == Scaling::nearest;
        const int64_t first = nearest ? (2 * i + 1) * s / (2 * d) : low / d;
        const int64_t count = nearest ? 1 : (high - 1) / d - first + 1;
        // Every position reads maxTaps pixels from tapFirst: near the end the
        // window moves left and its weights right.
        const int64_t shift = std::max<int64_t>(0, first + maxTaps - s);
        tapFirst[static_cast<size_t>(i)] = static_cast<int32_t>(first - shift);
        uint16_t* w = &weights[static_cast<size_t>(i * maxTaps + shift)];
        // Weights from the running sum of the overlaps, so that their
        // roundings cancel and they sum to exactly weightOne.
        int64_t covered = 0;
        int64_t given = 0;
        for (int64_t t = 0; t < count; ++t) {
            const int64_t j = first + t;
            covered += nearest ? s : std::min(high, (j + 1) * d) - std::max(low, j * d);
            const int64_t total = (covered * weightOne + s / 2) / s;
            w[t] = static_cast<uint16_t>(total - given);
            given = total;
            if (w[t] == 0) continue;
            shownFirst[static_cast<size_t>(j)] =
                std::min(shownFirst[static_cast<size_t>(j)], static_cast<int32_t>(i));
            shownEnd[static_cast<size_t>(j)] =
                std::max(shownEnd[static_cast<size_t>(j)], static_cast<int32_t>(i + 1));
        }
    }
}

void SharpScaler::Axis::buildRuns() {
    hasRuns = maxTaps <= 2;
    runStart.assign(static_cast<size_t>(sourceSize), -1);
    runLength.assign(static_cast<size_t>(sourceSize), 0);
    runMix.assign(static_cast<size_t>(sourceSize), 0);
    runOwner.assign(static_cast<size_t>(outputSize), 0);
    int owner = 0;
    for (int i = 0; i < outputSize && hasRuns; ++i) {
        const uint16_t* w = &weights[static_cast<size_t>(i * maxTaps)];
        const int first = tapFirst[static_cast<size_t>(i)];
        int alone = -1;
        for (int t = 0; t < maxTaps; ++t) {
            if (w[t] == weightOne) alone = first + t;
        }
        if (alone >= 0) {
            // Alone after a mixed position of its own is out of order.
            if (alone < owner || (alone == owner && runMix[static_cast<size_t>(owner)] != 0)) {
                hasRuns = false;
            } else {
                owner = alone;
                if (runStart[static_cast<size_t>(owner)] < 0)
                    runStart[static_cast<size_t>(owner)] = i;
                ++runLength[static_cast<size_t>(owner)];
            }
        } else {
            // Two taps, both in use: first and first + 1.
            if (first < owner || runMix[static_cast<size_t>(first)] != 0) {
                hasRuns = false;
            } else {
                owner = first;
                if (runStart[static_cast<size_t>(owner)] < 0)
                    runStart[static_cast<size_t>(owner)] = i;
                runMix[static_cast<size_t>(owner)] = w[0];
            }
        }
        runOwner[static_cast<size_t>(i)] = owner;
    }
    runLongest = 0;
    for (uint16_t length : runLength)
        runLongest = std::max(runLongest, static_cast<int>(length));
    runMixes = false;
    for (uint16_t share : runMix)
        runMixes = runMixes || share != 0;
}

void SharpScaler::Axis::outputsOf(int from, int to, int& first, int& end) const {
    first = outputSize;
    end = 0;
    for (int j = std::max(from, 0); j < std::min(to, sourceSize); ++j) {
        first = std::min(first, shownFirst[static_cast<size_t>(j)]);
        end = std::max(end, shownEnd[static_cast<size_t>(j)]);
    }
    if (first >= end) first = end = 0;
}

void SharpScaler::Axis::sourcesOf(int from, int to, int& first, int& end) const {
    from = std::max(from, 0);
    to = std::min(to, outputSize);
    if (from >= to) {
        first = end = 0;
        return;
    }
    first = tapFirst[static_cast<size_t>(from)];
    end = tapFirst[static_cast<size_t>(to - 1)] + maxTaps;
}

void SharpScaler::configure(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight,
                            Scaling scaling) {
    if (sourceWidth == columns_.sourceSize && sourceHeight == rows_.sourceSize &&
        outputWidth == columns_.outputSize && outputHeight == rows_.outputSize &&
        scaling == scaling_ && !columns_.tapFirst.empty() && !rows_.tapFirst.empty()) {
        return;
    }
    scaling_ = scaling;
    columns_.build(sourceWidth, outputWidth, scaling);
    columns_.buildRuns();
    rows_.build(sourceHeight, outputHeight, scaling);
    // A whole number of output columns to every source column: each output
    // column is one source column's colour, whichever the scaling.
    columnRepeat_ = 0;
#ifndef __EMSCRIPTEN__
    // (Not in the page, whose download is kept small: there the general
    // path, which its vector build runs fast, takes every size.)
    if (columns_.sourceSize > 0 && columns_.outputSize % columns_.sourceSize == 0) {
        columnRepeat_ = columns_.outputSize / columns_.sourceSize;
    }
#endif
    across_.assign(static_cast<size_t>(rows_.maxTaps) * acrossPitch(), 0);
    sourceColours_.assign(static_cast<size_t>(columns_.sourceSize), 0);
}

PixelRect SharpScaler::showing(const PixelRect& source) const {
    PixelRect shown;
    int end = 0;
    columns_.outputsOf(source.x, source.x + source.width, shown.x, end);
    shown.width = end - shown.x;
    rows_.outputsOf(source.y, source.y + source.height, shown.y, end);
    shown.height = end - shown.y;
    if (shown.width == 0 || shown.height == 0) return {};
    return shown;
}

PixelRect SharpScaler::takenBy(const PixelRect& output) const {
    PixelRect taken;
    int end = 0;
    columns_.sourcesOf(output.x, output.x + output.width, taken.x, end);
    taken.width = end - taken.x;
    rows_.sourcesOf(output.y, output.y + output.height, taken.y, end);
    taken.height = end - taken.y;
    if (taken.width == 0 || taken.height == 0) return {};
    return taken;
}

void SharpScaler::scale(const Picture& picture, const uint32_t (&palette)[16], uint32_t* out,
                        std::ptrdiff_t outPitch) {
    scaleArea(picture, palette, {0, 0, picture.width, picture.height}, out, outPitch);
}

namespace {

// Runs of up to Block positions are written as one block of stores whatever
// their length, and with Mixes the mixed position always: what a run writes
// past its end the next run writes again (rows have room for the last).
// Returns where the next run starts.
template <int Block, bool Mixes>
uint32_t* writeRuns(const uint8_t* source, const uint32_t (&palette)[16], const uint16_t* lengths,
                    const uint16_t* shares, int first, int end, uint32_t* out) {
    for (int j = first; j < end; ++j) {
        const uint32_t colour = palette[source[j] & 15];
        for (int k = 0; k < Block; ++k)
            out[k] = colour;
        const int length = lengths[j];
        if constexpr (Mixes) {
            const uint16_t share = shares[j];
            out[length] = mix(colour, palette[source[j + 1] & 15], share);
            out += share != 0 ? 1 : 0;
        }
        out += length;
    }
    return out;
}

#ifndef __EMSCRIPTEN__
// One output row where every source pixel covers `Repeat` whole output
// columns (Repeat 0: `repeat`, known only when running) and the row mixes
// source rows a and b, a taking weightA (a row of its own: b is a and
// weightA weightOne), output columns [left, right). A wireframe's pictures
// are mostly black: eight source pixels black in both rows are eight runs
// of black at once, and equal pixels need no mixing.
template <int Repeat>
void paintRow(const uint8_t* a, const uint8_t* b, uint32_t weightA, const uint32_t (&palette)[16],
              uint32_t* line, int left, int right, int repeat) {
    const int k = Repeat > 0 ? Repeat : repeat;
    auto pixel = [&](int j) {
        const uint32_t colourA = palette[a[j] & 15];
        const uint32_t colourB = palette[b[j] & 15];
        return colourA == colourB ? colourA : mix(colourA, colourB, weightA);
    };
    int x = left;
    // The part of a source pixel left of the area, then blocks of eight.
    for (; x < right && x % k != 0; ++x)
        line[x] = pixel(x / k);
    for (; x + 8 * k <= right; x += 8 * k) {
        const int j = x / k;
        uint64_t wordA = 0;
        uint64_t wordB = 0;
        std::memcpy(&wordA, a + j, 8);
        std::memcpy(&wordB, b + j, 8);
        uint32_t* into = line + x;
        if ((wordA | wordB) == 0) {
            std::fill_n(into, 8 * k, palette[0]);
            continue;
        }
        uint32_t colours[8];
        for (int i = 0; i < 8; ++i)
            colours[i] = palette[a[j + i] & 15];
        if (wordA != wordB) {
            uint32_t others[8];
            for (int i = 0; i < 8; ++i)
                others[i] = palette[b[j + i] & 15];
            mixRows(colours, others, weightA, colours, 8);
        }
        if constexpr (Repeat == 1) {
            std::memcpy(into, colours, sizeof colours);
        } else {
            for (int i = 0; i < 8; ++i)
                std::fill_n(into + i * k, k, colours[i]);
        }
    }
    for (; x < right; ++x)
        line[x] = pixel(x / k);
}

#endif

}  // namespace

// Each source pixel's run of positions in one go. The first and the last run
// may start before the area and end after it, which only writes more of the
// same row.
void SharpScaler::scaleRuns(const uint8_t* source, const uint32_t (&palette)[16], int first,
                            int last, uint32_t* line) const {
    const Axis& axis = columns_;
    uint32_t* out = line + axis.runStart[static_cast<size_t>(first)];
    if (axis.sourceSize == axis.outputSize) {
        for (int j = first; j <= last; ++j)
            *out++ = palette[source[j] & 15];
        return;
    }
    const uint16_t* lengths = axis.runLength.data();
    const uint16_t* shares = axis.runMix.data();
    // The last source pixel has no neighbour to mix with: it goes on its own.
    const int blockEnd = std::min(last + 1, axis.sourceSize - 1);
    int j = first;
    if (blockEnd > first && axis.runLongest <= runBlock) {
        using Writer = uint32_t* (*)(const uint8_t*, const uint32_t(&)[16], const uint16_t*,
                                     const uint16_t*, int, int, uint32_t*);
        Writer write = nullptr;
        if (axis.runLongest <= 2) {
            write = axis.runMixes ? writeRuns<2, true> : writeRuns<2, false>;
        } else if (axis.runLongest <= 4) {
            write = axis.runMixes ? writeRuns<4, true> : writeRuns<4, false>;
        } else {
            write = axis.runMixes ? writeRuns<runBlock, true> : writeRuns<runBlock, false>;
        }
        out = write(source, palette, lengths, shares, first, blockEnd, out);
        j = blockEnd;
    }
    for (; j <= last; ++j) {
        const uint32_t colour = palette[source[j] & 15];
        for (int k = 0; k < lengths[j]; ++k)
            *out++ = colour;
        if (shares[j] != 0) *out++ = mix(colour, palette[source[j + 1] & 15], shares[j]);
    }
}

void SharpScaler::scaleColumns(const uint8_t* source, const uint32_t (&palette)[16], int first,
                               int end, uint32_t* line) {
    const Axis& axis = columns_;
    const int taps = axis.maxTaps;
    const int32_t* tapFirst = axis.tapFirst.data();
    const uint16_t* weights = axis.weights.data();
    const int from = tapFirst[first];
    const int to = tapFirst[end - 1] + taps;
    if (axis.hasRuns) {
        scaleRuns(source, palette, axis.runOwner[static_cast<size_t>(first)],
                  axis.runOwner[static_cast<size_t>(end - 1)], line);
        return;
    }
    uint32_t* colours = sourceColours_.data();
    for (int j = from; j < to; ++j)
        colours[j] = palette[source[j] & 15];
    if (taps == 1) {
        for (int x = first; x < end; ++x)
            line[x] = colours[tapFirst[x]];
    } else if (taps == 2) {
        for (int x = first; x < end; ++x) {
            const uint32_t* pair = colours + tapFirst[x];
            line[x] = mix(pair[0], pair[1], weights[2 * x]);
        }
    } else {
        for (int x = first; x < end; ++x) {
            const uint32_t* run = colours + tapFirst[x];
            const uint16_t* w = weights + static_cast<std::ptrdiff_t>(x) * taps;
            Mixture sum;
            for (int t = 0; t < taps; ++t)
                sum.add(run[t], w[t]);
            line[x] = sum.pixel();
        }
    }
}

#ifndef __EMSCRIPTEN__
void SharpScaler::scaleWholeColumns(const Picture& picture, const uint32_t (&palette)[16],
                                    const PixelRect& shown, uint32_t* out,
                                    std::ptrdiff_t outPitch) const {
    const int taps = rows_.maxTaps;
    for (int y = shown.y; y < shown.y + shown.height; ++y) {
        const int first = rows_.tapFirst[static_cast<size_t>(y)];
        const uint16_t* w = &rows_.weights[static_cast<size_t>(y * taps)];
        const uint8_t* a = picture.row(first);
        const uint8_t* b = a;
        uint32_t weightA = weightOne;
        if (taps == 2 && w[1] == weightOne) {
            a = b = picture.row(first + 1);
        } else if (taps == 2 && w[0] != weightOne) {
            b = picture.row(first + 1);
            weightA = w[0];
        }
        uint32_t* line = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) +
                                                     static_cast<std::ptrdiff_t>(y) * outPitch);
        const int left = shown.x;
        const int right = shown.x + shown.width;
        if (columnRepeat_ == 1) {
            paintRow<1>(a, b, weightA, palette, line, left, right, 1);
        } else if (columnRepeat_ == 2) {
            paintRow<2>(a, b, weightA, palette, line, left, right, 2);
        } else {
            paintRow<0>(a, b, weightA, palette, line, left, right, columnRepeat_);
        }
    }
}
#endif

PixelRect SharpScaler::scaleArea(const Picture& picture, const uint32_t (&palette)[16],
                                 const PixelRect& source, uint32_t* out, std::ptrdiff_t outPitch) {
    if (picture.width != columns_.sourceSize || picture.height != rows_.sourceSize) return {};
    const PixelRect shown = showing(source);
    if (shown.width == 0) return shown;
    const int left = shown.x;
    const int right = shown.x + shown.width;
    const size_t bytes = static_cast<size_t>(shown.width) * sizeof(uint32_t);
    const size_t pitch = acrossPitch();
    const int taps = rows_.maxTaps;
    // The rows an output row needs are consecutive, and they only move down
    // from one output row to the next: maxTaps slots, row r in slot r mod
    // maxTaps, hold them, small enough to stay in the processor's cache.
    auto across = [&](int row) { return across_.data() + static_cast<size_t>(row % taps) * pitch; };

#ifndef __EMSCRIPTEN__
    if (columnRepeat_ > 0 && taps <= 2) {
        scaleWholeColumns(picture, palette, shown, out, outPitch);
        return shown;
    }
#endif
    int scaledEnd = 0;
    for (int y = shown.y; y < shown.y + shown.height; ++y) {
        const int first = rows_.tapFirst[static_cast<size_t>(y)];
        for (int row = std::max(scaledEnd, first); row < first + taps; ++row)
            scaleColumns(picture.row(row), palette, left, right, across(row));
        scaledEnd = std::max(scaledEnd, first + taps);

        uint32_t* line = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) +
                                                     static_cast<std::ptrdiff_t>(y) * outPitch);
        const uint16_t* w = &rows_.weights[static_cast<size_t>(y * taps)];
        // Most output rows lie within one source row: a copy.
        int only = -1;
        for (int t = 0; t < taps; ++t) {
            if (w[t] == weightOne) only = t;
        }
        if (only >= 0) {
            std::memcpy(line + left, across(first + only) + left, bytes);
        } else if (taps == 2) {
            mixRows(across(first) + left, across(first + 1) + left, w[0], line + left, shown.width);
        } else {
            for (int x = left; x < right; ++x) {
                Mixture sum;
                for (int t = 0; t < taps; ++t)
                    sum.add(across(first + t)[x], w[t]);
                line[x] = sum.pixel();
            }
        }
    }
    return shown;
}

}  // namespace skyloom
