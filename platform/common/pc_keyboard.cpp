#include "platform/common/pc_keyboard.h"

#include "base/scan_codes.h"

namespace skyloom {

namespace {

// The keypad's ten digits and its period: the character with NumLock on, the
// scan code of the cursor key it doubles as with NumLock off (0: none, as
// for the 5 in the middle).
struct KeypadKeyCodes {
    char character;
    uint8_t scanCode;
};
constexpr KeypadKeyCodes keypadKeyCodes[11] = {
    {'0', scan::insert},   {'1', scan::end},  {'2', scan::down},
    {'3', scan::pageDown}, {'4', scan::left}, {'5', 0},
    {'6', scan::right},    {'7', scan::home}, {'8', scan::up},
    {'9', scan::pageUp},   {'.', scan::del},
};

// Unicode of code page 437's characters 128 to 255.
constexpr char16_t codePage437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Characters that the code page shows with a glyph made for a look-alike.
struct CodePageAlias {
    char32_t character;
    uint8_t code;
};
constexpr CodePageAlias codePage437Aliases[] = {
    {0x03B2, 225},  // Greek beta, drawn as the sharp s
    {0x03BC, 230},  // Greek mu, drawn as the micro sign
    {0x2126, 234},  // the ohm sign, drawn as omega
};

KeyPressResult sends(KeyString key) {
    return {key, false};
}
KeyPressResult sendsNothing() {
    return {{}, false};
}
KeyPressResult textFollows() {
    return {{}, true};
}

bool isFunctionKey(PcKey key) {
    return key >= PcKey::f1 && key <= PcKey::f12;
}
bool isKeypadDigitOrPeriod(PcKey key) {
    return key >= PcKey::keypad0 && key <= PcKey::keypadPeriod;
}

KeyPressResult functionKey(const KeyPress& press) {
    const int number = static_cast<int>(press.key) - static_cast<int>(PcKey::f1) + 1;
    // The BIOS looks at Alt first, then Ctrl, then Shift.
    const scan::FunctionRow row = press.alt     ? scan::altRow
                                  : press.ctrl  ? scan::ctrlRow
                                  : press.shift ? scan::shiftRow
                                                : scan::plainRow;
    return sends(scanKey(scan::functionKey(number, row)));
}

KeyPressResult keypadKey(const KeyPress& press) {
    const KeypadKeyCodes& codes =
        keypadKeyCodes[static_cast<int>(press.key) - static_cast<int>(PcKey::keypad0)];
    // Shift turns the keypad the other way, as NumLock does.
    if (press.numLock != press.shift)
        return sends(characterKey(static_cast<uint8_t>(codes.character)));
    if (codes.scanCode == 0) return sendsNothing();
    return sends(scanKey(codes.scanCode));
}

KeyPressResult letterKey(const KeyPress& press) {
    if (press.letter < 'a' || press.letter > 'z') return sendsNothing();
    const int position = press.letter - 'a';
    if (press.alt) return sends(scanKey(scan::letter(press.letter)));
    if (press.ctrl) return sends(characterKey(static_cast<uint8_t>(position + 1)));
    return textFollows();
}

KeyPressResult digitKey(const KeyPress& press) {
    if (press.letter < '0' || press.letter > '9') return sendsNothing();
    // Alt with 1 to 9 and 0 gives 120 to 129; Ctrl with a digit gives
    // nothing the system could use, so nothing.
    if (press.alt) return sends(scanKey(scan::altDigit(press.letter)));
    if (press.ctrl) return sendsNothing();
    return textFollows();
}

}  // namespace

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
            return press.ctrl || press.alt ? sendsNothing() : textFollows();
        case PcKey::space:
            return press.ctrl || press.alt ? sends(characterKey(' ')) : textFollows();
        case PcKey::enter:
        case PcKey::keypadEnter:
            return sends(characterKey(13));
        case PcKey::escape:
            return sends(characterKey(27));
        case PcKey::backspace:
            return sends(characterKey(8));
        case PcKey::tab:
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
    // The control characters come from their keys, not as typed text.
    if (character >= 0x20 && character < 0x7F) return characterKey(static_cast<uint8_t>(character));
    if (character < 0xA0) return {};
    for (int i = 0; i < 128; ++i) {
        if (codePage437High[i] == character) return characterKey(static_cast<uint8_t>(128 + i));
    }
    for (const CodePageAlias& alias : codePage437Aliases) {
        if (alias.character == character) return characterKey(alias.code);
    }
    return {};
}

}  // namespace skyloom
