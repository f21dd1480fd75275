#pragma once
#include <cstdio>

namespace skyloom {

// The text screen's rows down to its last non-blank one, as they stay on the
// screen once the program has returned to the prompt; nothing in graphics mode.
// False when the file could not be written.
bool printTextScreen(std::FILE* file);

}  // namespace skyloom
