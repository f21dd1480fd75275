#pragma once
// Key scripts: the text form of a timeline of key presses, used to drive the
// headless host and written by --record.
//   @N          the keys after it enter the keyboard queue at the start of frame N
//   x           one character (not @ or <): that byte
//   <name>      <esc> <enter> <space> <tab> <backspace> <up> <down> <left> <right>
//               <f1>..<f10> <lt> <at> <byte:N> (1..255) <scan:N> (0 and N)
// Keys before the first @N are typed before the program starts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/short_text.h"

namespace skyloom {

struct ScriptedKey {
    uint32_t frame;  // 0: before the program starts
    KeyString key;
};

struct KeyScript {
    std::vector<ScriptedKey> keys;
};

// Parses a script; on failure returns false and says which token is wrong.
bool parseKeyScript(std::string_view text, KeyScript& script, std::string& error);

// The token that parses back to this key string.
std::string keyToken(const KeyString& key);

}  // namespace skyloom
