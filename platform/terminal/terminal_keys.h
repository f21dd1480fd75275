#pragma once
// What a text terminal reports for a key, as the PC keyboard's key string,
// so that the commands and the start prompt see the keys the window sees.
#include "base/short_text.h"

namespace skyloom {

// Teaches the terminal library the numeric keypad's application-mode
// sequences, which terminals such as tmux send once the keypad is enabled,
// and which terminfo entries often leave out.
void defineKeypadKeys();

// A key that the terminal library decoded (an arrow, a function key, one of
// the keypad keys above): its key string, or empty for a key the PC lacks.
KeyString keyOfTerminalCode(int code);

// A typed character: its key string (in code page 437 beyond ASCII), or
// empty.
KeyString keyOfTypedCharacter(char32_t character);

// Alt and a character, which terminals send as Esc and the character: the
// PC's byte 0 and scan code for Alt with a letter or digit, else empty.
KeyString keyOfAltCharacter(char32_t character);

}  // namespace skyloom
