#pragma once
// The PC keyboard's typematic repeat, for every host and every device that
// plays keys (keyboards, pads, touch controls): a key held down types once,
// then again after 500 ms, then 10.9 times a second, the keyboard's defaults
// at power-on. As on the PC, only the key pressed last repeats: another key
// going down takes the repeat over, and it stops when that key goes up,
// even if an older key is still held.
//
// A host reports keys going down and up; its own repeats are not keys.
#include <cstdint>

#include "base/short_text.h"

namespace skyloom {

// Where a held key comes from, so that ids of different devices never meet.
enum class KeySource : uint8_t { keys, pad, touch };

// A held key's id: the device's own code for the key (a scan code, a pad
// control, a touch control) under its source.
constexpr uint32_t heldKeyId(KeySource source, uint32_t code) {
    return static_cast<uint32_t>(source) << 24 | (code & 0xFFFFFFu);
}

// A key going down or up, as a device reports it.
struct KeyChange {
    uint32_t id = 0;
    KeyString key;  // what it types when it goes down and repeats
    bool down = false;
    bool repeats = true;  // false: it types once however long it is held
};

// The changes one event of a device gives, in order.
struct KeyChanges {
    static constexpr int capacity = 32;
    KeyChange changes[capacity];
    int count = 0;
    void add(const KeyChange& change) {
        if (count < capacity) changes[count++] = change;
    }
};

class KeyRepeat {
  public:
    static constexpr uint32_t delayMs = 500;
    // 10.9 repeats a second: the n-th repeat (from 0) comes delayMs +
    // n * 10000 / 109 ms after the key went down, on average 91.7 ms apart.
    static constexpr uint32_t repeatsPerTenSeconds = 109;

    // The key went down at nowMs (a steady millisecond clock that may wrap).
    // It is typed by the caller; from now on it is the key that repeats,
    // unless it does not repeat, when no key does.
    void press(uint32_t id, const KeyString& key, bool repeats, uint32_t nowMs);
    // The key went up; if it was repeating, nothing repeats any more.
    void release(uint32_t id);
    // Nothing repeats (focus lost, the device gone, a pause).
    void stop() { repeating_ = false; }

    // How many repeats of `key` are due by nowMs since the last call. A host
    // that looked late gets one, not a burst: the ones it missed are dropped.
    int due(uint32_t nowMs, KeyString& key);

  private:
    bool repeating_ = false;
    uint32_t id_ = 0;
    KeyString key_;
    uint32_t downMs_ = 0;
    uint32_t repeatsTyped_ = 0;
};

}  // namespace skyloom
