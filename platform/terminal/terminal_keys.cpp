#include "platform/terminal/terminal_keys.h"

#include <curses.h>

#include "base/scan_codes.h"
#include "platform/common/pc_keyboard.h"

namespace skyloom {

namespace {

constexpr uint8_t enterCode = 13;
constexpr uint8_t backspaceCode = 8;

// The keypad keys that defineKeypadKeys adds, as key codes past the
// library's own.
constexpr int keypadCodeBase = KEY_MAX + 1;

struct KeypadSequence {
    const char* sequence;
    uint8_t code;  // what the key types with NumLock on
};

constexpr KeypadSequence keypadSequences[] = {
    {"\033Op", '0'},       {"\033Oq", '1'}, {"\033Or", '2'}, {"\033Os", '3'}, {"\033Ot", '4'},
    {"\033Ou", '5'},       {"\033Ov", '6'}, {"\033Ow", '7'}, {"\033Ox", '8'}, {"\033Oy", '9'},
    {"\033Ok", '+'},       {"\033Om", '-'}, {"\033Oj", '*'}, {"\033Oo", '/'}, {"\033On", '.'},
    {"\033OM", enterCode}, {"\033OX", '='},
};
constexpr int keypadKeyCount = static_cast<int>(sizeof keypadSequences / sizeof keypadSequences[0]);

struct ScanKey {
    int code;
    uint8_t scan;
};

// Keys without a character code and the PC scan codes they send. Terminals
// report Shift, Ctrl and Alt with F1 to F12 as F13 to F24, F25 to F36 and
// F49 to F60.
constexpr ScanKey scanKeys[] = {
    {KEY_UP, scan::up},
    {KEY_DOWN, scan::down},
    {KEY_LEFT, scan::left},
    {KEY_RIGHT, scan::right},
    {KEY_SR, scan::up},
    {KEY_SF, scan::down},
    {KEY_SLEFT, scan::left},
    {KEY_SRIGHT, scan::right},
    {KEY_HOME, scan::home},
    {KEY_END, scan::end},
    {KEY_PPAGE, scan::pageUp},
    {KEY_NPAGE, scan::pageDown},
    {KEY_IC, scan::insert},
    {KEY_DC, scan::del},
    {KEY_SHOME, scan::home},
    {KEY_SEND, scan::end},
    {KEY_SPREVIOUS, scan::pageUp},
    {KEY_SNEXT, scan::pageDown},
    {KEY_SIC, scan::insert},
    {KEY_SDC, scan::del},
    {KEY_BTAB, scan::shiftTab},
    {KEY_F(11), scan::plainRow.f11},
    {KEY_F(12), scan::plainRow.f12},
    {KEY_F(23), scan::shiftRow.f11},
    {KEY_F(24), scan::shiftRow.f12},
    {KEY_F(35), scan::ctrlRow.f11},
    {KEY_F(36), scan::ctrlRow.f12},
    {KEY_F(59), scan::altRow.f11},
    {KEY_F(60), scan::altRow.f12},
};

struct FunctionKeyRow {
    int first;     // the library's code of the row's F1
    uint8_t scan;  // the PC's scan code of the row's F1; F2 to F10 follow it
};

constexpr FunctionKeyRow functionKeyRows[] = {
    {KEY_F(1), scan::plainRow.f1},   // F1 to F10
    {KEY_F(13), scan::shiftRow.f1},  // Shift
    {KEY_F(25), scan::ctrlRow.f1},   // Ctrl
    {KEY_F(49), scan::altRow.f1},    // Alt
};

}  // namespace

void defineKeypadKeys() {
    for (int i = 0; i < keypadKeyCount; ++i)
        define_key(keypadSequences[i].sequence, keypadCodeBase + i);
}

KeyString keyOfTerminalCode(int code) {
    if (code >= keypadCodeBase && code < keypadCodeBase + keypadKeyCount) {
        return characterKey(keypadSequences[code - keypadCodeBase].code);
    }
    switch (code) {
        case KEY_ENTER:
            return characterKey(enterCode);
        case KEY_BACKSPACE:
            return characterKey(backspaceCode);
        // The keypad's corners and centre, when the terminfo entry names them.
        case KEY_A1:
            return characterKey('7');
        case KEY_A3:
            return characterKey('9');
        case KEY_B2:
            return characterKey('5');
        case KEY_C1:
            return characterKey('1');
        case KEY_C3:
            return characterKey('3');
        default:
            break;
    }
    for (const FunctionKeyRow& row : functionKeyRows) {
        if (code >= row.first && code < row.first + 10) {
            return scanKey(static_cast<uint8_t>(row.scan + (code - row.first)));
        }
    }
    for (const ScanKey& key : scanKeys) {
        if (key.code == code) return scanKey(key.scan);
    }
    return {};
}

KeyString keyOfTypedCharacter(char32_t character) {
    if (character == '\r' || character == '\n') return characterKey(enterCode);
    if (character == 127) return characterKey(backspaceCode);
    if (character >= 1 && character < 127) return characterKey(static_cast<uint8_t>(character));
    // Letters beyond ASCII as the PC types them, where its code page has them.
    return translateTypedCharacter(character);
}

KeyString keyOfAltCharacter(char32_t character) {
    if ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')) {
        return scanKey(scan::letter(static_cast<char>(character)));
    }
    if (character >= '0' && character <= '9') {
        return scanKey(scan::altDigit(static_cast<char>(character)));
    }
    return {};
}

}  // namespace skyloom
