#pragma once
// Turns a host's stream of key and text events into the PC's key strings,
// one for each press and each auto-repeat. Libraries such as SDL report a key
// that types a character twice: once as the key going down and once as the
// text it typed. The character is taken from the text (so that every
// keyboard layout types its own letters), everything else from the key, and
// a text event that belongs to a key already sent is dropped.
#include <string_view>

#include "base/short_text.h"
#include "platform/input/pc_keyboard.h"

namespace skyloom {

class KeyEventFeed {
  public:
    // A key went down or repeats.
    FedKeys keyDown(const KeyPress& press);
    // The operating system typed this text (UTF-8), usually right after the
    // key that typed it.
    FedKeys textTyped(std::string_view utf8);
    // Anything else happened (a key went up, the focus moved): a text event
    // after it no longer belongs to the last key.
    void otherEvent() { lastKeySent_ = false; }

  private:
    bool lastKeySent_ = false;  // the last key went out on its own
};

}  // namespace skyloom
