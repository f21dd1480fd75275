#include "platform/session/quit_signals.h"

namespace skyloom {

namespace {

volatile std::sig_atomic_t quitSignal = 0;

void onQuitSignal(int signal) {
    quitSignal = signal;
}

}  // namespace

// No SA_RESTART: a wait in a system call returns early, so that the host
// sees the signal at once.
QuitSignals::QuitSignals() {
    quitSignal = 0;
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(signals_); ++i) {
        sigaction(signals_[i], &action, &previous_[i]);
        if (previous_[i].sa_handler == SIG_IGN) sigaction(signals_[i], &previous_[i], nullptr);
    }
}

QuitSignals::~QuitSignals() {
    for (size_t i = 0; i < std::size(signals_); ++i)
        sigaction(signals_[i], &previous_[i], nullptr);
}

int QuitSignals::received() {
    return quitSignal;
}

}  // namespace skyloom
