#pragma once
// The terminal's description from the terminfo database, loaded once for
// the terminal the program runs in, and what the host takes from it.
#include <string>

#include "platform/terminal/terminal_paint.h"

namespace skyloom {

// Loads the description of the terminal that TERM names, for the terminal
// on fd. False, with the reason and what to try, when there is none;
// typeUnknown then tells whether TERM names a type that has no description
// here (rather than naming none).
bool loadTerminfo(int fd, std::string& whyNot, bool& typeUnknown);
void unloadTerminfo();

// A string capability without its padding ($<...>), which only the
// terminal library's own output routine understands; empty when absent.
std::string terminfoString(const char* name);
// ... with its parameters filled in.
std::string terminfoString(const char* name, int first, int second = 0);
bool terminfoFlag(const char* name);
int terminfoNumber(const char* name);  // -1 when absent

// How the painter does its work on this terminal: its moves, its erases,
// and the attributes of the three styles in the colours it has.
PaintStrings terminfoPaintStrings(bool utf8);

}  // namespace skyloom
