#pragma once
// The PC's character set as Unicode, for showing its text in a terminal.
#include <cstdint>

namespace skyloom {

// The Unicode character that code page 437 shows for this code; the code 0
// and the blanks show as a space.
char32_t unicodeOfCodePage437(uint8_t code);

}  // namespace skyloom
