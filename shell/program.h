#pragma once
#include <cstdint>

#include "base/short_text.h"
#include "lines/page_flip.h"

namespace skyloom {

extern KeyString keyText;  // this frame's key, a to z upper-cased

// The entry point of the system: start-up, then the frame loop. Never returns.
[[noreturn]] void runProgram();
// The start-up sequence, from the title screen to the first rate sample's tick.
void runStartUp();

// A key string with every byte from a to z made a capital.
KeyString upperCased(KeyString key);

// One frame of the flight, its ten steps in order; a quit key ends the program
// in the middle of it.
void runFrame();
void initFlightState();
void waitForStart();
[[noreturn]] void runFrameLoop();
void flipPages();
[[noreturn]] void quitProgram();

// Every record of the system back to its program-start state (zero, empty).
void resetProgramState();

}  // namespace skyloom
