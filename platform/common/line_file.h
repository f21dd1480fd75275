#pragma once
// An output file written in whole lines: text collects in a buffer of fixed
// capacity and goes to the file only up to its last complete line, with
// write(2). Whatever ends the process, even SIGKILL, the file then holds
// whole lines only; close() writes what is left.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace skyloom {

class LineFile {
  public:
    static constexpr size_t bufferCapacity = 1 << 16;

    LineFile() = default;
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;
    ~LineFile();

    // Creates or empties the file; false with a message naming it.
    bool open(const std::string& path, std::string& error);
    // Keeps the lines in memory instead of a file (the web page's trace).
    void openInMemory();
    bool isOpen() const { return fd_ >= 0 || inMemory_; }

    void append(std::string_view text);
    // Writes the complete lines collected so far.
    void flush();
    // Writes the rest and closes; false with a message naming the file and the
    // reason when any write failed.
    bool close(std::string& error);
    bool failed() const { return writeError_ != 0; }
    const std::string& path() const { return path_; }
    // The lines kept by openInMemory.
    const std::string& memory() const { return memory_; }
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
    void writeOut(size_t length);

    int fd_ = -1;
    bool inMemory_ = false;
    std::string path_;
    std::string buffer_;
    std::string memory_;
    int writeError_ = 0;
};

}  // namespace skyloom
