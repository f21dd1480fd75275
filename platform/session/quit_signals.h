#pragma once
// SIGINT, SIGTERM and SIGHUP end the flight by the program's own quit path in
// every host: the handler only notes the signal, and the host session acts
// on it at the next frame's end or while the host waits. Once the program
// has finished its outputs it ends by that same signal (dieBySignalReceived),
// so that a shell sees how it ended. A signal that the program was started
// ignoring (nohup) stays ignored.
#include <csignal>
#include <iterator>

namespace skyloom {

// The one way the program installs a signal's handler: unless the signal
// was ignored when the program started (then it stays ignored, never for a
// moment otherwise). previous keeps what was there, for putting it back.
// False when the handler is not installed.
bool installUnlessIgnored(int signal, const struct sigaction& action, struct sigaction& previous);

class QuitSignals {
  public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // The quit signal that came, or 0.
    static int received();
    // Ends the process by the quit signal that came, with the signal's
    // default action; returns only when none came.
    static void dieBySignalReceived();

  private:
    static constexpr int signals_[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[std::size(signals_)];
    bool installed_[std::size(signals_)] = {};
};

}  // namespace skyloom
