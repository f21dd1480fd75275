#pragma once
// The terminal's line modes while the program runs: keys one at a time
// without echo, Ctrl+C and Ctrl+Z still signals, but Ctrl+S, Ctrl+Q and
// Ctrl+\ keys like any other (no flow control, no quit character), as on the
// PC; the output as the shell had it. The shell's modes are put back on
// every way out, and while the program is stopped (Ctrl+Z).
#include <csignal>

namespace skyloom {

// Notes the shell's modes; must come first.
void noteShellModes();
void setProgramModes();
void setShellModes();

// Ctrl+Z (SIGTSTP) and going on again (SIGCONT) are noted by their
// handlers, for the host to act on where it waits.
void watchStops();
void unwatchStops();
bool stopAsked();
// Whether the program went on after a stop it did not see coming (SIGSTOP);
// clears the note.
bool takeContinued();
// Stops the program as SIGTSTP would have, once the host has given the
// terminal back; returns when it goes on.
void stopNow();

}  // namespace skyloom
