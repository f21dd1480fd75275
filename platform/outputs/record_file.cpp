#include "platform/outputs/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#ifndef __EMSCRIPTEN__
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#define SKYLOOM_LINE_WRITER 1
#endif

namespace skyloom {

namespace {

// Puts all of [data, data + length) out by `put` (write or send), or
// returns the error.
template <class Put>
int putAll(Put put, const char* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t wrote = put(data + done, length - done);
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

int writeAll(int fd, const char* data, size_t length) {
    return putAll([fd](const char* from, size_t count) { return ::write(fd, from, count); }, data,
                  length);
}

#ifdef SKYLOOM_LINE_WRITER

// The writer process's buffer holds the longest line it keeps whole.
constexpr size_t writerBufferSize = size_t{1} << 20;

// The writer process: everything that comes down `from` goes to `file` in
// whole lines; at the end of the stream the unfinished line is dropped (the
// parent writes it itself after a close), or ended with a newline where it
// stands as it is. Only system calls run here: the
// parent may have had other threads, whose locks are copied held.
[[noreturn]] void runWriter(int from, int file, int* sharedError, UnfinishedLine unfinished) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) sigaction(signal, &action, nullptr);
    }
    // The parent decides when the file ends; the keyboard's signals and a
    // closed reader are not for the writer.
    action.sa_handler = SIG_IGN;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        sigaction(signal, &action, nullptr);
    }
    const int low = from < file ? from : file;
    const int high = from < file ? file : from;
    close_range(3, static_cast<unsigned>(low) - 1, 0);
    close_range(static_cast<unsigned>(low) + 1, static_cast<unsigned>(high) - 1, 0);
    close_range(static_cast<unsigned>(high) + 1, ~0U, 0);

    void* memory =
        mmap(nullptr, writerBufferSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        std::atomic_ref<int>(*sharedError).store(ENOMEM);
        _exit(1);
    }
    char* buffer = static_cast<char*>(memory);
    size_t held = 0;
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(from, buffer + held, writerBufferSize - held);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        held += static_cast<size_t>(got);
        size_t end = held;
        while (end > 0 && buffer[end - 1] != '\n')
            --end;
        if (end == 0 && held == writerBufferSize) end = held;  // a line past the buffer
        if (end == 0) continue;
        // After a failed write the rest is read and dropped, so that the
        // parent never waits on a full socket.
        if (error == 0) {
            error = writeAll(file, buffer, end);
            if (error != 0) std::atomic_ref<int>(*sharedError).store(error);
        }
        std::memmove(buffer, buffer + end, held - end);
        held -= end;
    }
    // The stream has ended with an unfinished line, which is whole as it is:
    // it gets its newline (there is room for one: a full buffer was written).
    if (unfinished == UnfinishedLine::ended && held > 0 && error == 0) {
        buffer[held++] = '\n';
        error = writeAll(file, buffer, held);
        if (error != 0) std::atomic_ref<int>(*sharedError).store(error);
    }
    _exit(0);
}

#endif

}  // namespace

RecordFile::~RecordFile() {
    std::string ignored;
    close(ignored);
}

bool RecordFile::open(const std::string& path, std::string& error, UnfinishedLine unfinished) {
    path_ = path;
    unfinished_ = unfinished;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    buffer_.reserve(bufferCapacity);
    startWriter();
    return true;
}

void RecordFile::openInMemory() {
    inMemory_ = true;
    buffer_.reserve(bufferCapacity);
}

// Without a writer process (no fork here, or it failed) the lines go to the
// file directly, still only whole ones, and only SIGKILL can cut one.
void RecordFile::startWriter() {
#ifdef SKYLOOM_LINE_WRITER
    void* shared =
        mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        munmap(shared, sizeof(int));
        return;
    }
    writerError_ = static_cast<int*>(shared);
    *writerError_ = 0;
    const pid_t pid = fork();
    if (pid == 0) runWriter(ends[1], fd_, writerError_, unfinished_);
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        munmap(writerError_, sizeof(int));
        writerError_ = nullptr;
        return;
    }
    writer_ = pid;
    writerSocket_ = ends[0];
#endif
}

// Ends the writer's stream and waits until it has written the last complete
// line and left.
void RecordFile::stopWriter() {
#ifdef SKYLOOM_LINE_WRITER
    if (writer_ < 0) return;
    ::close(writerSocket_);
    writerSocket_ = -1;
    int status = 0;
    while (waitpid(writer_, &status, 0) < 0 && errno == EINTR) {
    }
    writer_ = -1;
    const int error = std::atomic_ref<int>(*writerError_).load();
    if (writeError_ == 0) writeError_ = error;
    munmap(writerError_, sizeof(int));
    writerError_ = nullptr;
#endif
}

bool RecordFile::failed() const {
#ifdef SKYLOOM_LINE_WRITER
    if (writerError_ != nullptr && std::atomic_ref<int>(*writerError_).load() != 0) return true;
#endif
    return writeError_ != 0;
}

void RecordFile::append(std::string_view text) {
    if (!isOpen()) return;
    // The buffer never grows: it is emptied of its complete lines first.
    if (buffer_.size() + text.size() > bufferCapacity) flush();
    if (buffer_.size() + text.size() > bufferCapacity) writeOut(buffer_.size());
    if (text.size() > bufferCapacity) {
        buffer_.assign(text);  // a line longer than the buffer: only at start-up sizes
        writeOut(buffer_.size());
        return;
    }
    buffer_.append(text);
}

void RecordFile::flush() {
    const size_t end = buffer_.rfind('\n');
    if (end != std::string::npos) writeOut(end + 1);
}

void RecordFile::handOver() {
    if (unfinished_ == UnfinishedLine::ended) {
        if (!buffer_.empty()) writeOut(buffer_.size());
    } else {
        flush();
    }
}

void RecordFile::writeOut(size_t length) {
    if (inMemory_) {
        memory_.append(buffer_, 0, length);
    } else if (writeError_ == 0) {
#ifdef SKYLOOM_LINE_WRITER
        if (writer_ >= 0) {
            // A writer gone (killed with this process's group) is an error,
            // not a SIGPIPE.
            writeError_ = putAll(
                [this](const char* from, size_t count) {
                    return ::send(writerSocket_, from, count, MSG_NOSIGNAL);
                },
                buffer_.data(), length);
            buffer_.erase(0, length);
            return;
        }
#endif
        writeError_ = writeAll(fd_, buffer_.data(), length);
    }
    buffer_.erase(0, length);
}

bool RecordFile::close(std::string& error) {
    if (!isOpen()) return true;
    // An unfinished line handed over is the writer's to end: the rest goes
    // the same way.
    handOver();
    stopWriter();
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
