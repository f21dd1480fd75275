#pragma once
// Writes the keys of a flight as a key script, each key at the frame in which
// the program read it, so that the headless host replays the same flight.
#include <cstdint>
#include <string>

#include "base/short_text.h"
#include "platform/outputs/record_file.h"

namespace skyloom {

class KeyRecorder {
  public:
    static constexpr int lineWidth = 72;

    bool open(const std::string& path, std::string& error) { return file_.open(path, error); }
    void openInMemory() { file_.openInMemory(); }
    bool isOpen() const { return file_.isOpen(); }
    // A key went into the keyboard queue.
    void keyQueued(const KeyString& key);
    // A frame ends (or the start prompt, as frame 0): the keys the program has
    // taken from the queue since are written at that frame.
    void frameEnded(uint32_t frame, int keysStillQueued);
    // The keys written so far go to the file now: their line is ended, so
    // that the file holds them as whole lines whatever ends the program.
    void handOver();
    // Ends the last line and closes; false with a message when a write failed.
    bool close(std::string& error);
    bool failed() const { return file_.failed(); }
    const RecordFile& file() const { return file_; }

  private:
    static constexpr int pendingCapacity = 64;

    RecordFile file_;
    KeyString pending_[pendingCapacity];
    int pendingFirst_ = 0;
    int pendingCount_ = 0;
    uint32_t markedFrame_ = 0;
    int column_ = 0;
};

}  // namespace skyloom
