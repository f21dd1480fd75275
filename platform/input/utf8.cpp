/*
 * Decodes UTF-8 one character at a time and answers malformed bytes with the replacement
 * character. The lead byte fixes how many bytes follow and the range of the second; each following
 * byte adds six bits.
 */
#include "platform/input/utf8.h"

#include <cstdint>

namespace skyloom {

Utf8Character decodeUtf8(std::string_view text) {
    const auto lead = static_cast<uint8_t>(text[0]);
    if (lead < 0x80) return {lead, 1};
    int following = 0;
    char32_t character = 0;
    // The range of the byte after the lead: narrower after the leads whose
    // full range would reach over-long forms, surrogates or past U+10FFFF.
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        following = 1;
        character = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        following = 2;
        character = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        following = 3;
        character = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // Stray following bytes and the leads C0, C1 and F5 to FF end here.
        return {replacementCharacter, 1};
    }
    for (int i = 1; i <= following; ++i) {
        if (static_cast<size_t>(i) >= text.size()) return {replacementCharacter, 0};
        const auto next = static_cast<uint8_t>(text[static_cast<size_t>(i)]);
        // The i bytes before this one are used up and this one is read again as a lead: E2 41
        // gives length 1, and the A survives.
        if (next < low || next > high) return {replacementCharacter, i};
        character = (character << 6) | (next & 0x3Fu);
        low = 0x80;
        high = 0xBF;
    }
    return {character, following + 1};
}

char32_t nextUtf8Character(std::string_view& text) {
    const Utf8Character decoded = decodeUtf8(text);
    // Length 0 would not move the text on, and a caller's loop would never end.
    if (decoded.length == 0) {
        text = {};
        return replacementCharacter;
    }
    text.remove_prefix(static_cast<size_t>(decoded.length));
    return decoded.character;
}

}  // namespace skyloom
