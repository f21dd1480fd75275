#pragma once
// Writes the keys of a flight as a key script, each key at the frame in which
// the program read it, so that the headless host replays the same flight.
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/short_text.h"

namespace skyloom {

class KeyRecorder {
  public:
    bool open(const std::string& path, std::string& error);
    // A key went into the keyboard queue.
    void keyQueued(const KeyString& key);
    // A frame ends (or the start prompt, as frame 0): the keys the program has
    // taken from the queue since are written at that frame.
    void frameEnded(uint32_t frame, int keysStillQueued);
    void close();
    ~KeyRecorder() { close(); }

  private:
    std::FILE* file_ = nullptr;
    KeyString pending_[64];
    int pendingFirst_ = 0;
    int pendingCount_ = 0;
    uint32_t markedFrame_ = 0;
    int column_ = 0;
};

}  // namespace skyloom
