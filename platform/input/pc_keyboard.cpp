/*
 * Translates a key press into the key string a PC keyboard sends, or reports that the host's text
 * event will carry the character. Function keys and keypad digits are picked out by their range in
 * PcKey, and the other keys by a switch. Letters, digits, symbols and the space wait for text only
 * when neither Ctrl nor Alt is held; translateTypedCharacter then turns that text into a key
 * string. Nothing is remembered between calls, so each press must carry its own modifiers.
 */
#include "platform/input/pc_keyboard.h"

#include "base/scan_codes.h"
#include "platform/input/code_page_437.h"

namespace skyloom {

namespace {

// The keypad's ten digits and its period: the character with NumLock on, the
// scan code of the cursor key it doubles as with NumLock off (0: none, as
// for the 5 in the middle).
struct KeypadKeyCodes {
    char character;
    uint8_t scanCode;
};
// Indexed by the key's distance from PcKey::keypad0, so the rows must keep the order of the enum:
// keypad0 to keypad9, then keypadPeriod.
constexpr KeypadKeyCodes keypadKeyCodes[11] = {
    {'0', scan::insert},   {'1', scan::end},  {'2', scan::down},
    {'3', scan::pageDown}, {'4', scan::left}, {'5', 0},
    {'6', scan::right},    {'7', scan::home}, {'8', scan::up},
    {'9', scan::pageUp},   {'.', scan::del},
};

KeyPressResult sends(KeyString key) {
    return {key, false};
}
KeyPressResult sendsNothing() {
    return {{}, false};
}
// The key stays empty so that the character is not queued twice, once for the press and once for
// its text.
KeyPressResult textFollows() {
    return {{}, true};
}

// Relies on f1 to f12 standing together and in order in PcKey, as functionKey does when it works
// out the number.
bool isFunctionKey(PcKey key) {
    return key >= PcKey::f1 && key <= PcKey::f12;
}
bool isKeypadDigitOrPeriod(PcKey key) {
    return key >= PcKey::keypad0 && key <= PcKey::keypadPeriod;
}

// With several modifiers held, one row is chosen: Alt and Shift with F3 give number 3 in the Alt
// row.
KeyPressResult functionKey(const KeyPress& press) {
    const int number = static_cast<int>(press.key) - static_cast<int>(PcKey::f1) + 1;
    // The BIOS looks at Alt first, then Ctrl, then Shift.
    const scan::FunctionRow row = press.alt     ? scan::altRow
                                  : press.ctrl  ? scan::ctrlRow
                                  : press.shift ? scan::shiftRow
                                                : scan::plainRow;
    return sends(scanKey(scan::functionKey(number, row)));
}

// Only for keypad0 to keypadPeriod, as any other key would index outside the table. With NumLock
// on, the 7 key types 7 and Shift makes it Home; with NumLock off it is the other way round. Ctrl
// and Alt are not looked at.
KeyPressResult keypadKey(const KeyPress& press) {
    const KeypadKeyCodes& codes =
        keypadKeyCodes[static_cast<int>(press.key) - static_cast<int>(PcKey::keypad0)];
    // Shift turns the keypad the other way, as NumLock does.
    if (press.numLock != press.shift)
        return sends(characterKey(static_cast<uint8_t>(codes.character)));
    if (codes.scanCode == 0) return sendsNothing();
    return sends(scanKey(codes.scanCode));
}

// Needs the lower-case letter whatever Shift says; the case of a typed letter comes with the text
// event. Alt wins over Ctrl. Ctrl with c has position 2 and sends character 3.
KeyPressResult letterKey(const KeyPress& press) {
    if (press.letter < 'a' || press.letter > 'z') return sendsNothing();
    const int position = press.letter - 'a';
    if (press.alt) return sends(scanKey(scan::letter(press.letter)));
    if (press.ctrl) return sends(characterKey(static_cast<uint8_t>(position + 1)));
    return textFollows();
}

KeyPressResult digitKey(const KeyPress& press) {
    // Without this check a press whose letter was not filled in would reach scan::altDigit with
    // something that is no digit.
    if (press.letter < '0' || press.letter > '9') return sendsNothing();
    if (press.alt) return sends(scanKey(scan::altDigit(press.letter)));
    // Of the digits, Ctrl gives something only with 2 (the character 0,
    // which the BIOS sends as a key without a character code) and 6.
    if (press.ctrl) {
        if (press.letter == '2') return sends(scanKey(scan::ctrl2));
        if (press.letter == '6') return sends(characterKey(30));
        return sendsNothing();
    }
    return textFollows();
}

// Ctrl gives the control characters 27, 28, 29 and 31 with the keys that
// type [ \ ] and -; Alt and Ctrl give nothing with any other symbol.
KeyPressResult symbolKey(const KeyPress& press) {
    // Tested before Ctrl, so Ctrl and Alt together with [ send nothing rather than 27.
    if (press.alt) return sendsNothing();
    if (!press.ctrl) return textFollows();
    switch (press.letter) {
        case '[':
            return sends(characterKey(27));
        case '\\':
            return sends(characterKey(28));
        case ']':
            return sends(characterKey(29));
        case '-':
            return sends(characterKey(31));
        // Also takes a symbol whose US character the host did not know, where letter is 0.
        default:
            return sendsNothing();
    }
}

}  // namespace

// The two range tests come first because the switch has no cases for those keys: they would fall
// to its default and send nothing.
KeyPressResult translateKeyPress(const KeyPress& press) {
    if (isFunctionKey(press.key)) return functionKey(press);
    if (isKeypadDigitOrPeriod(press.key)) return keypadKey(press);
    switch (press.key) {
        case PcKey::other:
        case PcKey::modifier:
            return sendsNothing();
        case PcKey::letter:
            return letterKey(press);
        case PcKey::digit:
            return digitKey(press);
        case PcKey::symbol:
            return symbolKey(press);
        case PcKey::space:
            // Unlike the symbols, the space still types itself with Ctrl or Alt. Just one of the
            // two ways is taken, so it is queued once.
            return press.ctrl || press.alt ? sends(characterKey(' ')) : textFollows();
        case PcKey::enter:
        case PcKey::keypadEnter:
            return sends(characterKey(13));
        case PcKey::escape:
            return sends(characterKey(27));
        case PcKey::backspace:
            return sends(characterKey(8));
        case PcKey::tab:
            // Shift makes Tab a scan code instead of character 9; Ctrl and Alt change nothing
            // here.
            return sends(press.shift ? scanKey(scan::shiftTab) : characterKey(9));
        case PcKey::up:
            return sends(scanKey(scan::up));
        case PcKey::down:
            return sends(scanKey(scan::down));
        case PcKey::left:
            return sends(scanKey(scan::left));
        case PcKey::right:
            return sends(scanKey(scan::right));
        case PcKey::home:
            return sends(scanKey(scan::home));
        case PcKey::end:
            return sends(scanKey(scan::end));
        case PcKey::pageUp:
            return sends(scanKey(scan::pageUp));
        case PcKey::pageDown:
            return sends(scanKey(scan::pageDown));
        case PcKey::insert:
            return sends(scanKey(scan::insert));
        case PcKey::del:
            return sends(scanKey(scan::del));
        // The keypad's operators send their character whatever NumLock and the modifiers are,
        // unlike its digits.
        case PcKey::keypadPlus:
            return sends(characterKey('+'));
        case PcKey::keypadMinus:
            return sends(characterKey('-'));
        case PcKey::keypadMultiply:
            return sends(characterKey('*'));
        case PcKey::keypadDivide:
            return sends(characterKey('/'));
        default:
            return sendsNothing();
    }
}

KeyString translateTypedCharacter(char32_t character) {
    const uint8_t code = codePage437OfUnicode(character);
    // Code 0 stands for no character, and a lone 0 is no key, so callers must expect an empty key
    // string.
    if (code == 0) return {};
    return characterKey(code);
}

}  // namespace skyloom
