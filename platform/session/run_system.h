#pragma once
#include "display/host.h"

namespace skyloom {

// Thrown by a host's endProgram to unwind to the platform's main.
struct ProgramEnded {
    int status;
    // Whether the host prints the text screen the program left once it has
    // given the screen back: not when the run failed before it began.
    bool printsTextScreen = true;
};

// Runs the system from power-on on this host until it ends.
ProgramEnded runSystem(Host& host);

}  // namespace skyloom
