#pragma once
#include "display/short_text.h"

namespace skyloom {

// Performs the command whose key string equals keyText (upper-cased, never
// empty); a key without a command changes nothing. Q and Esc end the program.
void applyKey(const KeyString& keyText);

}  // namespace skyloom
