#include "platform/terminal/terminal_view.h"

#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "platform/input/code_page_437.h"
#include "platform/terminal/terminal_rescue.h"

namespace skyloom {

namespace {

enum Style : uint8_t { greyText, yellowDots, whiteText, styleCount };
short pairOfStyle[styleCount] = {};
attr_t attributesOfStyle[styleCount] = {};

// A character no cell ever shows, so that a cell holding it is sent anew.
constexpr char32_t unknownCharacter = 0xFFFFFFFF;

SCREEN* session = nullptr;

// Light grey text, the yellow of the lines and the bright white of the text
// in the graphics mode, all on black; bold stands in for the bright colours
// on terminals with only eight.
void setUpColours() {
    std::fill(std::begin(pairOfStyle), std::end(pairOfStyle), short{0});
    std::fill(std::begin(attributesOfStyle), std::end(attributesOfStyle), A_NORMAL);
    attributesOfStyle[yellowDots] = A_BOLD;
    attributesOfStyle[whiteText] = A_BOLD;
    if (!has_colors() || start_color() != OK) return;
    const bool bright = COLORS >= 16;
    init_pair(1, COLOR_WHITE, COLOR_BLACK);
    init_pair(2, bright ? short{11} : short{COLOR_YELLOW}, COLOR_BLACK);
    init_pair(3, bright ? short{15} : short{COLOR_WHITE}, COLOR_BLACK);
    for (int style = 0; style < styleCount; ++style) {
        pairOfStyle[style] = static_cast<short>(style + 1);
        if (bright) attributesOfStyle[style] = A_NORMAL;
    }
}

cchar_t cellCharacter(char32_t character, uint8_t style) {
    const wchar_t text[2] = {static_cast<wchar_t>(character), L'\0'};
    cchar_t cell;
    setcchar(&cell, text, attributesOfStyle[style], pairOfStyle[style], nullptr);
    return cell;
}

}  // namespace

bool TerminalView::open(Redraw redraw, std::string& whyNot) {
    const char* type = std::getenv("TERM");
    if (type == nullptr || *type == '\0') {
        whyNot = "TERM is not set";
        return false;
    }
    braille_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    noteShellModes();
    session = newterm(nullptr, stdout, stdin);
    if (session == nullptr) {
        whyNot = "the terminal type '" + std::string(type) + "' is unknown";
        return false;
    }
    const char* place = tigetstr("cup");
    if (place == nullptr || place == reinterpret_cast<const char*>(-1)) {
        endwin();
        delscreen(session);
        session = nullptr;
        whyNot = "the terminal type '" + std::string(type) + "' cannot place its cursor";
        return false;
    }
    open_ = true;
    redraw_ = redraw;
    writeFailed_ = false;
    typeahead(-1);  // every frame goes out whole, even while keys arrive
    curs_set(0);
    leaveok(stdscr, TRUE);
    setUpColours();
    const cchar_t blank = cellCharacter(U' ', greyText);
    wbkgrndset(stdscr, &blank);
    werase(stdscr);
    rows_ = 0;
    columns_ = 0;
    armTerminalRescue();
    return true;
}

void TerminalView::close() {
    if (!open_) return;
    open_ = false;
    disarmTerminalRescue();
    endwin();
    delscreen(session);
    session = nullptr;
}

void TerminalView::fitTerminal() {
    // The size the terminal has now, which the library learns only when it
    // next sends something.
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
        is_term_resized(size.ws_row, size.ws_col)) {
        resize_term(size.ws_row, size.ws_col);
    }
    int rows = 0;
    int columns = 0;
    getmaxyx(stdscr, rows, columns);
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    if (rows == rows_ && columns == columns_) return;
    rows_ = rows;
    columns_ = columns;
    const size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    shown_.assign(cells, Cell{unknownCharacter, greyText});
    next_.assign(cells, Cell{U' ', greyText});
    // What the terminal shows after a resize is its own business: paint it all.
    clearok(curscr, TRUE);
}

void TerminalView::blankNext() {
    std::fill(next_.begin(), next_.end(), Cell{U' ', greyText});
}

