#include "platform/input/key_repeat.h"

namespace skyloom {

namespace {

// Repeats due within the first elapsedMs after the key went down.
uint32_t repeatsWithin(uint32_t elapsedMs) {
    if (elapsedMs < KeyRepeat::delayMs) return 0;
    const uint64_t sinceFirst = elapsedMs - KeyRepeat::delayMs;
    return static_cast<uint32_t>(1 + sinceFirst * KeyRepeat::repeatsPerTenSeconds / 10000);
}

// More due at one look than this is a host that was not looking.
constexpr uint32_t burstLimit = 2;

}  // namespace

void KeyRepeat::press(uint32_t id, const KeyString& key, bool repeats, uint32_t nowMs) {
    repeating_ = repeats;
    id_ = id;
    key_ = key;
    downMs_ = nowMs;
    repeatsTyped_ = 0;
}

void KeyRepeat::release(uint32_t id) {
    if (id == id_) repeating_ = false;
}

int KeyRepeat::due(uint32_t nowMs, KeyString& key) {
    if (!repeating_) return 0;
    const uint32_t total = repeatsWithin(nowMs - downMs_);
    if (total <= repeatsTyped_) return 0;
    uint32_t count = total - repeatsTyped_;
    if (count > burstLimit) count = 1;
    repeatsTyped_ = total;
    key = key_;
    return static_cast<int>(count);
}

}  // namespace skyloom
