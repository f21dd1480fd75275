#pragma once
// The display, keyboard and clock services: the one way from the system to
// the screen, the keyboard and the timer.
#include <cstdint>
#include <string_view>

#include "base/short_text.h"

namespace skyloom {

// Selects the two-page graphics mode with the given pages; the first call of a
// run switches from text mode and blanks both pages.
void setScreenPages(int16_t activePage, int16_t visiblePage);
// A straight line on the active page, clipped to the page for any end points.
void drawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
// Blanks the text window (rows 1 to 24) and homes the cursor.
void clearScreen();
void locateText(int16_t row, int16_t column);
// Prints at the cursor, then moves to column 1 of the next row.
void printLine(std::string_view text);
// Prints at the cursor and stays on the row.
void printText(std::string_view text);
// The oldest waiting key, or the empty string; never waits.
KeyString readKeyNow();
// Waits for a key and returns its character code (0 for a key without one).
KeyString waitKeyChar();
// The low byte of the timer tick count, about 18.2 increments a second.
int16_t tickByte();
// Returns once the display is in its vertical retrace.
void waitRetrace();
// The frame loop has run one whole frame: the host's moment between two
// frames (its trace, its frame limit). The PC had no such call; nothing the
// system does depends on it.
void endFrame();
// 80 x 25 text mode, page 0, cleared, cursor home.
void enterTextMode();
// Returns control to the operating system with this exit status.
[[noreturn]] void returnToSystem(int16_t status);

}  // namespace skyloom
