#include "platform/terminal/terminal_view.h"

#include <curses.h>
#include <langinfo.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "platform/common/code_page_437.h"
#include "platform/terminal/terminal_keys.h"

namespace skyloom {

namespace {

// Esc alone acts after this long; a longer wait would make Esc feel slow,
// and terminals send the rest of a key's sequence well within it.
constexpr int escapeDelayMs = 25;
constexpr uint32_t escapeCode = 27;

enum Style : uint8_t { greyText, yellowDots, whiteText, styleCount };
short pairOfStyle[styleCount] = {};
attr_t attributesOfStyle[styleCount] = {};

// A character no cell ever shows, so that a cell holding it is sent anew.
constexpr char32_t unknownCharacter = 0xFFFFFFFF;

SCREEN* session = nullptr;

// If the program crashes while the terminal is taken over, the handler puts
// back the terminal modes and sends what endwin would (the normal screen,
// the cursor, the normal keypad), with async-signal-safe calls only, before
// the signal goes on to its previous handler.
struct CrashRestore {
    termios shellModes;
    bool haveModes;
    char sequence[512];
    size_t length;
};
CrashRestore crashRestore;
constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previousCrashActions[std::size(crashSignals)];

void onCrash(int signal) {
    if (crashRestore.haveModes) tcsetattr(STDOUT_FILENO, TCSANOW, &crashRestore.shellModes);
    if (crashRestore.length > 0) {
        const ssize_t written = write(STDOUT_FILENO, crashRestore.sequence, crashRestore.length);
        static_cast<void>(written);
    }
    for (size_t i = 0; i < std::size(crashSignals); ++i) {
        if (crashSignals[i] == signal) sigaction(signal, &previousCrashActions[i], nullptr);
    }
    raise(signal);
}

// Appends a terminfo string without its padding ($<...>), which only the
// library's own output routine understands.
void appendCapability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
    for (const char* c = value; *c != '\0'; ++c) {
        if (c[0] == '$' && c[1] == '<') {
            const char* close = std::strchr(c, '>');
            if (close != nullptr) {
                c = close;
                continue;
            }
        }
        if (crashRestore.length + 1 >= sizeof crashRestore.sequence) return;
        crashRestore.sequence[crashRestore.length++] = *c;
    }
}

void armCrashRestore() {
    crashRestore.length = 0;
    for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"})
        appendCapability(name);
    struct sigaction action {};
    action.sa_handler = onCrash;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(crashSignals); ++i) {
        sigaction(crashSignals[i], &action, &previousCrashActions[i]);
    }
}

void disarmCrashRestore() {
    for (size_t i = 0; i < std::size(crashSignals); ++i) {
        sigaction(crashSignals[i], &previousCrashActions[i], nullptr);
    }
}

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
    crashRestore.haveModes = tcgetattr(STDOUT_FILENO, &crashRestore.shellModes) == 0;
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
    cbreak();  // Ctrl+C still interrupts, and the host quits on that signal
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    set_escdelay(escapeDelayMs);
    typeahead(-1);  // every frame goes out whole, even while keys arrive
    curs_set(0);
    leaveok(stdscr, TRUE);
    defineKeypadKeys();
    setUpColours();
    const cchar_t blank = cellCharacter(U' ', greyText);
    wbkgrndset(stdscr, &blank);
    werase(stdscr);
    rows_ = 0;
    columns_ = 0;
    havePending_ = false;
    armCrashRestore();
    return true;
}

void TerminalView::close() {
    if (!open_) return;
    open_ = false;
    disarmCrashRestore();
    endwin();
    delscreen(session);
    session = nullptr;
}

void TerminalView::fitTerminal() {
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
    doupdate();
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

TerminalView::Input TerminalView::readOne(int timeoutMs, KeyString& key) {
    int status = ERR;
    wint_t code = 0;
    if (havePending_) {
        havePending_ = false;
        status = pendingStatus_;
        code = static_cast<wint_t>(pendingCode_);
    } else {
        wtimeout(stdscr, timeoutMs);
        status = wget_wch(stdscr, &code);
    }
    if (status == ERR) return Input::none;
    if (status == KEY_CODE_YES) {
        if (code == KEY_RESIZE) return Input::resized;
        key = keyOfTerminalCode(static_cast<int>(code));
        return key.length != 0 ? Input::key : Input::other;
    }
    if (code == escapeCode) {
        // Esc with a character straight behind it is how terminals send Alt
        // with that character.
        wtimeout(stdscr, 0);
        wint_t next = 0;
        const int nextStatus = wget_wch(stdscr, &next);
        if (nextStatus == OK) {
            key = keyOfAltCharacter(static_cast<char32_t>(next));
            if (key.length != 0) return Input::key;
        }
        if (nextStatus != ERR) {
            havePending_ = true;
            pendingStatus_ = nextStatus;
            pendingCode_ = static_cast<uint32_t>(next);
        }
    }
    key = keyOfTypedCharacter(static_cast<char32_t>(code));
    return key.length != 0 ? Input::key : Input::other;
}

TerminalView::Input TerminalView::read(int timeoutMs, KeyString& key) {
    key = {};
    return readOne(timeoutMs, key);
}

}  // namespace skyloom
