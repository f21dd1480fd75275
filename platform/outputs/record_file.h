#pragma once
// An output file written in whole records, each ended by a newline,
// whatever ends the process.
//
// Text collects in a buffer of fixed capacity and goes to the file up to its
// last complete record, by the program itself, so that what was handed over
// is in the file the moment the call returns. A write(2) that spans pages of
// the file can still be cut between them when the process is killed; a
// small guard process, forked when the file is opened and placed in a
// process group of its own (a kill of the program's whole group leaves it
// be), waits for the program to close the file. When the program is gone
// without closing it, even by SIGKILL, the guard cuts the file back to its
// last complete record and leaves: the file holds whole records only.
//
// While it is open the file is locked (an advisory lock of its open file
// description), so that a second Skyloom cannot write it at the same time.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace skyloom {

class RecordFile {
  public:
    static constexpr size_t bufferCapacity = 1 << 16;

    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();

    // Takes the file's lock, then creates or empties it; false with a
    // message naming it (another Skyloom writing it included), and the file
    // untouched.
    bool open(const std::string& path, std::string& error);
    // Keeps the records in memory instead of a file (the web page's trace).
    void openInMemory();
    bool isOpen() const { return fd_ >= 0 || inMemory_; }
    bool inMemory() const { return inMemory_; }
    // A record given up before its run began: closed, and the file removed
    // when open made it (the file a link led to, the link kept); a file that
    // was there before stays, emptied.
    void discard();

    void append(std::string_view text);
    // Writes the complete records collected so far: what a program killed
    // after this call still leaves.
    void handOver();
    // Writes the rest and closes; false with a message naming the file and the
    // reason when any write failed.
    bool close(std::string& error);
    // A write has failed.
    bool failed() const { return writeError_ != 0; }
    const std::string& path() const { return path_; }
    // Hands over the complete records kept so far and keeps none (the web page
    // passes them on as they come, so that a long run's memory stays bounded).
    std::string takeMemory() {
        handOver();
        return std::exchange(memory_, std::string());
    }
    // The records kept, and the record under way (the page shares a flight's
    // record while it is being written).
    std::string memoryAndPending() const { return memory_ + buffer_; }

  private:
    void startGuard();
    void stopGuard();
    void writeOut(size_t length);

    int fd_ = -1;
    bool inMemory_ = false;
    std::string made_;  // the file open made, where its path led
    std::string path_;
    std::string buffer_;
    std::string memory_;
    int writeError_ = 0;
    // The guard process and this end of its socket. None where processes
    // cannot be forked (the web page).
    [[maybe_unused]] pid_t guard_ = -1;
    [[maybe_unused]] int guardSocket_ = -1;
};

// Whether another process holds the lock of a file of this kind at path
// (false when there is no such file); a check made before a run.
bool lockedByAnother(const std::string& path);
// Takes the lock of an open file for this open file description; false with
// the reason (EAGAIN: another holds it). Files that are not regular (a
// device, a pipe) take no lock and always succeed.
bool lockForWriting(int fd, int& error);

}  // namespace skyloom
