/*
 * Turns a graphics page into braille masks for a terminal, and reads back the text drawn in the
 * page's top row. fitBraille sets the layout, and scaleToBraille fills one mask per cell of it;
 * asciiForBraille reduces a mask to a plain character. For text, readTopRowText goes column by
 * column through glyphInTopRowCell, which looks the cell's pixels up in a sorted index of glyph
 * shapes.
 */
#include "platform/terminal/braille.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "display/glyphs.h"

namespace skyloom {

namespace {

// The first pixel of the page span that dot `dot` of `dots` covers, out of
// `pixels`; with more dots than pixels a dot still covers one pixel.
int spanStart(int dot, int dots, int pixels) {
    // Rounding down makes neighbouring spans meet without gaps: 10 pixels over 3 dots start at 0,
    // 3 and 6, and the last span ends at 10. The product is taken in 64 bits so that it cannot
    // overflow an int.
    return static_cast<int>(static_cast<int64_t>(dot) * pixels / dots);
}
int spanEnd(int dot, int dots, int pixels) {
    return std::max(spanStart(dot, dots, pixels) + 1, spanStart(dot + 1, dots, pixels));
}

using GlyphRows = std::array<uint8_t, graphicsGlyphHeight>;

// A glyph's shape and its character code. The rows must have the same bit order as those
// topRowCellRows builds, or no lookup would match.
struct GlyphEntry {
    GlyphRows rows;
    int code;
};

// Every glyph with its code, sorted by shape; among equal shapes the
// printable ASCII character comes first, so a lookup finds it.
const std::vector<GlyphEntry>& glyphIndex() {
    // Built on the first call and kept for the rest of the run.
    static const std::vector<GlyphEntry> index = [] {
        std::vector<GlyphEntry> entries;
        auto add = [&](int code) {
            GlyphEntry entry;
            std::copy(std::begin(graphicsGlyphs[code]), std::end(graphicsGlyphs[code]),
                      entry.rows.begin());
            entry.code = code;
            entries.push_back(entry);
        };
        for (int code = 32; code < 127; ++code)
            add(code);
        for (int code = 0; code < 32; ++code)
            add(code);
        for (int code = 127; code < 256; ++code)
            add(code);
        // The sort must be stable: it keeps the order of adding among equal shapes, which is what
        // puts codes 32 to 126 first.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const GlyphEntry& a, const GlyphEntry& b) { return a.rows < b.rows; });
        return entries;
    }();
    return index;
}

// The cell's pixels as glyph rows; false when a pixel is neither the text
// colour nor black.
bool topRowCellRows(const Page& page, int column, GlyphRows& rows) {
    for (int y = 0; y < graphicsGlyphHeight; ++y) {
        const uint8_t* pixels = &page[y][column * glyphWidth];
        unsigned bits = 0;
        for (int x = 0; x < glyphWidth; ++x) {
            if (pixels[x] == glyphColour) {
                // The leftmost pixel is the highest bit: pixels 0 and 2 lit give 0xA0.
                bits |= 0x80u >> x;
            } else if (pixels[x] != 0) {
                return false;
            }
        }
        rows[static_cast<size_t>(y)] = static_cast<uint8_t>(bits);
    }
    return true;
}

}  // namespace

BrailleLayout fitBraille(int terminalColumns, int terminalRows) {
    BrailleLayout layout;
    if (terminalColumns <= 0 || terminalRows <= 0) return layout;
    const int wideMost = terminalColumns * brailleDotsAcross;
    const int highMost = terminalRows * brailleDotsDown;
    int wide = wideMost;
    // The picture is 4:3 in dots, first tried at full width. With 2 by 4 dots a cell, an 80 x 24
    // terminal has 160 x 96 dots; 160 * 3 is more than 96 * 4, so the height decides and the
    // picture is 128 x 96 dots, or 64 x 24 cells, with left at 8 and top at 0.
    int high = wideMost * 3 / 4;
    if (wideMost * 3 > highMost * 4) {  // the height limits the picture
        high = highMost;
        wide = highMost * 4 / 3;
    }
    layout.dotColumns = std::max(wide, 1);
    layout.dotRows = std::max(high, 1);
    // Rounded up, so that a last cell only partly covered by dots still counts.
    layout.cellColumns = (layout.dotColumns + brailleDotsAcross - 1) / brailleDotsAcross;
    layout.cellRows = (layout.dotRows + brailleDotsDown - 1) / brailleDotsDown;
    layout.left = (terminalColumns - layout.cellColumns) / 2;
    layout.top = (terminalRows - layout.cellRows) / 2;
    return layout;
}

// A dot is lit when any pixel in its span is, so a line one pixel wide survives the shrinking.
// Colours are lost: any value but 0 counts as lit.
void scaleToBraille(const PageRows& rows, const BrailleLayout& layout,
                    std::vector<uint8_t>& masks) {
    masks.assign(static_cast<size_t>(layout.cellColumns) * static_cast<size_t>(layout.cellRows), 0);
    if (masks.empty()) return;
    uint8_t lit[pageWidth];
    for (int dotRow = 0; dotRow < layout.dotRows; ++dotRow) {
        // Every pixel row of the dot row folded into one: a column is lit
        // when any of its pixels is.
        std::memset(lit, 0, sizeof lit);
        const int yEnd = spanEnd(dotRow, layout.dotRows, pageHeight);
        for (int y = spanStart(dotRow, layout.dotRows, pageHeight); y < yEnd; ++y) {
            const uint8_t* pixels = rows[y];
            for (int x = 0; x < pageWidth; ++x)
                lit[x] |= pixels[x];
        }
        // With 2 by 4 dots a cell, dot column 5 of dot row 6 falls in cell column 2 of cell row 1,
        // as its dot (1, 2).
        uint8_t* cells = &masks[static_cast<size_t>(dotRow / brailleDotsDown) *
                                static_cast<size_t>(layout.cellColumns)];
        const int rowInCell = dotRow % brailleDotsDown;
        for (int dotColumn = 0; dotColumn < layout.dotColumns; ++dotColumn) {
            const int xEnd = spanEnd(dotColumn, layout.dotColumns, pageWidth);
            for (int x = spanStart(dotColumn, layout.dotColumns, pageWidth); x < xEnd; ++x) {
                if (lit[x] != 0) {
                    cells[dotColumn / brailleDotsAcross] |=
                        brailleDot(dotColumn % brailleDotsAcross, rowInCell);
                    break;
                }
            }
        }
    }
}

// Gathers the page's row pointers, without copying pixels, so that both forms share one scaling
// loop.
void scaleToBraille(const Page& page, const BrailleLayout& layout, std::vector<uint8_t>& masks) {
    PageRows rows;
    for (int y = 0; y < pageHeight; ++y)
        rows[y] = page[y];
    scaleToBraille(rows, layout, masks);
}

// Unlike the glyph lookup, this takes a pixel of any colour but 0, so a cell that matches no glyph
// still gets a mask.
uint8_t brailleOfTopRowCell(const Page& page, int column) {
    uint8_t mask = 0;
    for (int y = 0; y < graphicsGlyphHeight; ++y) {
        const uint8_t* pixels = &page[y][column * glyphWidth];
        const int dotRow = y * brailleDotsDown / graphicsGlyphHeight;
        for (int x = 0; x < glyphWidth; ++x) {
            if (pixels[x] != 0) mask |= brailleDot(x * brailleDotsAcross / glyphWidth, dotRow);
        }
    }
    return mask;
}

// The order of the tests matters: a single lit row comes before a single column, so a lone dot
// gives a dash or an underscore, never a bar.
char asciiForBraille(uint8_t mask) {
    if (mask == 0) return ' ';
    const uint8_t left = brailleDot(0, 0) | brailleDot(0, 1) | brailleDot(0, 2) | brailleDot(0, 3);
    const uint8_t right = brailleDot(1, 0) | brailleDot(1, 1) | brailleDot(1, 2) | brailleDot(1, 3);
    int rowsLit = 0;
    int onlyRow = 0;
    for (int row = 0; row < brailleDotsDown; ++row) {
        if ((mask & (brailleDot(0, row) | brailleDot(1, row))) != 0) {
            ++rowsLit;
            // Holds the last lit row, so it means something only when rowsLit is 1.
            onlyRow = row;
        }
    }
    const bool hasLeft = (mask & left) != 0;
    const bool hasRight = (mask & right) != 0;
    if (rowsLit == 1) return onlyRow == 3 ? '_' : '-';
    if (!hasLeft || !hasRight) return '|';
    const uint8_t upper = brailleDot(0, 0) | brailleDot(0, 1) | brailleDot(1, 0) | brailleDot(1, 1);
    const bool upperLeft = (mask & upper & left) != 0;
    const bool upperRight = (mask & upper & right) != 0;
    const bool lowerLeft = (mask & ~upper & left) != 0;
    const bool lowerRight = (mask & ~upper & right) != 0;
    // A diagonal needs exactly two opposite quarters lit: dots (0, 0) and (1, 3) give a backslash,
    // while a full mask falls through to the plus.
    if (upperLeft && lowerRight && !upperRight && !lowerLeft) return '\\';
    if (upperRight && lowerLeft && !upperLeft && !lowerRight) return '/';
    return '+';
}

int glyphInTopRowCell(const Page& page, int column) {
    GlyphRows rows;
    if (!topRowCellRows(page, column, rows)) return noGlyph;
    const std::vector<GlyphEntry>& index = glyphIndex();
    const auto found = std::lower_bound(
        index.begin(), index.end(), rows,
        [](const GlyphEntry& entry, const GlyphRows& key) { return entry.rows < key; });
    // lower_bound gives the first entry not less than the key, which may be another shape, so
    // equality is checked here.
    if (found == index.end() || found->rows != rows) return noGlyph;
    return found->code;
}

void readTopRowText(const Page& page, TopRowText& text) {
    text.length = 0;
    for (int column = 0; column < textColumns; ++column) {
        const int code = glyphInTopRowCell(page, column);
        text.codes[column] = code;
        if (code == noGlyph) continue;
        // The first space ends the text, and the codes after it are not written.
        if (code == ' ') break;
        // An unknown cell counts towards the length only if a known glyph follows it: A, unknown,
        // B gives 3, but A, unknown, space gives 1.
        text.length = column + 1;
    }
}

}  // namespace skyloom
