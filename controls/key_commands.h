#pragma once
#include "base/short_text.h"

namespace skyloom {

enum class KeyOutcome { carryOn, quit };

// Performs the command whose key string equals keyText (upper-cased, never
// empty); a key without a command changes nothing. Q and Esc change nothing
// either: they report that the program is to end, which the shell carries out.
KeyOutcome applyKey(const KeyString& keyText);

}  // namespace skyloom
