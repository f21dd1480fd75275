#pragma once
#include <cstdio>

#include "display/host.h"

namespace skyloom {

// Thrown by a host's endProgram to unwind to the platform's main.
struct ProgramEnded {
    int status;
    bool leavesScreen = true;  // false when the run failed before it began
};

// Runs the system from power-on on this host until it ends.
ProgramEnded runSystem(Host& host);

// The text screen's rows down to its last non-blank one, as they stay on the
// screen once the program has returned to the prompt; nothing in graphics mode.
void printTextScreen(std::FILE* file);

}  // namespace skyloom
