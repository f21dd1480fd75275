#include "platform/window/key_event_feed.h"

#include "platform/input/utf8.h"

namespace skyloom {

void KeyEventFeed::keyDown(uint32_t id, const KeyPress& press, bool hostRepeat, KeyChanges& out) {
    if (hostRepeat) {
        next_ = NextText::dropped;
        return;
    }
    const KeyPressResult result = translateKeyPress(press);
    if (result.textFollows) {
        // The key goes down when its character comes.
        next_ = NextText::ofKey;
        pendingId_ = id;
        return;
    }
    // Every other key is done with here, even when it sends nothing (a
    // modifier, the keypad's 5 without NumLock): it still takes the repeat
    // over, as on the PC, and any text it brings is dropped.
    next_ = NextText::dropped;
    out.add({id, result.key, true, result.key.length > 0});
}

void KeyEventFeed::keyUp(uint32_t id, KeyChanges& out) {
    next_ = NextText::typed;
    out.add({id, {}, false, false});
}

void KeyEventFeed::textTyped(std::string_view utf8, KeyChanges& out) {
    const NextText was = next_;
    next_ = NextText::typed;
    if (was == NextText::dropped || utf8.empty()) return;
    if (was == NextText::ofKey) {
        std::string_view rest = utf8;
        const char32_t character = nextUtf8Character(rest);
        // One character is the key's, held as long as the key is; more (a
        // dead key and a letter that it could not join) are typed once.
        if (rest.empty()) {
            const KeyString key = translateTypedCharacter(character);
            out.add({pendingId_, key, true, key.length > 0});
            return;
        }
    }
    while (!utf8.empty()) {
        const KeyString key = translateTypedCharacter(nextUtf8Character(utf8));
        if (key.length > 0) out.add({textWithoutKey, key, true, false});
    }
}

}  // namespace skyloom
