#include "platform/terminal/terminal_rescue.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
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
    int fd;
    char sequence[512];
    size_t length;
    struct sigaction previous[fatalSignalCount];
    bool installed[fatalSignalCount];
};
Rescue rescue;

void onFatalSignal(int signal) {
    const int savedErrno = errno;
    if (rescue.haveModes) tcsetattr(STDIN_FILENO, TCSANOW, &rescue.shellModes);
    if (rescue.length > 0) {
        const ssize_t written = write(rescue.fd, rescue.sequence, rescue.length);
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

}  // namespace

void noteRescueModes(const termios* modes) {
    rescue.haveModes = modes != nullptr;
    if (modes != nullptr) rescue.shellModes = *modes;
}

void setRescueSequence(std::string_view sequence) {
    // A handler that runs meanwhile sends nothing rather than half of it.
    rescue.length = 0;
    const size_t length = std::min(sequence.size(), sizeof rescue.sequence);
    if (length > 0) std::memcpy(rescue.sequence, sequence.data(), length);
    rescue.length = length;
}

void armTerminalRescue(int fd, std::string_view sequence) {
    rescue.fd = fd;
    setRescueSequence(sequence);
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
