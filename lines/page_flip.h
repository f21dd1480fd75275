#pragma once
#include <cstdint>

namespace skyloom {

// The page pair: one page is shown while the other is drawn; each frame swaps them.
struct PageFlip {
    int16_t visiblePage;
    int16_t activePage;
};

extern PageFlip pageFlip;

}  // namespace skyloom
