// What the terminal painter sends, read back by a small terminal of the
// test's own that knows xterm's few sequences the painter uses: over long
// runs of random screens, the terminal shows exactly what was to be shown,
// no attribute is sent that changes nothing, and a screen that did not
// change costs nothing.
#include "platform/terminal/terminal_paint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/seeded_random.h"

namespace skyloom {
namespace {

// The cells of a terminal fed xterm's sequences; `redundant` counts the
// attributes that changed nothing.
struct ReadBack {
    int rows, columns;
    std::vector<TerminalCell> cells;
    int row = 0, column = 0;
    bool wrapPending = false;
    int style = -2;  // unknown until the first attribute: a reset is no waste
    int redundant = 0;

    ReadBack(int r, int c) : rows(r), columns(c), cells(static_cast<size_t>(r * c), blankCell) {}

    TerminalCell& at(int r, int c) { return cells[static_cast<size_t>(r * columns + c)]; }

    void feed(const std::string& bytes) {
        size_t i = 0;
        while (i < bytes.size()) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte == 0x1b) {
                ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences are expected";
                size_t end = i + 2;
                while (!(bytes[end] >= 0x40 && bytes[end] <= 0x7e))
                    ++end;
                control(bytes.substr(i + 2, end - i - 2), bytes[end]);
                i = end + 1;
                continue;
            }
            char32_t character = byte;
            size_t length = 1;
            if (byte >= 0xE0) {
                character =
                    (byte & 0x0Fu) << 12 | (bytes[i + 1] & 0x3Fu) << 6 | (bytes[i + 2] & 0x3Fu);
                length = 3;
            } else if (byte >= 0xC0) {
                character = (byte & 0x1Fu) << 6 | (bytes[i + 1] & 0x3Fu);
                length = 2;
            }
            put(character);
            i += length;
        }
    }

    void put(char32_t character) {
        ASSERT_FALSE(wrapPending) << "a cell written past the end of its row";
        ASSERT_LT(row, rows);
        at(row, column) = {character, static_cast<uint8_t>(style < 0 ? 0 : style)};
        if (character == U' ') at(row, column) = blankCell;
        if (column == columns - 1) {
            wrapPending = true;
        } else {
            ++column;
        }
    }

    void control(const std::string& parameters, char final) {
        const int first = parameters.empty() ? 0 : std::stoi(parameters);
        switch (final) {
            case 'H': {
                const size_t semicolon = parameters.find(';');
                row = std::stoi(parameters.substr(0, semicolon)) - 1;
                column = std::stoi(parameters.substr(semicolon + 1)) - 1;
                wrapPending = false;
                break;
            }
            case 'C':
                column += std::max(first, 1);
                ASSERT_LT(column, columns);
                wrapPending = false;
                break;
            case 'X':
                for (int c = column; c < std::min(columns, column + first); ++c)
                    at(row, c) = blankCell;
                break;
            case 'K':
                for (int c = column; c < columns; ++c)
                    at(row, c) = blankCell;
                break;
            case 'm': {
                const int styleOf[] = {-1, greyText, yellowDots, whiteText};
                const int code = parameters.empty() ? 0 : first;
                const int next = code == 37   ? styleOf[1]
                                 : code == 93 ? styleOf[2]
                                 : code == 97 ? styleOf[3]
                                              : -1;
                if (next == style) ++redundant;
                style = next;
                break;
            }
            default:
                FAIL() << "unexpected sequence ending in " << final;
        }
    }
};

