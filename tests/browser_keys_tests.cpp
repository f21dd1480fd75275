/*
 * Checks how a browser's keyboard event becomes a PC key, given what it types (key), where it sits
 * (code) and the modifier flags. browserKeyPress is tested for the place, letter and NumLock state
 * it works out, translateBrowserKey for the bytes the PC receives and for whether the event is
 * kept from the browser, and browserKeyCode for a number that identifies the physical key. The
 * tests share no state: each builds its events with keyEvent and then sets the flags it needs.
 */
#include "platform/input/utf8.h"
#include "platform/web/browser_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace skyloom {
namespace {

BrowserKeyEvent keyEvent(std::string_view key, std::string_view code) {
    BrowserKeyEvent event;
    event.key = key;
    event.code = code;
    return event;
}

std::string bytes(const KeyString& key) {
    return std::string(key.view());
}

struct PlaceCase {
    std::string_view code;
    PcKey key;
    char letter;
};

TEST(BrowserKeys, TheCodeNamesTheKeysPlace) {
    const PlaceCase cases[] = {
        {"KeyA", PcKey::letter, 'a'},
        {"KeyZ", PcKey::letter, 'z'},
        {"Digit0", PcKey::digit, '0'},
        {"Digit9", PcKey::digit, '9'},
        {"ArrowUp", PcKey::up, 0},
        {"ArrowLeft", PcKey::left, 0},
        {"Escape", PcKey::escape, 0},
        {"F10", PcKey::f10, 0},
        {"Numpad5", PcKey::keypad5, 0},
        {"NumpadAdd", PcKey::keypadPlus, 0},
        {"NumpadSubtract", PcKey::keypadMinus, 0},
        {"Minus", PcKey::symbol, '-'},
        {"Backslash", PcKey::symbol, '\\'},
        {"IntlBackslash", PcKey::symbol, 0},
        {"ShiftLeft", PcKey::modifier, 0},
        {"NumLock", PcKey::modifier, 0},
        {"KeyAB", PcKey::other, 0},
        {"Digit", PcKey::other, 0},
        {"AudioVolumeUp", PcKey::other, 0},
    };
    for (const PlaceCase& c : cases) {
        // "Unidentified" names no key, so the answer can come only from the code. KeyAB and Digit
        // must give other: a known prefix is not enough without exactly one letter or digit after
        // it.
        const KeyPress press = browserKeyPress(keyEvent("Unidentified", c.code));
        EXPECT_EQ(press.key, c.key) << c.code;
        EXPECT_EQ(press.letter, c.letter) << c.code;
    }
}

TEST(BrowserKeys, AKeyTheTableDoesNotKnowTypesItsCharacter) {
    // Without a code the key string decides: é is two bytes in UTF-8 but one character, hence a
    // symbol, while Process is a name of several characters.
    EXPECT_EQ(browserKeyPress(keyEvent("é", "")).key, PcKey::symbol);
    EXPECT_EQ(browserKeyPress(keyEvent("Process", "")).key, PcKey::other);
}

// A digit in key means NumLock on, and a navigation name or Clear means off; Shift reverses either
// reading. numLockReport counts only when key says neither, as the Unidentified cases at the end
// show with both values.
TEST(BrowserKeys, TheKeypadsKeyTellsTheNumLockState) {
    BrowserKeyEvent event = keyEvent("8", "Numpad8");
    event.numLockReport = false;  // the key wins over a lock state the browser lacks
    EXPECT_TRUE(browserKeyPress(event).numLock);
    event = keyEvent("ArrowUp", "Numpad8");
    EXPECT_FALSE(browserKeyPress(event).numLock);
    event = keyEvent("Clear", "Numpad5");
    EXPECT_FALSE(browserKeyPress(event).numLock);
    event = keyEvent("ArrowUp", "Numpad8");  // NumLock on, turned round by Shift
    event.shift = true;
    EXPECT_TRUE(browserKeyPress(event).numLock);
    event = keyEvent("8", "Numpad8");  // NumLock off, turned round by Shift
    event.shift = true;
    EXPECT_FALSE(browserKeyPress(event).numLock);
    event = keyEvent("Unidentified", "Numpad4");
    event.numLockReport = false;
    EXPECT_FALSE(browserKeyPress(event).numLock);
    event.numLockReport = true;
    EXPECT_TRUE(browserKeyPress(event).numLock);
}

TEST(BrowserKeys, AltGraphTypesTheLayoutsCharacter) {
    BrowserKeyEvent event = keyEvent("@", "KeyQ");
    // Windows browsers report AltGr as Ctrl and Alt held together, as when a German layout types @
    // with AltGr+Q. Both flags must be dropped, or the press would count as a Ctrl+Alt
    // combination.
    event.ctrl = event.alt = event.altGraph = true;
    const KeyPress press = browserKeyPress(event);
    EXPECT_FALSE(press.ctrl);
    EXPECT_FALSE(press.alt);
}

// The result is 0 when the string is empty or goes on after its first character, and
// replacementCharacter when it starts malformed: C3 opens a two-byte sequence that is cut short,
// and 80 is a continuation byte with no opening. An a followed by 80 gives 0, because the a is
// already complete.
TEST(BrowserKeys, SingleCharacterDecodesOneUtf8Character) {
    EXPECT_EQ(singleCharacter("a"), U'a');
    EXPECT_EQ(singleCharacter("é"), U'é');
    EXPECT_EQ(singleCharacter("€"), U'€');
    EXPECT_EQ(singleCharacter("😀"), U'😀');
    EXPECT_EQ(singleCharacter(""), 0u);
    EXPECT_EQ(singleCharacter("ab"), 0u);
    EXPECT_EQ(singleCharacter("Enter"), 0u);
    EXPECT_EQ(singleCharacter("\xC3"), replacementCharacter);
    EXPECT_EQ(singleCharacter("\x80"), replacementCharacter);
    EXPECT_EQ(singleCharacter("a\x80"), 0u);
}

struct KeyCase {
    std::string_view key;
    std::string_view code;
    // A std::string because arrow keys start with a zero byte; their rows need the s suffix, as a
    // plain literal would be cut off at that zero.
    std::string pcKey;
    bool kept;
};

TEST(BrowserKeys, FlightKeysReachTheQueueAndStayAwayFromThePage) {
    using namespace std::string_literals;
    // In these rows a key that yields bytes is kept from the browser and one that yields none is
    // left to it. Arrows and Delete give 0 and a scan code: 0x48 is 72, the up arrow, from the
    // arrow block and the keypad alike.
    const KeyCase cases[] = {
        {"a", "KeyA", "a", true},
        {"A", "KeyA", "A", true},
        {"a", "KeyQ", "a", true},  // a layout's own letters
        {"+", "Equal", "+", true},
        {"-", "NumpadSubtract", "-", true},
        {"8", "Numpad8", "8", true},
        {"5", "Numpad5", "5", true},
        {"ArrowUp", "Numpad8", "\0\x48"s, true},  // NumLock off: the arrow
        {"Clear", "Numpad5", "", false},          // NumLock off: nothing
        {".", "NumpadDecimal", ".", true},
        {"Delete", "NumpadDecimal", "\0\x53"s, true},
        {"ArrowUp", "ArrowUp", "\0\x48"s, true},
        {"ArrowDown", "ArrowDown", "\0\x50"s, true},
        {"ArrowLeft", "ArrowLeft", "\0\x4b"s, true},
        {"ArrowRight", "ArrowRight", "\0\x4d"s, true},
        {"Escape", "Escape", "\x1b", true},
        {"Enter", "Enter", "\r", true},
        {" ", "Space", " ", true},
        {"Shift", "ShiftLeft", "", false},
        {"Dead", "BracketLeft", "", false},
    };
    for (const KeyCase& c : cases) {
        const BrowserKeyResult result = translateBrowserKey(keyEvent(c.key, c.code));
        EXPECT_EQ(bytes(result.key), c.pcKey) << c.key << " " << c.code;
        EXPECT_EQ(result.keepFromBrowser, c.kept) << c.key << " " << c.code;
    }
}

TEST(BrowserKeys, ShiftOnTheKeypadGivesWhatTheBrowserShows) {
    using namespace std::string_literals;
    // Shift must not be applied a second time, since key already shows its effect: ArrowLeft with
    // Shift stays 0 and 75 although it implies NumLock on.
    BrowserKeyEvent arrow = keyEvent("ArrowLeft", "Numpad4");
    arrow.shift = true;
    EXPECT_EQ(bytes(translateBrowserKey(arrow).key), "\0\x4b"s);
    BrowserKeyEvent digit = keyEvent("4", "Numpad4");
    digit.shift = true;
    EXPECT_EQ(bytes(translateBrowserKey(digit).key), "4");
}

TEST(BrowserKeys, TheBrowsersOwnShortcutsStayTheBrowsers) {
    BrowserKeyEvent reload = keyEvent("F5", "F5");
    EXPECT_FALSE(translateBrowserKey(reload).keepFromBrowser);
    BrowserKeyEvent fullScreen = keyEvent("F11", "F11");
    EXPECT_FALSE(translateBrowserKey(fullScreen).keepFromBrowser);
    BrowserKeyEvent ctrlR = keyEvent("r", "KeyR");
    ctrlR.ctrl = true;
    const BrowserKeyResult ctrl = translateBrowserKey(ctrlR);
    // R is the 18th letter, and Ctrl with a letter gives its place in the alphabet, 0x12.
    EXPECT_EQ(bytes(ctrl.key), "\x12");  // the PC still sees Ctrl+R
    EXPECT_FALSE(ctrl.keepFromBrowser);
    BrowserKeyEvent meta = keyEvent("q", "KeyQ");
    meta.meta = true;
    const BrowserKeyResult system = translateBrowserKey(meta);
    EXPECT_EQ(system.key.length, 0);
    EXPECT_FALSE(system.keepFromBrowser);
}

TEST(BrowserKeys, CtrlWithBracketsBackslashAndMinusGivesThePcsControlCharacters) {
    // A control character is the low five bits of the ASCII code: 91 for the left bracket gives
    // 27. Minus, 45, would give 13 that way, so it needs its own rule; 31 belongs to the
    // underscore, 95, on the same key of a US keyboard.
    const std::pair<std::string_view, int> cases[] = {
        {"BracketLeft", 27}, {"Backslash", 28}, {"BracketRight", 29}, {"Minus", 31}};
    for (const auto& [code, character] : cases) {
        BrowserKeyEvent event = keyEvent("Unidentified", code);
        event.ctrl = true;
        const BrowserKeyResult result = translateBrowserKey(event);
        EXPECT_EQ(bytes(result.key), std::string(1, static_cast<char>(character))) << code;
        EXPECT_FALSE(result.keepFromBrowser) << code;  // Ctrl's combinations stay the browser's too
    }
}

TEST(BrowserKeys, AltCombinationsAreThePcs) {
    using namespace std::string_literals;
    // Alt gives F1 a scan code of its own, 104 in place of 59, and unlike Ctrl it keeps the event
    // from the browser.
    BrowserKeyEvent altF1 = keyEvent("F1", "F1");
    altF1.alt = true;
    const BrowserKeyResult result = translateBrowserKey(altF1);
    EXPECT_EQ(bytes(result.key), "\0\x68"s);  // Alt+F1: 0, 104
    EXPECT_TRUE(result.keepFromBrowser);
}

// The key stays empty yet the event is kept from the browser, because the pause is reported
// through its own flag. Ctrl+Pause has the same code but is Break, which browsers name Cancel, so
// the code alone must not set the flag.
TEST(BrowserKeys, PauseIsTheMachinesAndTypesNothing) {
    const BrowserKeyResult pause = translateBrowserKey(keyEvent("Pause", "Pause"));
    EXPECT_TRUE(pause.pause);
    EXPECT_EQ(pause.key.length, 0);
    EXPECT_TRUE(pause.keepFromBrowser);
    BrowserKeyEvent ctrlBreak = keyEvent("Cancel", "Pause");
    ctrlBreak.ctrl = true;
    EXPECT_FALSE(translateBrowserKey(ctrlBreak).pause);
    EXPECT_FALSE(translateBrowserKey(keyEvent("p", "KeyP")).pause);
}

TEST(BrowserKeys, EachPhysicalKeyHasItsOwnCodeWhateverItTypes) {
    // The codes of a full keyboard, and more, as browsers name them.
    std::vector<std::string> codes = {
        "Space",         "Enter",           "Escape",          "Backspace",      "Tab",
        "ArrowUp",       "ArrowDown",       "ArrowLeft",       "ArrowRight",     "Home",
        "End",           "PageUp",          "PageDown",        "Insert",         "Delete",
        "NumpadDecimal", "NumpadAdd",       "NumpadSubtract",  "NumpadMultiply", "NumpadDivide",
        "NumpadEnter",   "NumpadEqual",     "NumpadComma",     "Minus",          "Equal",
        "BracketLeft",   "BracketRight",    "Backslash",       "Semicolon",      "Quote",
        "Backquote",     "Comma",           "Period",          "Slash",          "IntlBackslash",
        "IntlRo",        "IntlYen",         "ShiftLeft",       "ShiftRight",     "ControlLeft",
        "ControlRight",  "AltLeft",         "AltRight",        "MetaLeft",       "MetaRight",
        "OSLeft",        "OSRight",         "NumLock",         "CapsLock",       "ScrollLock",
        "PrintScreen",   "Pause",           "ContextMenu",     "Lang1",          "Lang2",
        "Convert",       "NonConvert",      "KanaMode",        "Power",          "BrowserBack",
        "AudioVolumeUp", "AudioVolumeDown", "AudioVolumeMute", "MediaPlayPause", "Fn"};
    for (char c = 'A'; c <= 'Z'; ++c)
        codes.push_back(std::string("Key") + c);
    for (char c = '0'; c <= '9'; ++c) {
        codes.push_back(std::string("Digit") + c);
        codes.push_back(std::string("Numpad") + c);
    }
    for (int f = 1; f <= 24; ++f)
        codes.push_back("F" + std::to_string(f));
    // insert reports false for a number already present, so a clash names the later of the two
    // codes. A shared number would let the release of one key pass for the release of the other.
    std::set<uint32_t> seen;
    for (const std::string& code : codes) {
        const uint32_t id = browserKeyCode(keyEvent("Unidentified", code));
        EXPECT_LT(id, 1u << 24) << code;
        EXPECT_TRUE(seen.insert(id).second) << code << " shares its number";
    }
    // Its keydown and keyup name one key, whatever the modifiers made it type.
    EXPECT_EQ(browserKeyCode(keyEvent("A", "KeyA")), browserKeyCode(keyEvent("a", "KeyA")));
    // NumLock may change between press and release, turning 8 into ArrowUp, and the number must
    // still match.
    EXPECT_EQ(browserKeyCode(keyEvent("ArrowUp", "Numpad8")),
              browserKeyCode(keyEvent("8", "Numpad8")));
    // A key with no code is told apart by what it types.
    EXPECT_NE(browserKeyCode(keyEvent("a", "")), browserKeyCode(keyEvent("b", "")));
    EXPECT_EQ(browserKeyCode(keyEvent("a", "")), browserKeyCode(keyEvent("a", "")));
}

}  // namespace
}  // namespace skyloom
