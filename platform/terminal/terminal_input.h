#pragma once
// The keys typed in the text terminal, read as the bytes the terminal sends
// and decoded by TerminalKeys; the terminal's answers among them go to the
// view. The waits also send the view's output as the terminal takes it, so
// that keys are read at every frame and never wait behind a write. Also
// tells when the terminal has gone.
#include <chrono>

#include "base/short_text.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_view.h"

namespace skyloom {

// How long the rest of an escape sequence is waited for before what came is
// taken as it stands (a lone Esc as Esc): ESCDELAY in milliseconds, as the
// terminal library reads it, or by default long enough for a remote link
// whose packets come unevenly.
constexpr int defaultEscapeDelayMs = 300;
int escapeDelayMs();

class TerminalInput {
  public:
    using Clock = std::chrono::steady_clock;
    enum class Input {
        none,  // nothing ready
        key,   // a key string
        gone,  // the terminal has gone (hung up, closed, no longer written to): end
    };

    // Learns the keys' sequences of the terminal that the view has taken over.
    explicit TerminalInput(TerminalView& view);
    TerminalInput(const TerminalInput&) = delete;
    TerminalInput& operator=(const TerminalInput&) = delete;

    // Reads what the terminal sends and sends what waits for it until
    // `until`; returns before it on a signal, and, with untilInput, as soon
    // as something is ready for next().
    void waitUntil(Clock::time_point until, bool untilInput);
    // The next key or event that is ready, without waiting.
    Input next(TerminalKey& key);
    // Reads what the terminal sends, and sends what waits for it, until the
    // view has every answer it awaits, or `until`; keys read meanwhile stay
    // for next().
    void awaitAnswers(Clock::time_point until);

  private:
    enum class Wait { bytes, nothing, interrupted, gone };
    Wait waitForBytes(int timeoutMs);
    bool ready();
    void takeReports();

    TerminalView& view_;
    TerminalKeys keys_;
    std::chrono::milliseconds escapeDelay_;
    Clock::time_point lastBytes_{};  // when bytes last arrived
    bool gone_ = false;
};

}  // namespace skyloom
