#pragma once
// A graphics page as Unicode braille for text terminals: 2 x 4 dots a
// character cell, the picture scaled to the largest 4:3 size that fits the
// terminal (a dot taken as square) and centred in it. A dot is lit when any
// pixel of the page area it covers is lit, so thin lines never vanish.
// Also reads back the text printed into the page's top row by matching the
// 8 x 14 glyphs, so that a terminal can show it as real characters.
// Pure functions of the page: no terminal library here.
#include <cstdint>
#include <vector>

#include "display/machine.h"

namespace skyloom {

constexpr int brailleDotsAcross = 2;
constexpr int brailleDotsDown = 4;
constexpr char32_t brailleBlank = 0x2800;  // U+2800 plus the dot mask

struct BrailleLayout {
    int dotColumns = 0;  // the picture's size in dots
    int dotRows = 0;
    int cellColumns = 0;  // ... and in terminal cells
    int cellRows = 0;
    int left = 0;  // the terminal column and row (0-based) of its top-left cell
    int top = 0;
};

// The largest 4:3 picture that fits a terminal of this size, centred in it.
BrailleLayout fitBraille(int terminalColumns, int terminalRows);

// The rows of a page, so that a caller can stand in some rows of its own.
using PageRows = const uint8_t* [pageHeight];

// The dot masks of the picture, cellRows x cellColumns, row after row, each
// in the bit order of the Unicode braille block (dots 1 2 3 down the left
// column are bits 0 1 2, dots 4 5 6 down the right one bits 3 4 5, and the
// bottom dots 7 and 8 bits 6 and 7). A pixel is lit when its colour is not 0.
void scaleToBraille(const PageRows& rows, const BrailleLayout& layout, std::vector<uint8_t>& masks);
void scaleToBraille(const Page& page, const BrailleLayout& layout, std::vector<uint8_t>& masks);

// The bit of the dot at (column 0..1, row 0..3) of a cell.
constexpr uint8_t brailleDot(int column, int row) {
    return static_cast<uint8_t>(1u << (row < 3 ? column * 3 + row : 6 + column));
}

// One 8 x 14 text cell of the top row (column 0..79) as a single braille cell.
uint8_t brailleOfTopRowCell(const Page& page, int column);

// An ASCII character that looks roughly like a braille cell, for terminals
// that cannot show braille.
char asciiForBraille(uint8_t mask);

// The text at the start of the page's top row. A cell holds a character when
// its pixels are exactly that character's glyph in the text colour on black.
// The text runs from column 1 up to its last character before the first
// blank cell; a cell on the way that holds no glyph exactly (a line crossed
// it) is noGlyph.
constexpr int noGlyph = -1;
struct TopRowText {
    int length = 0;
    int codes[textColumns] = {};  // character codes, or noGlyph
};
void readTopRowText(const Page& page, TopRowText& text);

// The character whose glyph fills the top-row cell at this column exactly, or
// noGlyph. Among characters that share a glyph, printable ASCII comes first.
int glyphInTopRowCell(const Page& page, int column);

}  // namespace skyloom
