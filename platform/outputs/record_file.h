#pragma once
// An output file written in whole lines, whatever ends the process.
//
// Text collects in a buffer of fixed capacity and leaves it only up to its
// last complete line. A write(2) that spans several pages of the file can be
// cut between them when the process is killed, so the lines do not go to the
// file from here: they go down a socket to a small writer process, forked
// when the file is opened. The writer writes only complete lines, and when
// the socket closes, on close() or because this process was killed, even by
// SIGKILL, it writes what complete lines it has and leaves. The file then
// holds whole lines only; close() waits for the writer, then writes what is
// left (an unfinished last line).
//
// A file whose unfinished line is text that stands as it is (a key script's
// tokens) can hand that line to the writer too, which ends it with a newline
// if the program is gone before the line is: nothing handed over is lost.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace skyloom {

// What becomes of an unfinished last line handed over when the program is
// gone without closing the file.
enum class UnfinishedLine : uint8_t {
    dropped,  // a record cut short (a trace's line): never handed over
    ended,    // text that stands as it is (a key script's tokens): ended with a newline
};

class RecordFile {
  public:
    static constexpr size_t bufferCapacity = 1 << 16;

    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();

    // Creates or empties the file; false with a message naming it.
    bool open(const std::string& path, std::string& error,
              UnfinishedLine unfinished = UnfinishedLine::dropped);
    // Keeps the lines in memory instead of a file (the web page's trace).
    void openInMemory();
    bool isOpen() const { return fd_ >= 0 || inMemory_; }

    void append(std::string_view text);
    // Writes the complete lines collected so far.
    void flush();
    // Hands everything collected so far to the file, the unfinished line too
    // where it is ended: what a program killed after this call still leaves.
    void handOver();
    // Writes the rest and closes; false with a message naming the file and the
    // reason when any write failed.
    bool close(std::string& error);
    // A write has failed, here or in the writer process.
    bool failed() const;
    const std::string& path() const { return path_; }
    // Hands over the complete lines kept so far and keeps none (the web page
    // passes them on as they come, so that a long run's memory stays bounded).
    std::string takeMemory() {
        flush();
        return std::exchange(memory_, std::string());
    }
    // The lines kept, and the line under way (the page shares a flight's
    // record while it is being written).
    std::string memoryAndPending() const { return memory_ + buffer_; }

  private:
    void startWriter();
    void stopWriter();
    void writeOut(size_t length);

    int fd_ = -1;
    bool inMemory_ = false;
    UnfinishedLine unfinished_ = UnfinishedLine::dropped;
    std::string path_;
    std::string buffer_;
    std::string memory_;
    int writeError_ = 0;
    // The writer process, its end of the socket, and a shared word in which
    // it leaves the error of a failed write. None where processes cannot be
    // forked (the web page).
    [[maybe_unused]] pid_t writer_ = -1;
    [[maybe_unused]] int writerSocket_ = -1;
    [[maybe_unused]] int* writerError_ = nullptr;
};

}  // namespace skyloom
