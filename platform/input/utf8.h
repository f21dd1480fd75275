#pragma once
// UTF-8, as every host receives text: typed text from the window's library,
// a browser event's key, the terminal's bytes. Bytes that are no UTF-8 give
// the replacement character, which types no key, in every host alike.
#include <string_view>

namespace skyloom {

inline constexpr char32_t replacementCharacter = 0xFFFD;

struct Utf8Character {
    char32_t character;
    // The bytes it took: at least 1, or 0 when the text ends inside a
    // sequence that more bytes could still complete.
    int length;
};

// The character at the start of text, which must not be empty. Over-long
// forms, surrogates, values past U+10FFFF and stray bytes are malformed: the
// replacement character, taking the bytes up to where the sequence went
// wrong (so that a good character after them is not lost).
Utf8Character decodeUtf8(std::string_view text);

// The next character of whole text, moving past it: a sequence cut short at
// the end of the text is malformed too.
char32_t nextUtf8Character(std::string_view& text);

}  // namespace skyloom
