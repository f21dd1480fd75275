#include "platform/web/browser_keys.h"

#include "platform/input/utf8.h"

namespace skyloom {

namespace {

struct CodeName {
    std::string_view code;
    PcKey key;
    char letter = 0;  // what a symbol key types on a US keyboard without Shift
};

// KeyboardEvent.code names the key's place on a US keyboard, whatever the
// layout; letters and digits are matched by their pattern below.
constexpr CodeName codeNames[] = {
    {"Space", PcKey::space},
    {"Enter", PcKey::enter},
    {"Escape", PcKey::escape},
    {"Backspace", PcKey::backspace},
    {"Tab", PcKey::tab},
    {"ArrowUp", PcKey::up},
    {"ArrowDown", PcKey::down},
    {"ArrowLeft", PcKey::left},
    {"ArrowRight", PcKey::right},
    {"Home", PcKey::home},
    {"End", PcKey::end},
    {"PageUp", PcKey::pageUp},
    {"PageDown", PcKey::pageDown},
    {"Insert", PcKey::insert},
    {"Delete", PcKey::del},
    {"F1", PcKey::f1},
    {"F2", PcKey::f2},
    {"F3", PcKey::f3},
    {"F4", PcKey::f4},
    {"F5", PcKey::f5},
    {"F6", PcKey::f6},
    {"F7", PcKey::f7},
    {"F8", PcKey::f8},
    {"F9", PcKey::f9},
    {"F10", PcKey::f10},
    {"F11", PcKey::f11},
    {"F12", PcKey::f12},
    {"Numpad0", PcKey::keypad0},
    {"Numpad1", PcKey::keypad1},
    {"Numpad2", PcKey::keypad2},
    {"Numpad3", PcKey::keypad3},
    {"Numpad4", PcKey::keypad4},
    {"Numpad5", PcKey::keypad5},
    {"Numpad6", PcKey::keypad6},
    {"Numpad7", PcKey::keypad7},
    {"Numpad8", PcKey::keypad8},
    {"Numpad9", PcKey::keypad9},
    {"NumpadDecimal", PcKey::keypadPeriod},
    {"NumpadAdd", PcKey::keypadPlus},
    {"NumpadSubtract", PcKey::keypadMinus},
    {"NumpadMultiply", PcKey::keypadMultiply},
    {"NumpadDivide", PcKey::keypadDivide},
    {"NumpadEnter", PcKey::keypadEnter},
    {"Minus", PcKey::symbol, '-'},
    {"Equal", PcKey::symbol, '='},
    {"BracketLeft", PcKey::symbol, '['},
    {"BracketRight", PcKey::symbol, ']'},
    {"Backslash", PcKey::symbol, '\\'},
    {"Semicolon", PcKey::symbol, ';'},
    {"Quote", PcKey::symbol, '\''},
    {"Backquote", PcKey::symbol, '`'},
    {"Comma", PcKey::symbol, ','},
    {"Period", PcKey::symbol, '.'},
    {"Slash", PcKey::symbol, '/'},
    {"IntlBackslash", PcKey::symbol},
    {"IntlRo", PcKey::symbol},
    {"IntlYen", PcKey::symbol},
    {"ShiftLeft", PcKey::modifier},
    {"ShiftRight", PcKey::modifier},
    {"ControlLeft", PcKey::modifier},
    {"ControlRight", PcKey::modifier},
    {"AltLeft", PcKey::modifier},
    {"AltRight", PcKey::modifier},
    {"MetaLeft", PcKey::modifier},
    {"MetaRight", PcKey::modifier},
    {"OSLeft", PcKey::modifier},
    {"OSRight", PcKey::modifier},
    {"NumLock", PcKey::modifier},
    {"CapsLock", PcKey::modifier},
};

bool isKeypadDigitOrPoint(PcKey key) {
    return (key >= PcKey::keypad0 && key <= PcKey::keypad9) || key == PcKey::keypadPeriod;
}

// F5 reloads, F11 is full screen, F12 the developer tools: the PC still sees
// them, and so does the browser.
bool browserKeepsKey(std::string_view code) {
    return code == "F5" || code == "F11" || code == "F12";
}

}  // namespace

char32_t singleCharacter(std::string_view key) {
    if (key.empty()) return 0;
    std::string_view rest = key;
    const char32_t first = nextUtf8Character(rest);
    if (rest.empty()) return first;
    // Bytes that are no UTF-8 at all (a lone surrogate of the page's text
    // arrives so) stood for one character, lost on the way.
    if (first != replacementCharacter) return 0;
    while (!rest.empty()) {
        if (nextUtf8Character(rest) != replacementCharacter) return 0;
    }
    return replacementCharacter;
}

KeyPress browserKeyPress(const BrowserKeyEvent& event) {
    KeyPress press;
    press.shift = event.shift;
    press.ctrl = event.ctrl;
    press.alt = event.alt;
    press.numLock = event.numLockReport;
    const std::string_view code = event.code;
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
        press.key = PcKey::letter;
        press.letter = static_cast<char>(code[3] - 'A' + 'a');
    } else if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
        press.key = PcKey::digit;
        press.letter = code[5];
    } else {
        for (const CodeName& name : codeNames) {
            if (name.code == code) {
                press.key = name.key;
                press.letter = name.letter;
                break;
            }
        }
    }
    // A key the table does not know that types one character (a layout's own
    // key, a virtual keyboard) types that character.
    if (press.key == PcKey::other && singleCharacter(event.key) != 0) press.key = PcKey::symbol;
    // The key the browser reports already has NumLock and Shift applied: a
    // digit, or a cursor key ("ArrowUp", "Clear"). The lock state that gives
    // the same key with this Shift is the one the PC keyboard gets, also where
    // the browser knows no NumLock at all. Only a key that says neither
    // leaves it to the reported state.
    if (isKeypadDigitOrPoint(press.key) && event.key != "Unidentified" && !event.key.empty()) {
        const bool typesCharacter = singleCharacter(event.key) != 0;
        press.numLock = typesCharacter != event.shift;
    }
    // AltGr types a layout's third character, which browsers may report as
    // Ctrl and Alt held together.
    if (event.altGraph && singleCharacter(event.key) != 0) {
        press.ctrl = false;
        press.alt = false;
    }
    return press;
}

BrowserKeyResult translateBrowserKey(const BrowserKeyEvent& event) {
    BrowserKeyResult result{};
    // The system key's combinations belong to the desktop and the browser.
    if (event.meta) return result;
    // The PC's BIOS kept Pause for itself; with Ctrl it is Break, which this
    // program never reads.
    if (event.code == "Pause") {
        result.pause = !event.ctrl;
        result.keepFromBrowser = true;
        return result;
    }
    const KeyPress press = browserKeyPress(event);
    const KeyPressResult pc = translateKeyPress(press);
    if (pc.textFollows) {
        const char32_t character = singleCharacter(event.key);
        if (character != 0) result.key = translateTypedCharacter(character);
    } else {
        result.key = pc.key;
    }
    // Ctrl's combinations stay the browser's shortcuts too; the PC gets them as well.
    result.keepFromBrowser = result.key.length != 0 && !press.ctrl && !browserKeepsKey(event.code);
    return result;
}

uint32_t browserKeyCode(const BrowserKeyEvent& event) {
    // FNV-1a, folded to 24 bits: the few hundred codes browsers name stay apart.
    const std::string_view name = event.code.empty() ? event.key : event.code;
    uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return ((hash >> 24) ^ hash) & 0xFFFFFFu;
}

}  // namespace skyloom
