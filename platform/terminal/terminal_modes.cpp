#include "platform/terminal/terminal_modes.h"

#include <termios.h>
#include <unistd.h>

#include "platform/session/quit_signals.h"
#include "platform/terminal/terminal_rescue.h"

namespace skyloom {

namespace {

termios shellModes{};
bool haveShellModes = false;

volatile std::sig_atomic_t stopSignalled = 0;
volatile std::sig_atomic_t continueSignalled = 0;
struct sigaction previousStop {};
struct sigaction previousContinue {};
bool watching = false;

void onStop(int) {
    stopSignalled = 1;
}
void onContinue(int) {
    continueSignalled = 1;
}

}  // namespace

void noteShellModes() {
    haveShellModes = tcgetattr(STDIN_FILENO, &shellModes) == 0;
    noteRescueModes(haveShellModes ? &shellModes : nullptr);
}

void setProgramModes() {
    if (!haveShellModes) return;
    termios modes = shellModes;
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    modes.c_lflag |= ISIG;
    // Enter comes as CR, as the PC's does; Ctrl+S and Ctrl+Q would stop and
    // restart the output (and a program stopped so would wait for ever);
    // Ctrl+\ would kill the program with a core dump.
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF);
    modes.c_cc[VQUIT] = _POSIX_VDISABLE;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    // TCSANOW: changing the modes never waits for the output to drain.
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

void setShellModes() {
    if (haveShellModes) tcsetattr(STDIN_FILENO, TCSANOW, &shellModes);
}

// No SA_RESTART: a wait returns at once, so that the host stops promptly.
void watchStops() {
    if (watching) return;
    stopSignalled = 0;
    continueSignalled = 0;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = onStop;
    // A program started with Ctrl+Z ignored (no job control) keeps it so.
    installUnlessIgnored(SIGTSTP, action, previousStop);
    action.sa_handler = onContinue;
    sigaction(SIGCONT, &action, &previousContinue);
    watching = true;
}

void unwatchStops() {
    if (!watching) return;
    sigaction(SIGTSTP, &previousStop, nullptr);
    sigaction(SIGCONT, &previousContinue, nullptr);
    watching = false;
}

bool stopAsked() {
    return stopSignalled != 0;
}

bool takeContinued() {
    const bool continued = continueSignalled != 0;
    continueSignalled = 0;
    return continued;
}

void stopNow() {
    stopSignalled = 0;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    struct sigaction ours {};
    sigaction(SIGTSTP, &action, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigset_t previous;
    sigprocmask(SIG_UNBLOCK, &stop, &previous);
    raise(SIGTSTP);  // stopped here until SIGCONT; nothing when no shell can continue it
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    continueSignalled = 0;
}

}  // namespace skyloom
