/*
 * Turns a screen image into a compact byte stream and back, one row at a time from the top. Each
 * row starts with a tag byte that tells the reader how many bytes follow: none, colour and length
 * pairs until the width is filled, or exactly one row of pixels. Nothing else marks where a row
 * ends, so both directions must agree on the tags and the width.
 */
#include "platform/video/video_frames.h"

#include <cstring>

namespace skyloom {

namespace {

enum RowTag : uint8_t { unchangedRow, runRow, rawRow };

// Runs of up to 256 pixels as (colour, length - 1) pairs; 0 when the row
// would not be shorter that way.
size_t packRuns(const uint8_t* row, int width, uint8_t* out) {
    size_t size = 0;
    const size_t limit = static_cast<size_t>(width);
    for (int x = 0; x < width;) {
        const uint8_t colour = row[x];
        int end = x + 1;
        while (end < width && end - x < 256 && row[end] == colour)
            ++end;
        // Checked before the pair is written, so a packed row stays shorter than the raw one: at
        // width 8 three pairs (6 bytes) pass and a fourth gives 0.
        if (size + 2 >= limit) return 0;
        out[size++] = colour;
        // Length less one lets 256 fit a byte: 300 equal pixels become lengths 255 and 43.
        out[size++] = static_cast<uint8_t>(end - x - 1);
        x = end;
    }
    return size;
}

}  // namespace

void packScreen(const ScreenImage& image, const ScreenImage* previous, PackedScreen& packed,
                std::vector<uint8_t>& scratch) {
    packed.width = image.width;
    packed.height = image.height;
    const size_t width = static_cast<size_t>(image.width);
    // The worst case is every row raw, a tag and `width` bytes each.
    scratch.resize(static_cast<size_t>(image.height) * (width + 1));
    uint8_t* out = scratch.data();
    size_t size = 0;
    const bool against =
        previous != nullptr && previous->width == image.width && previous->height == image.height;
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels[y];
        if (against && std::memcmp(row, previous->pixels[y], width) == 0) {
            out[size++] = unchangedRow;
            continue;
        }
        // Tried in place, past the tag's slot; `size` has not moved, so a raw row simply
        // overwrites a failed attempt.
        const size_t runs = packRuns(row, image.width, out + size + 1);
        if (runs != 0) {
            out[size] = runRow;
            size += 1 + runs;
        } else {
            out[size++] = rawRow;
            std::memcpy(out + size, row, width);
            size += width;
        }
    }
    packed.bytes.assign(out, out + size);
}

bool unpackScreen(const PackedScreen& packed, ScreenImage& image,
                  bool (&changed)[textImageHeight]) {
    // Must be read before the new size replaces the old one below.
    const bool sameSize = image.width == packed.width && image.height == packed.height;
    image.width = packed.width;
    image.height = packed.height;
    const size_t width = static_cast<size_t>(packed.width);
    const uint8_t* in = packed.bytes.data();
    bool any = false;
    uint8_t row[pageWidth];
    for (int y = 0; y < packed.height; ++y) {
        const uint8_t tag = *in++;
        if (tag == unchangedRow) {
            changed[y] = false;
            continue;
        }
        if (tag == rawRow) {
            std::memcpy(row, in, width);
            in += width;
        } else {
            for (size_t x = 0; x < width;) {
                const uint8_t colour = *in++;
                const size_t length = static_cast<size_t>(*in++) + 1;
                std::memset(row + x, colour, length);
                x += length;
            }
        }
        // A row sent in full may still equal the one held, as when a frame was packed without a
        // previous image, so it is compared here.
        changed[y] = !sameSize || std::memcmp(row, image.pixels[y], width) != 0;
        if (changed[y]) std::memcpy(image.pixels[y], row, width);
        any = any || changed[y];
    }
    return any || !sameSize;
}

}  // namespace skyloom
