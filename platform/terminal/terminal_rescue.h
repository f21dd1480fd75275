#pragma once
// Gives the terminal back when the program dies of a signal while it has the
// terminal taken over: SIGQUIT, the crashes (SIGSEGV, SIGABRT, SIGBUS, SIGFPE,
// SIGILL, SIGTRAP, SIGSYS), the limits (SIGXCPU, SIGXFSZ), the timers
// (SIGALRM, SIGVTALRM, SIGPROF), SIGPIPE, SIGUSR1 and SIGUSR2. The handler
// puts back the terminal's modes and sends what endwin would (the normal
// screen, the cursor, the normal keypad), with async-signal-safe calls only,
// and the program then dies of the same signal, as it would have without
// the handler (or the signal goes on to the handler that was there before,
// a sanitizer's). A signal that the program was started ignoring stays
// ignored. SIGINT, SIGTERM and SIGHUP are not among them: the host takes
// them as a quit. What it sends goes through the host's descriptor that
// never blocks: a stalled terminal does not keep the program from dying.
#include <string_view>

struct termios;

namespace skyloom {

// The shell's modes, put back first; null when there are none.
void noteRescueModes(const termios* modes);

// Keeps what the handler sends to fd and installs the handlers.
void armTerminalRescue(int fd, std::string_view sequence);
// What the handler sends from now on.
void setRescueSequence(std::string_view sequence);

// Puts back the handlers that were there before: the terminal is the
// shell's again.
void disarmTerminalRescue();

}  // namespace skyloom
