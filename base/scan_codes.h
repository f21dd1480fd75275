#pragma once
// The PC keyboard's scan codes, as the BIOS hands them over for a key that
// has no character code: the key string is the byte 0 and one of these. The
// one place where these numbers are written; the key commands, the key-script
// names, the keyboard rules and every host take them from here.
#include <cstdint>
#include <string_view>

namespace skyloom::scan {

inline constexpr uint8_t ctrl2 = 3;  // Ctrl with the main row's 2, the PC's character 0
inline constexpr uint8_t shiftTab = 15;

// The cursor keys, which the numeric keypad doubles as without NumLock.
inline constexpr uint8_t home = 71;
inline constexpr uint8_t up = 72;
inline constexpr uint8_t pageUp = 73;
inline constexpr uint8_t left = 75;
inline constexpr uint8_t right = 77;
inline constexpr uint8_t end = 79;
inline constexpr uint8_t down = 80;
inline constexpr uint8_t pageDown = 81;
inline constexpr uint8_t insert = 82;
inline constexpr uint8_t del = 83;

// F1 to F10 run in steps of one from their row's F1; F11 and F12 came later
// and sit apart, in a block of their own.
struct FunctionRow {
    uint8_t f1, f11, f12;
};
inline constexpr FunctionRow plainRow = {59, 133, 134};
inline constexpr FunctionRow shiftRow = {84, 135, 136};
inline constexpr FunctionRow ctrlRow = {94, 137, 138};
inline constexpr FunctionRow altRow = {104, 139, 140};

// F1 to F12 (number 1 to 12) of a row.
constexpr uint8_t functionKey(int number, FunctionRow row = plainRow) {
    if (number == 11) return row.f11;
    if (number == 12) return row.f12;
    return static_cast<uint8_t>(row.f1 + number - 1);
}

// Alt with the main row's 1 to 9 and then 0, in the row's order.
inline constexpr uint8_t alt1 = 120;

// Alt with a digit '0' to '9'.
constexpr uint8_t altDigit(char digit) {
    return static_cast<uint8_t>(digit == '0' ? alt1 + 9 : alt1 + (digit - '1'));
}

// A letter 'a' to 'z' (or 'A' to 'Z'), by where it sits on the keyboard: the
// three rows of letters start at 16, 30 and 44.
constexpr uint8_t letter(char c) {
    constexpr struct {
        std::string_view letters;
        uint8_t first;
    } rows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    for (const auto& row : rows) {
        const size_t place = row.letters.find(lower);
        if (place != std::string_view::npos) return static_cast<uint8_t>(row.first + place);
    }
    return 0;
}

// The key string of a key without a character code, as bytes that a constant
// table can point at.
template <uint8_t Code>
inline constexpr char keyBytes[2] = {'\0', static_cast<char>(Code)};
template <uint8_t Code>
constexpr std::string_view keyText() {
    return {keyBytes<Code>, 2};
}

}  // namespace skyloom::scan