// A screen like the flight's: braille dots in runs, blank stretches, a line
// of text at the top, changing a little or much from one screen to the next.
void changeScreen(std::vector<TerminalCell>& screen, int rows, int columns,
                  testing::SeededRandom& random) {
    const int changes = static_cast<int>(random.below(3)) == 0 ? rows * columns : 12;
    for (int i = 0; i < changes; ++i) {
        const int row = static_cast<int>(random.below(static_cast<uint32_t>(rows)));
        const int column = static_cast<int>(random.below(static_cast<uint32_t>(columns)));
        const int run = 1 + static_cast<int>(random.below(9));
        const uint32_t kind = random.below(4);
        for (int c = column; c < std::min(columns, column + run); ++c) {
            TerminalCell& cell = screen[static_cast<size_t>(row * columns + c)];
            if (kind == 0) {
                cell = blankCell;
            } else if (kind == 1 && row == 0) {
                cell = {static_cast<char32_t>('0' + random.below(10)), whiteText};
            } else if (kind == 2) {
                cell = {static_cast<char32_t>(U'é' + random.below(3)), greyText};
            } else {
                cell = {static_cast<char32_t>(0x2800 + 1 + random.below(255)), yellowDots};
            }
        }
    }
}

TEST(TerminalPainter, TheTerminalShowsEachScreenWithNoAttributeWasted) {
    for (bool skipBottomRight : {false, true}) {
        PaintStrings strings = xtermPaintStrings();
        strings.skipBottomRight = skipBottomRight;
        constexpr int rows = 9;
        constexpr int columns = 23;
        testing::SeededRandom random(skipBottomRight ? 19 : 7);
        TerminalPainter painter(strings);
        ReadBack terminal(rows, columns);
        std::vector<TerminalCell> shown(rows * columns, blankCell);  // a cleared screen
        std::vector<TerminalCell> next = shown;
        painter.cleared();
        for (int screen = 0; screen < 3000; ++screen) {
            changeScreen(next, rows, columns, random);
            std::string bytes;
            painter.paint(next, shown, rows, columns, bytes);
            terminal.feed(bytes);
            if (::testing::Test::HasFatalFailure()) return;
            for (int cell = 0; cell < rows * columns; ++cell) {
                if (skipBottomRight && cell == rows * columns - 1) continue;
                ASSERT_EQ(terminal.cells[static_cast<size_t>(cell)],
                          next[static_cast<size_t>(cell)])
                    << "screen " << screen << ", cell " << cell;
                ASSERT_EQ(shown[static_cast<size_t>(cell)], next[static_cast<size_t>(cell)]);
            }
            std::string again;
            painter.paint(next, shown, rows, columns, again);
            ASSERT_EQ(again, "") << "an unchanged screen sent bytes";
        }
        EXPECT_EQ(terminal.redundant, 0);
    }
}

// The shortest ways: a cell two columns on is reached by writing the blank
// between (one byte) rather than by a move; a run of blanks is erased; the
// rest of a row is erased at once.
TEST(TerminalPainter, TakesTheShortestWays) {
    const PaintStrings strings = xtermPaintStrings();
    TerminalPainter painter(strings);
    constexpr int columns = 30;
    std::vector<TerminalCell> shown(columns, blankCell);
    std::vector<TerminalCell> next = shown;
    next[0] = next[2] = {U'⠁', yellowDots};
    painter.forget();
    std::string bytes;
    painter.paint(next, shown, 1, columns, bytes);
    EXPECT_EQ(bytes, "\x1b[1;1H\x1b[m\x1b[93m⠁ ⠁");

    // Two blanks are written rather than moved over; twenty erased at once,
    // and the twenty-two blanks after them moved over.
    for (int c : {5, 6, 7, 8, 9, 10, 11, 20, 21, 22, 23, 24})
        shown[static_cast<size_t>(c)] = {U'⠂', yellowDots};
    next[27] = {U'⠁', yellowDots};
    bytes.clear();
    painter.paint(next, shown, 1, columns, bytes);
    EXPECT_EQ(bytes, "  \x1b[20X\x1b[22C⠁");

    // Blank from here to the end of the row: erased to its end.
    for (int c : {15, 16, 17})
        shown[static_cast<size_t>(c)] = {U'⠂', yellowDots};
    next[27] = blankCell;
    bytes.clear();
    painter.paint(next, shown, 1, columns, bytes);
    EXPECT_EQ(bytes, "\x1b[1;16H\x1b[K");
    EXPECT_EQ(shown, next);
}

}  // namespace
}  // namespace skyloom
