#include "platform/terminal/terminal_keys.h"

#include <curses.h>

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
    {KEY_UP, 72},     {KEY_DOWN, 80},      {KEY_LEFT, 75},   {KEY_RIGHT, 77},  {KEY_SR, 72},
    {KEY_SF, 80},     {KEY_SLEFT, 75},     {KEY_SRIGHT, 77}, {KEY_HOME, 71},   {KEY_END, 79},
    {KEY_PPAGE, 73},  {KEY_NPAGE, 81},     {KEY_IC, 82},     {KEY_DC, 83},     {KEY_SHOME, 71},
    {KEY_SEND, 79},   {KEY_SPREVIOUS, 73}, {KEY_SNEXT, 81},  {KEY_SIC, 82},    {KEY_SDC, 83},
    {KEY_BTAB, 15},   {KEY_F(11), 133},    {KEY_F(12), 134}, {KEY_F(23), 135}, {KEY_F(24), 136},
    {KEY_F(35), 137}, {KEY_F(36), 138},    {KEY_F(59), 139}, {KEY_F(60), 140},
};

struct FunctionKeyRow {
    int first;     // the library's code of the row's F1
    uint8_t scan;  // the PC's scan code of the row's F1; F2 to F10 follow it
};

constexpr FunctionKeyRow functionKeyRows[] = {
    {KEY_F(1), 59},    // F1 to F10
    {KEY_F(13), 84},   // Shift
    {KEY_F(25), 94},   // Ctrl
    {KEY_F(49), 104},  // Alt
};

// The PC scan codes of the letters A to Z.
constexpr uint8_t letterScans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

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
    if (character >= 'a' && character <= 'z') return scanKey(letterScans[character - 'a']);
    if (character >= 'A' && character <= 'Z') return scanKey(letterScans[character - 'A']);
    if (character >= '1' && character <= '9') {
        return scanKey(static_cast<uint8_t>(120 + (character - '1')));
    }
    if (character == '0') return scanKey(129);
    return {};
}

}  // namespace skyloom
