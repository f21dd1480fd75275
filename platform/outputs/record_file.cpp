#include "platform/outputs/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/outputs/output_checks.h"

#ifndef __EMSCRIPTEN__
#include <sys/socket.h>
#include <sys/wait.h>
#define SKYLOOM_RECORD_GUARD 1
#endif

namespace skyloom {

namespace {

// Writes all of [data, data + length), or returns the error.
int writeAll(int fd, const char* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t wrote = ::write(fd, data + done, length - done);
        if (wrote > 0) {
            done += static_cast<size_t>(wrote);
        } else if (wrote == 0) {
            return EIO;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

#ifdef SKYLOOM_RECORD_GUARD

// What the program sends its guard when it closes the file itself.
constexpr char closedByProgram = 'c';

// Cuts the file back to the end of its last complete record.
void trimToLastRecord(int file) {
    struct stat status {};
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) return;
    char block[65536];
    for (off_t end = status.st_size; end > 0;) {
        const off_t start = end > static_cast<off_t>(sizeof block) ? end - sizeof block : 0;
        const ssize_t got = pread(file, block, static_cast<size_t>(end - start), start);
        if (got <= 0) return;
        for (ssize_t i = got; i > 0; --i) {
            if (block[i - 1] != '\n') continue;
            // Nothing more can be done here about a failed cut.
            if (start + i != status.st_size) static_cast<void>(ftruncate(file, start + i));
            return;
        }
        end = start;
    }
    static_cast<void>(ftruncate(file, 0));
}

// The guard process: it keeps exactly its own two descriptors, its socket
// and the file, in a process group of its own, and waits for the program's
// end. Only system calls run here: the parent may have had other threads,
// whose locks are copied held.
[[noreturn]] void runGuard(int from, int file) {
    setpgid(0, 0);
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) sigaction(signal, &action, nullptr);
    }
    // The program decides when the file ends; the keyboard's signals, a
    // closed reader and the job control of the shell are not for the guard.
    action.sa_handler = SIG_IGN;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        sigaction(signal, &action, nullptr);
    const unsigned low = static_cast<unsigned>(from < file ? from : file);
    const unsigned high = static_cast<unsigned>(from < file ? file : from);
    if (low > 0) close_range(0, low - 1, 0);
    if (high > low + 1) close_range(low + 1, high - 1, 0);
    close_range(high + 1, ~0U, 0);

    bool closed = false;
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(from, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1) break;
        closed = byte == closedByProgram;
    }
    if (!closed) trimToLastRecord(file);
    _exit(0);
}

#endif

}  // namespace

RecordFile::~RecordFile() {
    std::string ignored;
    close(ignored);
}

bool lockForWriting(int fd, int& error) {
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        error = errno;
        return false;
    }
#ifdef F_OFD_SETLK
    if (!S_ISREG(status.st_mode)) return true;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    error = errno == EACCES ? EAGAIN : errno;
    return false;
#else
    return true;
#endif
}

bool lockedByAnother(const std::string& path) {
#ifdef F_OFD_GETLK
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool locked = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                        fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return locked;
#else
    static_cast<void>(path);
    return false;
#endif
}

bool RecordFile::open(const std::string& path, std::string& error) {
    path_ = path;
    made_.clear();
    struct stat before {};
    std::string ignored;
    if (stat(path.c_str(), &before) != 0 && !followLinks(path, made_, ignored)) made_.clear();
    // Locked before it is emptied: another Skyloom's file is never cut. Open
    // for reading too, so that the guard can find its last record; a file
    // that may only be written is written without that.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno == EACCES)
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    int reason = 0;
    if (fd_ >= 0 && !lockForWriting(fd_, reason)) {
        ::close(fd_);
        fd_ = -1;
        error = reason == EAGAIN ? path + " is being written by another Skyloom"
                                 : "cannot write " + path + ": " + std::strerror(reason);
        return false;
    }
    struct stat status {};
    if (fd_ < 0 || fstat(fd_, &status) != 0 ||
        (S_ISREG(status.st_mode) && ftruncate(fd_, 0) != 0)) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return false;
    }
    buffer_.reserve(bufferCapacity);
    if (S_ISREG(status.st_mode)) startGuard();
    return true;
}

void RecordFile::openInMemory() {
    inMemory_ = true;
    buffer_.reserve(bufferCapacity);
}

// Without a guard (no fork here, or it failed) a record cut by a kill of
// the program stays cut.
void RecordFile::startGuard() {
#ifdef SKYLOOM_RECORD_GUARD
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) runGuard(ends[1], fd_);
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        return;
    }
    // Set on both sides, so that it holds whichever runs first.
    setpgid(pid, pid);
    guard_ = pid;
    guardSocket_ = ends[0];
#endif
}

// Tells the guard that the file is whole and waits until it has left.
void RecordFile::stopGuard() {
#ifdef SKYLOOM_RECORD_GUARD
    if (guard_ < 0) return;
    const ssize_t sent = ::send(guardSocket_, &closedByProgram, 1, MSG_NOSIGNAL);
    static_cast<void>(sent);  // a guard gone has nothing left to do
    ::close(guardSocket_);
    guardSocket_ = -1;
    int status = 0;
    while (waitpid(guard_, &status, 0) < 0 && errno == EINTR) {
    }
    guard_ = -1;
#endif
}

void RecordFile::append(std::string_view text) {
    if (!isOpen()) return;
    // The buffer never grows: it is emptied of its complete records first.
    if (buffer_.size() + text.size() > bufferCapacity) handOver();
    if (buffer_.size() + text.size() > bufferCapacity) writeOut(buffer_.size());
    if (text.size() > bufferCapacity) {
        buffer_.assign(text);  // a record longer than the buffer: only at start-up sizes
        writeOut(buffer_.size());
        return;
    }
    buffer_.append(text);
}

void RecordFile::handOver() {
    const size_t end = buffer_.rfind('\n');
    if (end != std::string::npos) writeOut(end + 1);
}

void RecordFile::writeOut(size_t length) {
    if (inMemory_) {
        memory_.append(buffer_, 0, length);
    } else if (writeError_ == 0) {
        writeError_ = writeAll(fd_, buffer_.data(), length);
    }
    buffer_.erase(0, length);
}

bool RecordFile::close(std::string& error) {
    if (!isOpen()) return true;
    writeOut(buffer_.size());
    if (fd_ >= 0) {
        stopGuard();
        if (::close(fd_) != 0 && writeError_ == 0) writeError_ = errno;
        fd_ = -1;
    }
    inMemory_ = false;
    if (writeError_ == 0) return true;
    error = "cannot write " + path_ + ": " + std::strerror(writeError_);
    return false;
}

void RecordFile::discard() {
    std::string ignored;
    close(ignored);
    if (!made_.empty()) std::remove(made_.c_str());
    made_.clear();
}

}  // namespace skyloom
