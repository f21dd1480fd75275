// Any bytes from the terminal, in UTF-8 or a one-byte locale: decoded into
// well-formed PC key strings, never a crash; the same keys however the bytes
// are cut into reads; nothing left waiting once the wait for the rest of a
// sequence is over.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal_keys.h"

using namespace skyloom;

namespace {

char32_t latin1(uint8_t byte) {
    return byte;
}

// Sequences such as a terminfo entry gives, some of them clashing with
// xterm's own.
std::vector<TerminalSequence> ownSequences() {
    KeyPress shiftTab;
    shiftTab.key = PcKey::tab;
    shiftTab.shift = true;
    KeyPress down;
    down.key = PcKey::down;
    return {{"\x1b[25~", pressOfFunctionKey(13)},
            {"\x1b\t", shiftTab},
            {"\x1bOA", down},
            {"\x1b[1;5", pressOfFunctionKey(30)}};
}

void checkKey(const KeyString& key) {
    const bool character = key.length == 1 && key.byte(0) != 0;
    const bool scanCode = key.length == 2 && key.byte(0) == 0;
    if (!character && !scanCode) std::abort();
}

void take(TerminalKeys& keys, std::vector<KeyString>& taken) {
    KeyString key;
    while (keys.nextKey(key)) {
        checkKey(key);
        taken.push_back(key);
    }
}

bool same(const std::vector<KeyString>& a, const std::vector<KeyString>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].view() != b[i].view()) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the locale, the terminal's own sequences and
    // how the bytes are cut into reads.
    const uint8_t choice = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const ByteCharacter byteCharacter = (choice & 1) != 0 ? latin1 : nullptr;
    const bool own = (choice & 2) != 0;
    const size_t cut = 1 + (choice >> 2) % 7;

    TerminalKeys whole(own ? ownSequences() : std::vector<TerminalSequence>{}, byteCharacter);
    std::vector<KeyString> wholeKeys;
    whole.receive(bytes);
    take(whole, wholeKeys);
    whole.timeOut();
    take(whole, wholeKeys);
    if (whole.waiting()) std::abort();

    TerminalKeys parts(own ? ownSequences() : std::vector<TerminalSequence>{}, byteCharacter);
    std::vector<KeyString> partKeys;
    for (size_t at = 0; at < bytes.size(); at += cut) {
        parts.receive(bytes.substr(at, cut));
        take(parts, partKeys);
    }
    parts.timeOut();
    take(parts, partKeys);
    if (parts.waiting() || !same(wholeKeys, partKeys)) std::abort();
    return 0;
}
