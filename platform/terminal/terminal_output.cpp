/*
 * Writes queued bytes to a terminal without blocking, and can take back what is not sent yet.
 * sent_ counts the bytes already written from the front of data_, and cuts_ holds ascending
 * offsets into data_ at which the output may break off. send writes until the terminal takes no
 * more, and sendUntil repeats it up to a deadline. A hang-up sets gone_, and nothing more is
 * written until the next open.
 */
#include "platform/terminal/terminal_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

namespace skyloom {

namespace {

// The terminal that fd writes to, opened again without blocking; -1 when
// that cannot be done. A new open gives flags of its own, where fcntl on fd
// would change those of the shell's descriptors too.
int openAgain(int fd) {
    if (isatty(fd) == 0) return -1;  // a file opened again would not append
    struct stat original {};
    if (fstat(fd, &original) != 0) return -1;
    char name[256];
    std::string candidates[2];
    if (ttyname_r(fd, name, sizeof name) == 0) candidates[0] = name;
    candidates[1] = "/proc/self/fd/" + std::to_string(fd);
    for (const std::string& candidate : candidates) {
        if (candidate.empty()) continue;
        const int again = ::open(candidate.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (again < 0) continue;
        struct stat opened {};
        // The same device number shows that the path led back to fd's own terminal and not to
        // another device.
        if (fstat(again, &opened) == 0 && opened.st_rdev == original.st_rdev) return again;
        ::close(again);
    }
    return -1;
}

}  // namespace

void TerminalOutput::open(int fd) {
    close();
    gone_ = false;
    fd_ = openAgain(fd);
    ownFd_ = fd_ >= 0;
    if (!ownFd_) {
        // These flags are shared with other holders of the descriptor, so close must put them
        // back.
        fd_ = fd;
        restoreFlags_ = fcntl(fd, F_GETFL);
        if (restoreFlags_ >= 0) fcntl(fd, F_SETFL, restoreFlags_ | O_NONBLOCK);
    }
}

void TerminalOutput::close() {
    if (fd_ < 0) return;
    if (ownFd_) {
        ::close(fd_);
    } else if (restoreFlags_ >= 0) {
        fcntl(fd_, F_SETFL, restoreFlags_);
    }
    fd_ = -1;
    ownFd_ = false;
    restoreFlags_ = -1;
    data_.clear();
    cuts_.clear();
    sent_ = 0;
}

void TerminalOutput::dropUnsent() {
    // The first cut not yet passed: with sent_ 10, cuts 4, 12 and 20 and 25 bytes queued, bytes 10
    // and 11 still go out. Without such a cut all the rest stays.
    const auto cut = std::lower_bound(cuts_.begin(), cuts_.end(), sent_);
    if (cut != cuts_.end() && *cut < data_.size()) data_.resize(*cut);
    cuts_.clear();
    compact();
}

void TerminalOutput::truncate(size_t size) {
    // Bytes already written can't be taken back.
    size = std::max(size, sent_);
    if (size < data_.size()) data_.resize(size);
    while (!cuts_.empty() && cuts_.back() > size)
        cuts_.pop_back();
    compact();
}

void TerminalOutput::compact() {
    if (sent_ < data_.size()) return;
    data_.clear();
    cuts_.clear();
    sent_ = 0;
}

bool TerminalOutput::send() {
    while (!gone_ && !empty()) {
        const ssize_t written = ::write(fd_, data_.data() + sent_, data_.size() - sent_);
        if (written > 0) {
            sent_ += static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        gone_ = true;  // EIO, EPIPE: hung up
        data_.clear();
        sent_ = 0;
    }
    compact();
    return !gone_;
}

bool TerminalOutput::sendUntil(Clock::time_point deadline) {
    for (;;) {
        if (!send()) return false;
        if (empty()) return true;
        // Rounded up, so that 0.4 ms left waits 1 ms instead of counting as none.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd watched{fd_, POLLOUT, 0};
        if (poll(&watched, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
        // After EINTR revents is still 0, and the loop goes round with the time left.
        if ((watched.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            gone_ = true;
            return false;
        }
    }
}

}  // namespace skyloom