void TerminalView::put(int row, int column, char32_t character, uint8_t style) {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
    next_[static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(column)] =
        Cell{character, style};
}

void TerminalView::flush() {
    const bool everyCell = redraw_ != Redraw::changedCells;
    size_t index = 0;
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column, ++index) {
            if (!everyCell && next_[index] == shown_[index]) continue;
            const cchar_t cell = cellCharacter(next_[index].character, next_[index].style);
            // The bottom-right cell is written although the cursor cannot
            // move on from it, so the call reports an error there.
            mvwadd_wch(stdscr, row, column, &cell);
            shown_[index] = next_[index];
        }
    }
    if (redraw_ == Redraw::fullScreen) clearok(curscr, TRUE);
    wnoutrefresh(stdscr);
    // The library says nothing of a failed write, but leaves its reason.
    errno = 0;
    doupdate();
    if (errno == EIO || errno == ENXIO || errno == EPIPE || errno == EBADF) writeFailed_ = true;
}

namespace {

// A character of the PC's text as the terminal can show it.
char32_t shownCharacter(uint8_t code, bool unicode) {
    if (!unicode) return code >= 32 && code < 127 ? code : (code == 0 ? U' ' : U'?');
    // The no-break space is a blank like any other here.
    const char32_t character = code == 255 ? U' ' : unicodeOfCodePage437(code);
    return wcwidth(static_cast<wchar_t>(character)) == 1 ? character : U'?';
}

}  // namespace

void TerminalView::showTextScreen() {
    fitTerminal();
    blankNext();
    // A terminal with fewer rows shows the last ones written, as if the text
    // had scrolled there, so that the start prompt is always in sight.
    char buffer[textColumns];
    int usedRows = 0;
    for (int row = 0; row < textRows; ++row) {
        if (!textRowContents(row, buffer).empty()) usedRows = row + 1;
    }
    const int first = std::max(0, usedRows - rows_);
    const int rows = std::min(rows_, textRows - first);
    const int columns = std::min(columns_, textColumns);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            put(row, column, shownCharacter(screen.text[first + row][column].character, braille_),
                greyText);
        }
    }
    flush();
}

void TerminalView::showPage(const Page& page) {
    fitTerminal();
    const BrailleLayout layout = fitBraille(columns_, rows_);
    TopRowText text;
    readTopRowText(page, text);

    // The characters of the top row are shown as text, so their pixels stay
    // out of the braille; a cell that a line crossed stays in.
    PageRows rows;
    for (int y = 0; y < pageHeight; ++y)
        rows[y] = page[y];
    if (text.length > 0) {
        for (int y = 0; y < graphicsGlyphHeight; ++y) {
            std::memcpy(topRows_[y], page[y], pageWidth);
            for (int column = 0; column < text.length; ++column) {
                if (text.codes[column] != noGlyph) {
                    std::memset(&topRows_[y][column * glyphWidth], 0, glyphWidth);
                }
            }
            rows[y] = topRows_[y];
        }
    }
    scaleToBraille(rows, layout, masks_);

    auto dots = [&](uint8_t mask) {
        return braille_ ? brailleBlank + mask : static_cast<char32_t>(asciiForBraille(mask));
    };
    blankNext();
    size_t index = 0;
    for (int row = 0; row < layout.cellRows; ++row) {
        for (int column = 0; column < layout.cellColumns; ++column, ++index) {
            if (masks_[index] != 0) {
                put(layout.top + row, layout.left + column, dots(masks_[index]), yellowDots);
            }
        }
    }
    const int textLength = std::min(text.length, layout.cellColumns);
    for (int column = 0; column < textLength; ++column) {
        const int code = text.codes[column];
        if (code == noGlyph) {
            const uint8_t mask = brailleOfTopRowCell(page, column);
            put(layout.top, layout.left + column, mask != 0 ? dots(mask) : U' ', yellowDots);
        } else {
            put(layout.top, layout.left + column,
                shownCharacter(static_cast<uint8_t>(code), braille_), whiteText);
        }
    }
    flush();
}

}  // namespace skyloom
