#pragma once
#include <cstdio>
#include <string>

namespace skyloom {

// The text screen's rows down to its last non-blank one, as they stay on the
// screen once the program has returned to the prompt, each ending in a line
// feed; nothing in graphics mode.
std::string textScreenText();

// textScreenText written to the file. False when the file could not be
// written.
bool printTextScreen(std::FILE* file);

}  // namespace skyloom
