#pragma once
// When the next screen may go to the terminal. After each screen the host
// asks the terminal for a device status report, and the next screen waits
// for the answer: a terminal answers once it has shown everything before
// the question, however long the way to it (ssh, mosh, tmux, a serial line)
// and whoever buffers on it, so the picture sent is never more than one
// screen ahead of the picture seen. Answers come back in the order asked.
//
// A terminal that has never answered silentTerminalMs after the first
// question is taken to be one that does not answer: its screens go as fast
// as the terminal takes the bytes (the host's buffer empty). An answer
// that has not come lostAnswerMs after the last one (the question or the
// answer lost on the way) is given up, so that a screen still goes now and
// then; an answer that comes after all is not counted twice.
#include <chrono>
#include <cstdint>

namespace skyloom {

class ScreenPacing {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr int silentTerminalMs = 3000;
    static constexpr int lostAnswerMs = 5000;

    // A status report was asked for (after a screen, or at the start).
    void asked(Clock::time_point now) {
        if (!askedYet_) firstAsked_ = now;
        askedYet_ = true;
        if (outstanding_ == 0) lastProgress_ = now;
        ++outstanding_;
    }
    // Its answer came.
    void answered(Clock::time_point now) {
        answeredYet_ = true;
        lastProgress_ = now;
        if (outstanding_ > 0) --outstanding_;
    }
    // Whether a new screen may be sent now, as far as the terminal's answers
    // go (the host's buffer must be empty as well).
    bool mayShow(Clock::time_point now) {
        if (outstanding_ == 0) return true;
        if (!answeredYet_) return now - firstAsked_ >= std::chrono::milliseconds(silentTerminalMs);
        if (now - lastProgress_ >= std::chrono::milliseconds(lostAnswerMs)) outstanding_ = 0;
        return outstanding_ == 0;
    }
    // Whether the terminal has answered at all, or may still.
    bool answers(Clock::time_point now) const {
        return answeredYet_ || !askedYet_ ||
               now - firstAsked_ < std::chrono::milliseconds(silentTerminalMs);
    }
    // The answers asked for and not yet come.
    uint32_t outstanding() const { return outstanding_; }
    // Everything starts again (the terminal taken over anew after a stop).
    void reset() { *this = ScreenPacing{}; }

  private:
    bool askedYet_ = false;
    bool answeredYet_ = false;
    uint32_t outstanding_ = 0;
    Clock::time_point firstAsked_{};
    Clock::time_point lastProgress_{};
};

}  // namespace skyloom
