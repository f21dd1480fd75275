/*
 * Collects text in a fixed buffer and passes it on to a file descriptor or, after openInMemory, to
 * a string. append makes room by flushing, flush passes on whole lines, and close passes on the
 * remainder; all three go through writeOut. The first write error is kept in writeError_, further
 * text is then dropped, and close reports the error.
 */
#include "platform/common/line_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace skyloom {

LineFile::~LineFile() {
    std::string ignored;
    close(ignored);
}

bool LineFile::open(const std::string& path, std::string& error) {
    path_ = path;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    buffer_.reserve(bufferCapacity);
    return true;
}

void LineFile::openInMemory() {
    inMemory_ = true;
    buffer_.reserve(bufferCapacity);
}

void LineFile::append(std::string_view text) {
    if (!isOpen()) return;
    // The buffer never grows: it is emptied of its complete lines first.
    if (buffer_.size() + text.size() > bufferCapacity) flush();
    // Still too full: the unfinished line holds the room, so it goes out as well, ahead of the new
    // text.
    if (buffer_.size() + text.size() > bufferCapacity) writeOut(buffer_.size());
    if (text.size() > bufferCapacity) {
        buffer_.assign(text);  // a line longer than the buffer: only at start-up sizes
        writeOut(buffer_.size());
        return;
    }
    buffer_.append(text);
}

void LineFile::flush() {
    const size_t end = buffer_.rfind('\n');
    if (end != std::string::npos) writeOut(end + 1);
}

void LineFile::writeOut(size_t length) {
    if (inMemory_) {
        memory_.append(buffer_, 0, length);
    } else {
        size_t done = 0;
        // write may take only part of the bytes, so the rest is tried again, as is a call
        // interrupted with EINTR. A return of 0 becomes EIO, or the loop might never end.
        while (done < length && writeError_ == 0) {
            const ssize_t wrote = ::write(fd_, buffer_.data() + done, length - done);
            if (wrote > 0) {
                done += static_cast<size_t>(wrote);
            } else if (wrote < 0 && errno != EINTR) {
                writeError_ = errno;
            } else if (wrote == 0) {
                writeError_ = EIO;
            }
        }
    }
    buffer_.erase(0, length);
}

bool LineFile::close(std::string& error) {
    if (!isOpen()) return true;
    writeOut(buffer_.size());
    if (fd_ >= 0) {
        if (::close(fd_) != 0 && writeError_ == 0) writeError_ = errno;
        fd_ = -1;
    }
    inMemory_ = false;
    if (writeError_ == 0) return true;
    error = "cannot write " + path_ + ": " + std::strerror(writeError_);
    return false;
}

}  // namespace skyloom
