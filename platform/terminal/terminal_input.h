#pragma once
// The keys typed in the text terminal, read as the bytes the terminal sends
// and decoded by TerminalKeys, and the terminal's input modes while the
// program runs: keys one at a time without echo, Ctrl+C still a signal, but
// Ctrl+S, Ctrl+Q and Ctrl+\ keys like any other (no flow control, no quit
// character), as on the PC. Also tells when the terminal has gone.
#include <chrono>

#include "base/short_text.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_view.h"

namespace skyloom {

class TerminalInput {
  public:
    enum class Input {
        none,     // nothing within the wait
        key,      // a key string
        resized,  // the terminal changed its size
        gone,     // the terminal has gone (hung up, closed, no longer written to): end
    };

    // Sets the input modes of the terminal that the view has taken over,
    // and learns its keys' sequences. The view's closing gives the
    // terminal's own modes back.
    explicit TerminalInput(const TerminalView& view);
    TerminalInput(const TerminalInput&) = delete;
    TerminalInput& operator=(const TerminalInput&) = delete;

    // Waits up to this long (0: not at all) for one key or event. Once the
    // terminal has gone, says so at once every time.
    Input read(int timeoutMs, KeyString& key);

  private:
    enum class Wait { bytes, nothing, interrupted, gone };
    Wait waitForBytes(int timeoutMs);
    bool sizeChanged();

    const TerminalView& view_;
    TerminalKeys keys_;
    std::chrono::steady_clock::time_point lastBytes_{};  // when bytes last arrived
    bool gone_ = false;
    unsigned short rows_ = 0;
    unsigned short columns_ = 0;
};

}  // namespace skyloom
