/*
 * Turns the keys a program reads into script tokens stamped with the frame. Queued keys wait in a
 * ring until frameEnded learns from the queue's length how many have been read, and writes those,
 * oldest first. keyQueued and frameEnded do nothing while no file is open.
 */
#include "platform/common/key_recorder.h"

#include <cerrno>
#include <cstring>

#include "platform/common/key_script.h"

namespace skyloom {

namespace {
constexpr int pendingCapacity = 64;
}

bool KeyRecorder::open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void KeyRecorder::keyQueued(const KeyString& key) {
    if (file_ == nullptr || pendingCount_ == pendingCapacity) return;
    pending_[(pendingFirst_ + pendingCount_) % pendingCapacity] = key;
    ++pendingCount_;
}

void KeyRecorder::frameEnded(uint32_t frame, int keysStillQueued) {
    if (file_ == nullptr) return;
    // With 5 keys pending and 2 still queued, the 3 oldest have been read and are written now.
    while (pendingCount_ > keysStillQueued) {
        std::string token = keyToken(pending_[pendingFirst_]);
        pendingFirst_ = (pendingFirst_ + 1) % pendingCapacity;
        --pendingCount_;
        // markedFrame_ starts at 0, so keys read at frame 0 get no marker and stand before the
        // first @N.
        if (frame != markedFrame_) {
            token = "@" + std::to_string(frame) + " " + token;
            markedFrame_ = frame;
        }
        // The space before the token counts toward the 72 columns.
        if (column_ > 0 && column_ + 1 + token.size() > 72) {
            std::fputc('\n', file_);
            column_ = 0;
        } else if (column_ > 0) {
            std::fputc(' ', file_);
            ++column_;
        }
        std::fputs(token.c_str(), file_);
        column_ += static_cast<int>(token.size());
    }
}

void KeyRecorder::close() {
    if (file_ == nullptr) return;
    if (column_ > 0) std::fputc('\n', file_);
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace skyloom
