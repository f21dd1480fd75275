#pragma once
// SIGINT, SIGTERM and SIGHUP end the flight by the program's own quit path in
// every host: the handler only notes the signal, and the host session acts
// on it at the next frame's end or while the host waits. A signal that the
// program was started ignoring (nohup) stays ignored.
#include <csignal>
#include <iterator>

namespace skyloom {

class QuitSignals {
  public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // The quit signal that came, or 0.
    static int received();

  private:
    static constexpr int signals_[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[std::size(signals_)];
};

}  // namespace skyloom
