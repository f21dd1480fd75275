#pragma once
// The bytes for the terminal, sent only as fast as the terminal takes them:
// a buffer of the host's own, written through a descriptor that never
// blocks, so that a slow or stalled terminal holds up nothing but the
// picture. The host puts at most one screen in it at a time (and the few
// sequences around it), so it stays as small as a screen.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace skyloom {

class TerminalOutput {
  public:
    using Clock = std::chrono::steady_clock;

    TerminalOutput() = default;
    TerminalOutput(const TerminalOutput&) = delete;
    TerminalOutput& operator=(const TerminalOutput&) = delete;
    ~TerminalOutput() { close(); }

    // Writes to the terminal that `fd` writes to through a descriptor of its
    // own that never blocks (the terminal opened again), so that the shell's
    // descriptors keep their flags; where the terminal cannot be opened
    // again, `fd` itself is made non-blocking until close.
    void open(int fd);
    void close();
    int fd() const { return fd_; }

    void append(std::string_view bytes) { data_.append(bytes); }
    // The bytes appended so far, for a caller that builds a screen in place.
    std::string& data() { return data_; }
    // The bytes from here on may be left unsent (they start a new sequence).
    void markCut() {
        if (cuts_.empty() || cuts_.back() != data_.size()) cuts_.push_back(data_.size());
    }
    // Takes back what was appended past `size` and not yet sent.
    void truncate(size_t size);
    // Leaves unsent everything from the first cut not yet reached: what
    // remains to be sent ends on a whole sequence.
    void dropUnsent();

    bool empty() const { return sent_ == data_.size(); }
    size_t unsent() const { return data_.size() - sent_; }
    // Writes what the terminal takes now; false once it has gone.
    bool send();
    // Writes until all is sent, the terminal has gone or the deadline has
    // passed; whether all was sent.
    bool sendUntil(Clock::time_point deadline);
    bool gone() const { return gone_; }

  private:
    void compact();

    int fd_ = -1;
    bool ownFd_ = false;
    int restoreFlags_ = -1;  // the flags of a borrowed descriptor, for close
    bool gone_ = false;
    std::string data_;
    size_t sent_ = 0;
    std::vector<size_t> cuts_;
};

}  // namespace skyloom
