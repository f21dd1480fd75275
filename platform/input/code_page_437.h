#pragma once
// The PC's character set, code page 437, and Unicode: what the text screen
// shows for each code, and which code a typed character is.
#include <cstdint>

namespace skyloom {

// The character that this code shows; the code 0 shows a blank, as a space.
char32_t unicodeOfCodePage437(uint8_t code);

// The code of a typed character among 32 to 126 and 128 to 255, or 0 where
// the code page has none. The codes below 32 and 127 come from their keys
// (Enter, Esc, Ctrl with a letter), never from typed text.
uint8_t codePage437OfUnicode(char32_t character);

}  // namespace skyloom
