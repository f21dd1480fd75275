/*
 * Draws the same cells through ncurses, which works out the changes by itself. The screen opened
 * first is kept in file-level state together with a colour pair and attributes for each style;
 * painting copies the cells into stdscr and lets the library update the terminal. Painting needs
 * an open screen, and closing allows another open later.
 */
#include "platform/terminal/terminal_peer.h"

#include <curses.h>

#include <cstdio>

namespace skyloom {

namespace {

SCREEN* peer = nullptr;
bool repaintWhole = false;
short pairOfStyle[terminalStyleCount] = {};
attr_t attributesOfStyle[terminalStyleCount] = {};

void setUpColours() {
    attributesOfStyle[yellowDots] = A_BOLD;
    attributesOfStyle[whiteText] = A_BOLD;
    if (!has_colors() || start_color() != OK) return;
    // With 16 colours the bright entries 11 and 15 are used and bold is dropped; with fewer, bold
    // marks the two brighter styles.
    const bool bright = COLORS >= 16;
    init_pair(1, COLOR_WHITE, COLOR_BLACK);
    init_pair(2, bright ? short{11} : short{COLOR_YELLOW}, COLOR_BLACK);
    init_pair(3, bright ? short{15} : short{COLOR_WHITE}, COLOR_BLACK);
    for (int style = 0; style < terminalStyleCount; ++style) {
        // Pair 0 is the library's default pair, so style 0 takes pair 1. Without colours this loop
        // is not reached and the styles keep pair 0.
        pairOfStyle[style] = static_cast<short>(style + 1);
        if (bright) attributesOfStyle[style] = A_NORMAL;
    }
}

}  // namespace

bool openNcursesPeer(bool wholeScreen) {
    peer = newterm(nullptr, stdout, stdin);
    if (peer == nullptr) return false;
    repaintWhole = wholeScreen;
    curs_set(0);
    leaveok(stdscr, TRUE);
    keypad(stdscr, TRUE);
    setUpColours();
    return true;
}

void paintNcursesPeer(const std::vector<TerminalCell>& cells, int rows, int columns) {
    if (is_term_resized(rows, columns)) resize_term(rows, columns);
    size_t index = 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column, ++index) {
            // setcchar takes a wide string, so the character needs its terminator.
            const wchar_t text[2] = {static_cast<wchar_t>(cells[index].character), L'\0'};
            cchar_t cell;
            setcchar(&cell, text, attributesOfStyle[cells[index].style],
                     pairOfStyle[cells[index].style], nullptr);
            mvwadd_wch(stdscr, row, column, &cell);
        }
    }
    // Marking curscr makes the next doupdate clear the terminal and redraw it entirely, whatever
    // has changed.
    if (repaintWhole) clearok(curscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
}

void closeNcursesPeer() {
    if (peer == nullptr) return;
    // endwin restores the terminal while the screen still exists; only then may it be deleted.
    endwin();
    delscreen(peer);
    peer = nullptr;
}

}  // namespace skyloom
