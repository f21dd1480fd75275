#include "platform/common/key_event_feed.h"

namespace skyloom {

namespace {
constexpr char32_t replacementCharacter = 0xFFFD;
}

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

char32_t nextUtf8Character(std::string_view& text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    text.remove_prefix(1);
    int following = 0;
    char32_t character = 0;
    if (lead < 0x80) return lead;
    if (lead >= 0xC2 && lead < 0xE0) {
        following = 1;
        character = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        following = 2;
        character = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        following = 3;
        character = lead & 0x07u;
    } else {
        return replacementCharacter;
    }
    for (int i = 0; i < following; ++i) {
        if (text.empty()) return replacementCharacter;
        const auto next = static_cast<unsigned char>(text[0]);
        if ((next & 0xC0) != 0x80) return replacementCharacter;
        character = (character << 6) | (next & 0x3Fu);
        text.remove_prefix(1);
    }
    // Over-long forms, surrogates and values past U+10FFFF are not characters.
    constexpr char32_t smallest[4] = {0, 0x80, 0x800, 0x10000};
    if (character < smallest[following] || (character >= 0xD800 && character < 0xE000) ||
        character > 0x10FFFF) {
        return replacementCharacter;
    }
    return character;
}

}  // namespace skyloom
