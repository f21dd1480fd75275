/*
 * Compares the wanted cells with the shown ones row by row, left to right, and appends the
 * sequences that bring them into line to a string; nothing here writes to a descriptor. paintRow
 * chooses between erasing and writing, has moveTo bring the cursor there, and records the result
 * in shown. The cursor's place and the style in force carry over from call to call, so the bytes
 * have to reach the terminal in order, and forget must be called once anything else may have
 * changed either.
 */
#include "platform/terminal/terminal_paint.h"

#include <cstdio>

namespace skyloom {

namespace {

// Runs of blanks shorter than this are written as spaces: erasing them and
// moving on costs as much.
constexpr int eraseAtLeast = 6;

bool isBlank(const TerminalCell& cell) {
    return cell.character == U' ';
}

// Expects a valid code point and cuts it into six-bit groups behind a lead byte that tells the
// length: U+2801 becomes E2 A0 81.
void appendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Counts decimal digits of a non-negative number, 0 giving 1 and 120 giving 3, so that moveTo can
// price a move without formatting it.
size_t digits(int value) {
    size_t count = 1;
    for (; value >= 10; value /= 10)
        ++count;
    return count;
}

}  // namespace

PaintStrings xtermPaintStrings() {
    PaintStrings strings;
    const char* colours[terminalStyleCount] = {"\x1b[37m", "\x1b[93m", "\x1b[97m"};
    // The extra row, for an unknown state, resets before it sets the colour. Between known styles
    // the colour alone is enough, since these strings set no other attribute.
    for (int from = 0; from <= terminalStyleCount; ++from) {
        for (int to = 0; to < terminalStyleCount; ++to) {
            strings.style[from][to] = from == to ? "" : colours[to];
            if (from == terminalStyleCount)
                strings.style[from][to] = std::string("\x1b[m") + colours[to];
        }
    }
    return strings;
}

std::string TerminalPainter::parameterized(PaintStrings::Parameterized what, int first,
                                           int second) const {
    // The terminal's own formatter is used only when ansi is off and one is given; in any other
    // case the sequences below are built.
    if (!strings_.ansi && strings_.format != nullptr) return strings_.format(what, first, second);
    char text[32];
    switch (what) {
        case PaintStrings::Parameterized::cursorAddress:
            // The painter counts from 0 and the sequence from 1: row 4, column 9 gives CSI 5;10H.
            std::snprintf(text, sizeof text, "\x1b[%d;%dH", first + 1, second + 1);
            break;
        case PaintStrings::Parameterized::cursorRight:
            std::snprintf(text, sizeof text, first == 1 ? "\x1b[C" : "\x1b[%dC", first);
            break;
        case PaintStrings::Parameterized::eraseChars:
            std::snprintf(text, sizeof text, "\x1b[%dX", first);
            break;
    }
    return text;
}

// Has to agree with what writeCell sends for the character, because moveTo weighs a rewrite by it.
// Without UTF-8 a character past ASCII goes out as a question mark, hence one byte.
size_t TerminalPainter::cellBytes(const TerminalCell& cell) const {
    const char32_t c = cell.character;
    if (c < 0x80 || !strings_.utf8) return 1;
    return c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

void TerminalPainter::writeCell(const TerminalCell& cell, int columns, std::string& out) {
    // A blank leaves style_ alone, so a change of style waits for the next visible character. When
    // style_ is terminalStyleCount, the lookup takes the row that starts from an unknown state.
    if (!isBlank(cell) && cell.style != style_) {
        out += strings_.style[style_][cell.style];
        style_ = cell.style;
    }
    if (strings_.utf8) {
        appendUtf8(cell.character, out);
    } else {
        out.push_back(cell.character < 0x80 ? static_cast<char>(cell.character) : '?');
    }
    // At the last column the cursor waits to wrap: its place is the
    // terminal's business until it is moved. The attributes stay as they
    // are, wrap or no wrap.
    if (++cursorColumn_ >= columns) {
        cursorRow_ = -1;
        cursorColumn_ = -1;
    }
}

void TerminalPainter::moveTo(int row, int column, const std::vector<TerminalCell>& next,
                             size_t rowStart, std::string& out) {
    // Nothing is sent when the cursor is already there, as it is after writing the cell to the
    // left.
    if (cursorRow_ == row && cursorColumn_ == column) return;
    if (cursorRow_ == row && cursorColumn_ >= 0 && cursorColumn_ < column &&
        strings_.hasCursorRight) {
        // The cells between are what the terminal shows already: writing
        // them again may be shorter than moving over them.
        const int gap = column - cursorColumn_;
        // The length of the relative move: 3 bytes for one column, and for a gap of 12 it is 3 + 2
        // = 5, as in CSI 12C.
        const size_t move =
            strings_.ansi ? (gap == 1 ? 3 : 3 + digits(gap))
                          : parameterized(PaintStrings::Parameterized::cursorRight, gap, 0).size();
        size_t rewrite = 0;
        for (int c = cursorColumn_; c < column && rewrite <= move; ++c) {
            const TerminalCell& cell = next[rowStart + static_cast<size_t>(c)];
            // A visible cell in another style would need attribute bytes too, so the rewrite is
            // priced just above the move and loses.
            if (!isBlank(cell) && cell.style != style_) {
                rewrite = move + 1;
                break;
            }
            rewrite += cellBytes(cell);
        }
        if (rewrite <= move) {
            // On a tie the cells are rewritten. The huge column count keeps writeCell from
            // treating any of them as the last column, and the cursor ends exactly at the wanted
            // one.
            for (int c = cursorColumn_; c < column; ++c)
                writeCell(next[rowStart + static_cast<size_t>(c)], 1 << 30, out);
            return;
        }
        out += parameterized(PaintStrings::Parameterized::cursorRight, gap, 0);
        cursorColumn_ = column;
        return;
    }
    // Reached when the cursor is unknown, in another row or to the right of the target, or when
    // the terminal has no relative move.
    out += parameterized(PaintStrings::Parameterized::cursorAddress, row, column);
    cursorRow_ = row;
    cursorColumn_ = column;
}

void TerminalPainter::paintRow(const std::vector<TerminalCell>& next,
                               std::vector<TerminalCell>& shown, int row, int rows, int columns,
                               std::string& out) {
    {
        const size_t rowStart = static_cast<size_t>(row) * static_cast<size_t>(columns);
        // Leaving out the last column also keeps the blank run below from reaching the row's end,
        // so that row is never cleared with eraseLine.
        const int last = strings_.skipBottomRight && row == rows - 1 ? columns - 1 : columns;
        int column = 0;
        while (column < last) {
            const size_t at = rowStart + static_cast<size_t>(column);
            if (next[at] == shown[at]) {
                ++column;
                continue;
            }
            if (isBlank(next[at])) {
                // The blank run that starts here, and how many of its cells
                // differ up to the last that does.
                int end = column;
                int differing = 0;
                int lastDiffering = column;
                // The run goes on over blanks that are already shown, so one erase can cover
                // several separate changes.
                for (int c = column; c < last && isBlank(next[rowStart + static_cast<size_t>(c)]);
                     ++c) {
                    end = c + 1;
                    if (shown[rowStart + static_cast<size_t>(c)] !=
                        next[rowStart + static_cast<size_t>(c)]) {
                        ++differing;
                        lastDiffering = c;
                    }
                }
                const bool toRowEnd = end == columns;
                // xterm's eraseLine is 3 bytes, so from three differing cells on it is no longer
                // than the spaces it replaces.
                if (toRowEnd && !strings_.eraseLine.empty() && differing >= 3) {
                    moveTo(row, column, next, rowStart, out);
                    out += strings_.eraseLine;
                    for (int c = column; c < columns; ++c)
                        shown[rowStart + static_cast<size_t>(c)] = blankCell;
                    column = columns;
                    continue;
                }
                if (strings_.hasEraseChars && differing >= eraseAtLeast) {
                    // Blanks after the last difference are left out: with the run at column 10 and
                    // the last difference at 19, ten cells are erased.
                    const int count = lastDiffering + 1 - column;
                    moveTo(row, column, next, rowStart, out);
                    out += parameterized(PaintStrings::Parameterized::eraseChars, count, 0);
                    for (int c = column; c <= lastDiffering; ++c)
                        shown[rowStart + static_cast<size_t>(c)] = blankCell;
                    // Erasing does not move the cursor, so cursorColumn_ stays at the start of the
                    // run and the next moveTo counts its gap from there.
                    column = lastDiffering + 1;
                    continue;
                }
            }
            // Visible cells and blank runs too short to erase are written one by one; moveTo sends
            // nothing between neighbours.
            moveTo(row, column, next, rowStart, out);
            writeCell(next[at], columns, out);
            shown[at] = next[at];
            ++column;
        }
    }
}

}  // namespace skyloom
