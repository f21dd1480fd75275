#pragma once
#include <cstdint>

namespace skyloom {

// Character glyphs of the emulated adapter, one byte a row, bit 7 leftmost.
// graphicsGlyphs fill the 8 x 14 cells of the graphics mode; textGlyphs the
// 8 x 16 cells in which hosts show the text mode.
constexpr int glyphWidth = 8;
constexpr int graphicsGlyphHeight = 14;
constexpr int textGlyphHeight = 16;
extern const uint8_t graphicsGlyphs[256][graphicsGlyphHeight];
extern const uint8_t textGlyphs[256][textGlyphHeight];

}  // namespace skyloom
