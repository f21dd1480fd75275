/*
 * Loads the description TERM names, reads single capabilities from it, and turns them into the
 * PaintStrings the painter works with. Absent or cancelled strings become empty ones, so callers
 * test for emptiness alone. The queries go to the library's current description, so loadTerminfo
 * has to succeed before them and unloadTerminfo comes last.
 */
#include "platform/terminal/terminal_terminfo.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <cstring>

namespace skyloom {

namespace {

std::string withoutPadding(const char* value) {
    std::string text;
    // tigetstr returns null for an absent capability and -1 for a name that is not a string
    // capability; both give an empty string.
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return text;
    for (const char* c = value; *c != '\0'; ++c) {
        if (c[0] == '$' && c[1] == '<') {
            const char* close = std::strchr(c, '>');
            if (close != nullptr) {
                // The loop's own step then passes the closing bracket, so "x$<50>y" becomes "xy".
                // Without a closing bracket the text is kept as it is.
                c = close;
                continue;
            }
        }
        text.push_back(*c);
    }
    return text;
}

// Serves as PaintStrings::format, for terminals whose sequences differ from xterm's. Rows and
// columns are passed on counted from 0, as cup expects them.
std::string formatted(PaintStrings::Parameterized what, int first, int second) {
    switch (what) {
        case PaintStrings::Parameterized::cursorAddress:
            return terminfoString("cup", first, second);
        case PaintStrings::Parameterized::cursorRight:
            return terminfoString("cuf", first);
        case PaintStrings::Parameterized::eraseChars:
            break;
    }
    return terminfoString("ech", first);
}

// The description loaded here; the terminal library's screen, where a peer
// starts one, loads its own beside it.
TERMINAL* loaded = nullptr;

}  // namespace

bool loadTerminfo(int fd, std::string& whyNot, bool& typeUnknown) {
    typeUnknown = false;
    const char* type = std::getenv("TERM");
    if (type == nullptr || *type == '\0') {
        whyNot = "TERM is not set; try TERM=xterm-256color";
        return false;
    }
    int error = 0;
    // Given a place for the error, setupterm returns a failure instead of ending the program.
    if (setupterm(nullptr, fd, &error) != OK) {
        // Common over ssh: the terminal's own entry exists only on the
        // machine the terminal runs on.
        whyNot = "the terminal type '" + std::string(type) +
                 "' is unknown here (no terminfo entry); try TERM=xterm-256color, or install "
                 "its terminfo entry";
        typeUnknown = true;
        return false;
    }
    // Kept because cur_term may point to another description by the time this one is released.
    loaded = cur_term;
    return true;
}

void unloadTerminfo() {
    if (loaded == nullptr) return;
    // Makes this description current again before deleting it, in case a peer's screen has
    // replaced it.
    set_curterm(loaded);
    del_curterm(loaded);
    loaded = nullptr;
}

std::string terminfoString(const char* name) {
    return withoutPadding(tigetstr(name));
}

std::string terminfoString(const char* name, int first, int second) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    // The result of tiparm lies in the library's own buffer, so it is copied into a string before
    // another call can overwrite it.
    return withoutPadding(tiparm(value, first, second));
}

bool terminfoFlag(const char* name) {
    // tigetflag gives -1 for a name that is not a boolean capability, which must not count as
    // true.
    return tigetflag(name) > 0;
}

int terminfoNumber(const char* name) {
    const int value = tigetnum(name);
    return value >= 0 ? value : -1;
}

PaintStrings terminfoPaintStrings(bool utf8) {
    PaintStrings strings;
    strings.utf8 = utf8;
    // Tries the entry with sample numbers: row 4, column 9 must give CSI 5;10H and a move of 12
    // must give CSI 12C before the painter may build these sequences itself.
    strings.ansi =
        terminfoString("cup", 4, 9) == "\x1b[5;10H" && terminfoString("cuf", 12) == "\x1b[12C";
    strings.format = formatted;
    strings.hasCursorRight = !terminfoString("cuf", 2).empty();
    // In ansi mode the painter formats the erase itself, so the entry has to match xterm's
    // exactly; otherwise any erase the entry offers will do.
    strings.hasEraseChars =
        strings.ansi ? terminfoString("ech", 12) == "\x1b[12X" : !terminfoString("ech", 2).empty();
    strings.eraseLine = terminfoString("el");
    strings.skipBottomRight = terminfoFlag("am") && !terminfoFlag("xenl");

    // Light grey, and the bright yellow and white, or their dark colours in
    // bold on a terminal with eight; bold alone without colours. The
    // background is never set: every cell has the terminal's own.
    const int colours = terminfoNumber("colors");
    const std::string setForeground = terminfoString("setaf").empty() ? "setf" : "setaf";
    const bool bright = colours >= 16;
    // An absent colour count is -1, which fails this test and leaves bold as the only distinction.
    const bool coloured = colours >= 8 && !terminfoString(setForeground.c_str()).empty();
    const int colourOf[terminalStyleCount] = {7, bright ? 11 : 3, bright ? 15 : 7};
    bool bold[terminalStyleCount] = {false, !bright, !bright};
    const std::string reset = terminfoString("sgr0");
    const std::string boldOn = terminfoString("bold");
    if (boldOn.empty()) bold[yellowDots] = bold[whiteText] = false;
    // setf counts its colours in another order than setaf: yellow is 6.
    auto colour = [&](int style) {
        if (!coloured) return std::string();
        int value = colourOf[style];
        if (setForeground == "setf") {
            constexpr int setfOfSetaf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
            // Translates the low three bits and keeps the bright bit: 11 is 3 plus 8, 3 maps to 6,
            // and the result is 14.
            value = setfOfSetaf[value & 7] | (value & 8);
        }
        return terminfoString(setForeground.c_str(), value);
    };
    for (int to = 0; to < terminalStyleCount; ++to) {
        const std::string full = reset + colour(to) + (bold[to] ? boldOn : "");
        // From an unknown state everything is reset and set again.
        strings.style[terminalStyleCount][to] = full;
        for (int from = 0; from < terminalStyleCount; ++from) {
            if (from == to) continue;
            // Bold is taken off here only by the full reset, which drops the colour too, so the
            // whole string is needed.
            if (bold[from] && !bold[to]) {
                strings.style[from][to] = full;
            } else {
                // Sends just what differs: with eight colours, grey to white is the same colour 7
                // and needs only bold, while yellow to white needs only the colour.
                strings.style[from][to] = (colourOf[from] != colourOf[to] ? colour(to) : "") +
                                          (bold[to] && !bold[from] ? boldOn : "");
            }
        }
    }
    return strings;
}

}  // namespace skyloom
