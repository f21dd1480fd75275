#pragma once
// Screen images as they wait for the encoder: each row as the row before it
// in time (unchanged), as runs of one colour, or as its bytes. A flight
// changes a few rows a frame and most of a page is black, so a queued frame
// takes a few kilobytes where the image takes 224,000 bytes, and the encoder
// learns which rows it must paint again without comparing them.
#include <cstdint>
#include <vector>

#include "platform/picture/screen_image.h"

namespace skyloom {

struct PackedScreen {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;
};

// Packs `image`. With `previous` (the image packed just before, of the same
// size) unchanged rows are marked as such; without it every row is given.
// `scratch` is working room that keeps its size from one call to the next,
// so that `packed` takes only the bytes it needs.
void packScreen(const ScreenImage& image, const ScreenImage* previous, PackedScreen& packed,
                std::vector<uint8_t>& scratch);

// Unpacks into `image`, which must hold the image `packed` was made against
// when it was made against one. changed[y] says whether row y differs from
// what `image` held before; returns whether any row did.
bool unpackScreen(const PackedScreen& packed, ScreenImage& image, bool (&changed)[textImageHeight]);

}  // namespace skyloom
