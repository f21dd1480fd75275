/*
 * Turns printing, line drawing, page selection and key reading into changes to the shared screen
 * and keyboard state, and passes timing and program exit to the attached host. Text goes through
 * putCharacter, which writes a cell in text mode or paints glyph pixels on the active page in
 * graphics mode, then advances the cursor and scrolls when needed. Host-backed calls need a host
 * attached beforehand.
 */
#include "display/services.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "display/glyphs.h"
#include "display/host.h"
#include "display/line_raster.h"
#include "display/machine.h"

namespace skyloom {

namespace {

constexpr int cellHeight = graphicsGlyphHeight;

// The eight pixels of each glyph row pattern, bit 7 leftmost, in memory order:
// one store paints a row of a cell.
struct GlyphRowPixels {
    uint64_t pixels[256];
};

constexpr GlyphRowPixels makeGlyphRowPixels() {
    GlyphRowPixels table{};
    for (int bits = 0; bits < 256; ++bits) {
        std::array<uint8_t, glyphWidth> bytes{};
        for (int x = 0; x < glyphWidth; ++x) {
            bytes[static_cast<size_t>(x)] = (bits & (0x80 >> x)) ? glyphColour : 0;
        }
        // The cast keeps byte order in memory, so the leftmost pixel lands at the lowest address
        // on any byte order. Pattern 0x80 gives the bytes 15, 0, 0, 0, 0, 0, 0, 0.
        table.pixels[bits] = std::bit_cast<uint64_t>(bytes);
    }
    return table;
}

constexpr GlyphRowPixels glyphRowPixels = makeGlyphRowPixels();

// The whole 8 x 14 cell: glyph pixels in the glyph colour, the rest black.
void paintCell(int row, int column, uint8_t character) {
    static_assert(glyphWidth == sizeof(uint64_t));
    Page& page = screen.pages[screen.activePage];
    const uint8_t* glyph = graphicsGlyphs[character];
    for (int y = 0; y < cellHeight; ++y) {
        // Row and column count from 0. Row 24, column 79 starts at pixel (632, 336) and ends at
        // (639, 349), the page's last corner.
        std::memcpy(&page[row * cellHeight + y][column * glyphWidth],
                    &glyphRowPixels.pixels[glyph[y]], sizeof(uint64_t));
    }
}

// Both bounds are 0-based and inclusive, unlike the 1-based cursor.
void blankTextRows(int firstRow, int lastRow) {
    for (int row = firstRow; row <= lastRow; ++row) {
        for (auto& cell : screen.text[row])
            cell = {' ', defaultAttribute};
    }
}

// Moves rows 2 to 24 of the window up one row and blanks row 24; row 25 stays.
void scrollTextWindow() {
    if (screen.mode == ScreenMode::text) {
        std::memmove(&screen.text[0], &screen.text[1],
                     sizeof screen.text[0] * (textWindowRows - 1));
        blankTextRows(textWindowRows - 1, textWindowRows - 1);
        return;
    }
    Page& page = screen.pages[screen.activePage];
    // Source and target overlap, hence memmove. Pixel rows 14 to 335 move to 0 to 321, then 322 to
    // 335 are blanked; only the active page changes.
    std::memmove(&page[0], &page[cellHeight], sizeof page[0] * cellHeight * (textWindowRows - 1));
    std::memset(&page[cellHeight * (textWindowRows - 1)], 0, sizeof page[0] * cellHeight);
}

void newLine() {
    screen.cursorColumn = 1;
    // On row 24 or 25 the cursor keeps its row and the window scrolls instead.
    if (screen.cursorRow < textWindowRows) {
        ++screen.cursorRow;
    } else {
        scrollTextWindow();
    }
}

void putCharacter(uint8_t character) {
    const int row = screen.cursorRow - 1;
    const int column = screen.cursorColumn - 1;
    if (screen.mode == ScreenMode::text) {
        screen.text[row][column] = {character, defaultAttribute};
    } else {
        paintCell(row, column, character);
    }
    // The wrap happens as soon as column 80 is filled, so a character there on row 24 scrolls at
    // once.
    if (screen.cursorColumn < textColumns) {
        ++screen.cursorColumn;
    } else {
        newLine();
    }
}

// Callers check that count is not 0 first; otherwise the unsigned count would wrap to 255.
KeyString takeKey() {
    KeyString key = keyboard.keys[keyboard.first];
    keyboard.first = static_cast<uint8_t>((keyboard.first + 1) % keyQueueCapacity);
    --keyboard.count;
    return key;
}

bool isPage(int16_t page) {
    return page == 0 || page == 1;
}

}  // namespace

void setScreenPages(int16_t activePage, int16_t visiblePage) {
    Host& host = attachedHost();
    host.frameBegins();
    if (!isPage(activePage) || !isPage(visiblePage) || !host.offersGraphics()) {
        host.failProgram("Illegal function call");
    }
    // Pages are blanked only when coming from text mode. Later calls just switch pages and keep
    // their pixels, which erasing by redrawing old lines in black depends on.
    if (screen.mode == ScreenMode::text) {
        screen.mode = ScreenMode::graphics;
        std::memset(screen.pages, 0, sizeof screen.pages);
    }
    screen.activePage = activePage;
    screen.visiblePage = visiblePage;
}

void drawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    // The mask keeps the colour within the 16 palette entries: 14 stays 14, 16 becomes 0.
    rasterLine(screen.pages[screen.activePage], x1, y1, x2, y2, static_cast<uint8_t>(colour & 15));
}

void clearScreen() {
    blankTextRows(0, textWindowRows - 1);
    screen.cursorRow = 1;
    screen.cursorColumn = 1;
}

void locateText(int16_t row, int16_t column) {
    // Out-of-range positions are clamped, so putCharacter's indices stay inside the screen; row 30
    // becomes 25.
    screen.cursorRow = row < 1 ? 1 : (row > textRows ? textRows : row);
    screen.cursorColumn = column < 1 ? 1 : (column > textColumns ? textColumns : column);
}

void printText(std::string_view text) {
    for (char c : text)
        putCharacter(static_cast<uint8_t>(c));
}

void printLine(std::string_view text) {
    printText(text);
    // Comes on top of any wrap: 80 characters from column 1 of row 5 already reach row 6, and this
    // moves to row 7.
    newLine();
}

KeyString readKeyNow() {
    if (keyboard.count == 0) return {};
    return takeKey();
}

KeyString waitKeyChar() {
    // The queue is checked again after each wait, so a host may return from awaitKey without
    // having queued a key.
    while (keyboard.count == 0)
        attachedHost().awaitKey();
    // A key without a character code comes back as the byte 0; its scan code
    // goes with it.
    return characterKey(takeKey().byte(0));
}

int16_t tickByte() {
    // Stays in 0 to 255 and starts over at 0 after 255.
    return static_cast<int16_t>(attachedHost().tickCount() & 0xFF);
}

void waitRetrace() {
    attachedHost().awaitRetrace();
}

void endFrame() {
    attachedHost().frameEnded();
}

void enterTextMode() {
    screen.mode = ScreenMode::text;
    // Covers row 25 too, which clearScreen leaves alone. Page pixels remain until setScreenPages
    // next leaves text mode.
    blankTextRows(0, textRows - 1);
    screen.cursorRow = 1;
    screen.cursorColumn = 1;
    screen.activePage = 0;
    screen.visiblePage = 0;
}

void returnToSystem(int16_t status) {
    attachedHost().endProgram(status);
    std::abort();  // a host's endProgram does not come back
}

}  // namespace skyloom
