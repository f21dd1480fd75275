#include "platform/window/key_event_feed.h"

#include "platform/input/utf8.h"

namespace skyloom {

FedKeys KeyEventFeed::keyDown(const KeyPress& press) {
    const KeyPressResult result = translateKeyPress(press);
    FedKeys fed;
    // A key whose character comes as text leaves the queueing to that text.
    // Every other key is done with here, even when it sends nothing (a
    // modifier, the keypad's 5 without NumLock): any text it brings is dropped.
    lastKeySent_ = !result.textFollows;
    if (result.key.length > 0) fed.keys[fed.count++] = result.key;
    return fed;
}

FedKeys KeyEventFeed::textTyped(std::string_view utf8) {
    FedKeys fed;
    if (lastKeySent_) {
        lastKeySent_ = false;
        return fed;
    }
    while (!utf8.empty() && fed.count < FedKeys::capacity) {
        const KeyString key = translateTypedCharacter(nextUtf8Character(utf8));
        if (key.length > 0) fed.keys[fed.count++] = key;
    }
    return fed;
}

}  // namespace skyloom
