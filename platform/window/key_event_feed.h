#pragma once
// Turns a host's stream of key and text events into keys going down and up,
// which the session types and repeats as the PC's keyboard did. Libraries
// such as SDL report a key that types a character twice: once as the key
// going down and once as the text it typed. The character is taken from the
// text (so that every keyboard layout types its own letters), everything
// else from the key, and a text event that belongs to a key already sent is
// dropped. The host's own repeats of a held key are no keys, and neither is
// the text they bring.
#include <cstdint>
#include <string_view>

#include "platform/input/key_repeat.h"
#include "platform/input/pc_keyboard.h"

namespace skyloom {

class KeyEventFeed {
  public:
    // The id of text that came without a key (an input method's word): typed
    // once, never held.
    static constexpr uint32_t textWithoutKey = heldKeyId(KeySource::keys, 0);

    // A key went down; id names the physical key (its scan code under
    // KeySource::keys). hostRepeat: the host's own repeat of a key held,
    // which is dropped.
    void keyDown(uint32_t id, const KeyPress& press, bool hostRepeat, KeyChanges& out);
    // The key went up.
    void keyUp(uint32_t id, KeyChanges& out);
    // The operating system typed this text (UTF-8), usually right after the
    // key that typed it.
    void textTyped(std::string_view utf8, KeyChanges& out);
    // Anything else happened (the focus moved): a text event after it no
    // longer belongs to the last key.
    void otherEvent() { next_ = NextText::typed; }

  private:
    // What the next text event is.
    enum class NextText : uint8_t {
        typed,    // text of its own, typed once
        ofKey,    // the character of the key pendingId_ that went down
        dropped,  // what the key just sent, or a host's repeat, brings
    };
    NextText next_ = NextText::typed;
    uint32_t pendingId_ = 0;
};

}  // namespace skyloom
