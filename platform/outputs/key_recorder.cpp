/*
 * Turns keys into lines of key script: keyQueued holds each key in a ring, and frameEnded takes
 * out those the program has read since, oldest first, and writes them under that frame's mark.
 */
#include "platform/outputs/key_recorder.h"

#include <cstdio>

#include "platform/input/key_script.h"

namespace skyloom {

void KeyRecorder::keyQueued(const KeyString& key) {
    if (!file_.isOpen() || pendingCount_ == pendingCapacity) return;
    pending_[(pendingFirst_ + pendingCount_) % pendingCapacity] = key;
    ++pendingCount_;
}

void KeyRecorder::frameEnded(uint32_t frame, int keysStillQueued) {
    if (!file_.isOpen()) return;
    // With 5 keys pending and 3 still queued, the oldest 2 have been read.
    while (pendingCount_ > keysStillQueued) {
        const std::string key = keyToken(pending_[pendingFirst_]);
        pendingFirst_ = (pendingFirst_ + 1) % pendingCapacity;
        --pendingCount_;
        char token[48];
        int length = 0;
        // Keys of one frame share a single mark. Frame 0 gets none, as markedFrame_ starts there
        // and a script's unmarked keys are typed before the start.
        if (frame != markedFrame_) {
            length = std::snprintf(token, sizeof token, "@%u %s", frame, key.c_str());
            markedFrame_ = frame;
        } else {
            length = std::snprintf(token, sizeof token, "%s", key.c_str());
        }
        if (column_ > 0 && column_ + 1 + length > lineWidth) {
            file_.append("\n");
            column_ = 0;
        } else if (column_ > 0) {
            file_.append(" ");
            ++column_;
        }
        file_.append({token, static_cast<size_t>(length)});
        column_ += length;
    }
}

void KeyRecorder::handOver() {
    // Kept in memory (the page's shared flight), the lines stay full.
    if (file_.inMemory()) return;
    if (column_ > 0) file_.append("\n");
    column_ = 0;
    file_.handOver();
}

bool KeyRecorder::close(std::string& error) {
    if (column_ > 0) file_.append("\n");
    column_ = 0;
    return file_.close(error);
}

}  // namespace skyloom
