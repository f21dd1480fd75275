#pragma once
// The terminal library's own way of drawing the cells, kept only as the
// peer of the terminal's benchmark: ncurses finding what changed in every
// cell, or repainting the whole screen each time, its writes waiting for the
// terminal as the library's do.
#include <vector>

#include "platform/terminal/terminal_paint.h"

namespace skyloom {

// Starts the library on standard output (its description loaded anew).
bool openNcursesPeer(bool wholeScreen);
void paintNcursesPeer(const std::vector<TerminalCell>& cells, int rows, int columns);
void closeNcursesPeer();

}  // namespace skyloom
