#include "platform/terminal/terminal_rescue.h"

#include <curses.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/session/quit_signals.h"

namespace skyloom {

namespace {

constexpr int fatalSignals[] = {
    SIGQUIT, SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,    SIGILL,  SIGUSR1, SIGUSR2,
    SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP,
};
constexpr size_t fatalSignalCount = std::size(fatalSignals);

// Everything the handler needs, ready before any signal can come.
struct Rescue {
    termios shellModes;
    bool haveModes;
    char sequence[512];
    size_t length;
    struct sigaction previous[fatalSignalCount];
    bool installed[fatalSignalCount];
};
Rescue rescue;

void onFatalSignal(int signal) {
    const int savedErrno = errno;
    if (rescue.haveModes) tcsetattr(STDOUT_FILENO, TCSANOW, &rescue.shellModes);
    if (rescue.length > 0) {
        const ssize_t written = write(STDOUT_FILENO, rescue.sequence, rescue.length);
        static_cast<void>(written);
    }
    // The signal stays blocked until the handler returns; then it takes
    // its course as if the handler had never been there. A fault comes
    // back from the instruction that caused it in the same way.
    for (size_t i = 0; i < fatalSignalCount; ++i) {
        if (fatalSignals[i] == signal) sigaction(signal, &rescue.previous[i], nullptr);
    }
    raise(signal);
    errno = savedErrno;
}

// Appends a terminfo string without its padding ($<...>), which only the
// library's own output routine understands.
void appendCapability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
    for (const char* c = value; *c != '\0'; ++c) {
        if (c[0] == '$' && c[1] == '<') {
            const char* close = std::strchr(c, '>');
            if (close != nullptr) {
                c = close;
                continue;
            }
        }
        if (rescue.length + 1 >= sizeof rescue.sequence) return;
        rescue.sequence[rescue.length++] = *c;
    }
}

}  // namespace

void noteShellModes() {
    rescue.haveModes = tcgetattr(STDOUT_FILENO, &rescue.shellModes) == 0;
}

void armTerminalRescue() {
    rescue.length = 0;
    for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"})
        appendCapability(name);
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < fatalSignalCount; ++i)
        rescue.installed[i] = installUnlessIgnored(fatalSignals[i], action, rescue.previous[i]);
}

void disarmTerminalRescue() {
    for (size_t i = 0; i < fatalSignalCount; ++i) {
        if (rescue.installed[i]) sigaction(fatalSignals[i], &rescue.previous[i], nullptr);
        rescue.installed[i] = false;
    }
}

}  // namespace skyloom
