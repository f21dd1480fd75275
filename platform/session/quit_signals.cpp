/*
 * Notes a quit signal in one flag for the whole process, and later ends the process by that
 * signal. The constructor clears the flag and installs the handler; the destructor puts back only
 * what was replaced. A second signal overwrites the first in the flag.
 */
#include "platform/session/quit_signals.h"

#include <cstdio>

namespace skyloom {

namespace {

volatile std::sig_atomic_t quitSignal = 0;

void onQuitSignal(int signal) {
    quitSignal = signal;
}

}  // namespace

bool installUnlessIgnored(int signal, const struct sigaction& action, struct sigaction& previous) {
    if (sigaction(signal, nullptr, &previous) != 0) return false;
    if (previous.sa_handler == SIG_IGN) return false;
    return sigaction(signal, &action, nullptr) == 0;
}

// No SA_RESTART: a wait in a system call returns early, so that the host
// sees the signal at once.
QuitSignals::QuitSignals() {
    quitSignal = 0;
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(signals_); ++i)
        installed_[i] = installUnlessIgnored(signals_[i], action, previous_[i]);
}

QuitSignals::~QuitSignals() {
    for (size_t i = 0; i < std::size(signals_); ++i) {
        if (installed_[i]) sigaction(signals_[i], &previous_[i], nullptr);
    }
}

int QuitSignals::received() {
    return quitSignal;
}

void QuitSignals::dieBySignalReceived() {
    const int signal = quitSignal;
    if (signal == 0) return;
    // Death by a signal skips the flushing that a normal exit does, so buffered output must go out
    // first.
    std::fflush(nullptr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // While blocked, the raised signal would only stay pending and the process would run on.
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

}  // namespace skyloom
