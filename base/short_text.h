#pragma once
#include <cstdint>
#include <string_view>

namespace skyloom {

// A byte string of fixed capacity that lives without the heap: key strings
// and the rate text.
template <int Capacity>
struct ShortText {
    uint8_t length = 0;
    char bytes[Capacity] = {};

    std::string_view view() const { return {bytes, length}; }
    uint8_t byte(int index) const { return static_cast<uint8_t>(bytes[index]); }
    void assign(std::string_view text) {
        length = 0;
        for (char c : text) {
            if (length == Capacity) break;
            bytes[length++] = c;
        }
    }
    void append(char c) {
        if (length < Capacity) bytes[length++] = c;
    }
    bool operator==(std::string_view text) const { return view() == text; }
};

// A key read: empty, one character code, or the byte 0 and a scan code.
using KeyString = ShortText<2>;

inline KeyString characterKey(uint8_t code) {
    KeyString key;
    key.append(static_cast<char>(code));
    return key;
}

inline KeyString scanKey(uint8_t scanCode) {
    KeyString key;
    key.append('\0');
    key.append(static_cast<char>(scanCode));
    return key;
}

}  // namespace skyloom
