#pragma once
// The bytes that turn what a terminal shows into what it is to show, cell by
// cell, and as few as the terminal allows: only the cells that differ, the
// cursor moved the shortest way (or the cells between rewritten where that
// is shorter), runs of blanks erased, and an attribute sent only when it
// changes. Every cell has the terminal's default background, so blanks need
// no attribute at all and erasing gives blanks. Pure: the terminal's own
// strings come from its terminfo entry through the caller.
#include <cstdint>
#include <string>
#include <vector>

namespace skyloom {

// What the terminal shows in one cell; every character is one column wide.
struct TerminalCell {
    char32_t character;
    uint8_t style;
    bool operator==(const TerminalCell&) const = default;
};

// The styles: the PC's light grey text, the yellow of the lines and the
// bright white of the text in the graphics mode.
enum TerminalStyle : uint8_t { greyText, yellowDots, whiteText, terminalStyleCount };

constexpr TerminalCell blankCell{U' ', greyText};
// A character no cell ever shows, so that a cell holding it is sent anew.
constexpr TerminalCell unknownCell{0xFFFFFFFF, greyText};

// How a terminal does what the painter asks of it.
struct PaintStrings {
    // The terminal moves and erases as xterm does (CSI row ; column H,
    // CSI n C, CSI n X, CSI K); otherwise format gives the terminal's own.
    bool ansi = true;
    enum class Parameterized { cursorAddress, cursorRight, eraseChars };
    std::string (*format)(Parameterized what, int first, int second) = nullptr;
    std::string eraseLine = "\x1b[K";  // empty when the terminal has none
    bool hasEraseChars = true;
    bool hasCursorRight = true;
    // style[from][to]: what sets style `to` after `from`; from ==
    // terminalStyleCount is an unknown state (after the start or a stop).
    std::string style[terminalStyleCount + 1][terminalStyleCount];
    // The bottom-right cell is left alone: writing it would scroll a
    // terminal that wraps at once (am without xenl).
    bool skipBottomRight = false;
    bool utf8 = true;  // characters past ASCII as UTF-8; else only ASCII is shown
};

// xterm's strings for 16 colours, bold standing in for nothing.
PaintStrings xtermPaintStrings();

class TerminalPainter {
  public:
    explicit TerminalPainter(const PaintStrings& strings) : strings_(strings) {}

    // The cursor's place and the attributes are no longer known.
    void forget() {
        cursorRow_ = -1;
        cursorColumn_ = -1;
        style_ = terminalStyleCount;
    }
    // The screen was cleared: the cursor is home.
    void cleared() {
        cursorRow_ = 0;
        cursorColumn_ = 0;
    }

    // Appends to out what turns `shown` into `next` (both rows x columns,
    // row after row) and makes `shown` the same as `next`.
    void paint(const std::vector<TerminalCell>& next, std::vector<TerminalCell>& shown, int rows,
               int columns, std::string& out) {
        for (int row = 0; row < rows; ++row)
            paintRow(next, shown, row, rows, columns, out);
    }
    // The same for one row.
    void paintRow(const std::vector<TerminalCell>& next, std::vector<TerminalCell>& shown, int row,
                  int rows, int columns, std::string& out);

  private:
    size_t cellBytes(const TerminalCell& cell) const;
    void writeCell(const TerminalCell& cell, int columns, std::string& out);
    void moveTo(int row, int column, const std::vector<TerminalCell>& next, size_t rowStart,
                std::string& out);
    std::string parameterized(PaintStrings::Parameterized what, int first, int second) const;

    const PaintStrings& strings_;
    int cursorRow_ = -1;  // -1: unknown
    int cursorColumn_ = -1;
    uint8_t style_ = terminalStyleCount;
};

}  // namespace skyloom
