// What the PC keyboard sends for each key press, and how a stream of key and
// text events becomes exactly one key string per press.
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "display/machine.h"
#include "platform/input/code_page_437.h"
#include "platform/input/pc_keyboard.h"
#include "platform/window/key_event_feed.h"

namespace skyloom {
namespace {

// Copies by length, so a key string that starts with a zero byte is kept whole.
std::string bytes(const KeyString& key) {
    return std::string(key.view());
}
std::string chars(char c) {
    return std::string(1, c);
}
// The list form keeps the leading zero byte, where a string literal passed as a pointer would end
// at it. Codes above 127, such as 133, may become negative chars, but the byte is the same on both
// sides of the comparison.
std::string scan(int code) {
    return std::string{'\0', static_cast<char>(code)};
}

// NumLock is on unless numLockOff is applied, as the plain keypad cases show by sending digits.
KeyPress press(PcKey key, char letter = 0) {
    KeyPress p;
    p.key = key;
    p.letter = letter;
    return p;
}
// Takes and returns a copy, as do the helpers below, so modifiers can be nested around one press.
KeyPress withShift(KeyPress p) {
    p.shift = true;
    return p;
}
KeyPress withCtrl(KeyPress p) {
    p.ctrl = true;
    return p;
}
KeyPress withAlt(KeyPress p) {
    p.alt = true;
    return p;
}
KeyPress numLockOff(KeyPress p) {
    p.numLock = false;
    return p;
}

// An empty string has two meanings, told apart by textFollows: when true, the characters come with
// a later text event; when false, the press types nothing at all.
struct PressCase {
    const char* name;
    KeyPress press;
    std::string sends;  // empty: nothing
    bool textFollows;
};

// GoogleTest finds this by its name and argument type, and prints the case name instead of raw
// bytes.
void PrintTo(const PressCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyPressTest : public ::testing::TestWithParam<PressCase> {};

// Both parts of the result matter. A correct string with a wrong textFollows would make the feed
// lose the character or type it twice.
TEST_P(KeyPressTest, SendsThePcKeyString) {
    const PressCase& c = GetParam();
    const KeyPressResult result = translateKeyPress(c.press);
    EXPECT_EQ(bytes(result.key), c.sends);
    EXPECT_EQ(result.textFollows, c.textFollows);
}

// Several groups follow simple sums. Ctrl with a letter gives its place in the alphabet, so m
// gives 13, the same byte as Enter. F1 to F10 count up from 59, from 84 with Shift, from 94 with
// Ctrl and from 104 with Alt, so Alt with F5 is 104 + 4 = 108. Alt wins when Ctrl is held as well.
// Alt with a digit counts from 120 for 1, and 0 comes last at 129.
const PressCase pressCases[] = {
    // Characters come from the text the operating system types.
    {"Letter", press(PcKey::letter, 'q'), "", true},
    {"ShiftLetter", withShift(press(PcKey::letter, 'q')), "", true},
    {"Digit", press(PcKey::digit, '7'), "", true},
    {"Symbol", press(PcKey::symbol), "", true},
    {"Space", press(PcKey::space), "", true},
    // Keys with a control character.
    {"Enter", press(PcKey::enter), chars(13), false},
    {"Escape", press(PcKey::escape), chars(27), false},
    {"Backspace", press(PcKey::backspace), chars(8), false},
    {"Tab", press(PcKey::tab), chars(9), false},
    {"ShiftTab", withShift(press(PcKey::tab)), scan(15), false},
    {"CtrlA", withCtrl(press(PcKey::letter, 'a')), chars(1), false},
    {"CtrlM", withCtrl(press(PcKey::letter, 'm')), chars(13), false},
    {"CtrlZ", withCtrl(press(PcKey::letter, 'z')), chars(26), false},
    {"CtrlSpace", withCtrl(press(PcKey::space)), chars(' '), false},
    {"CtrlDigit", withCtrl(press(PcKey::digit, '1')), "", false},
    {"Ctrl2", withCtrl(press(PcKey::digit, '2')), scan(3), false},
    {"Ctrl6", withCtrl(press(PcKey::digit, '6')), chars(30), false},
    {"CtrlSymbol", withCtrl(press(PcKey::symbol)), "", false},
    {"CtrlLeftBracket", withCtrl(press(PcKey::symbol, '[')), chars(27), false},
    {"CtrlBackslash", withCtrl(press(PcKey::symbol, '\\')), chars(28), false},
    {"CtrlRightBracket", withCtrl(press(PcKey::symbol, ']')), chars(29), false},
    {"CtrlMinus", withCtrl(press(PcKey::symbol, '-')), chars(31), false},
    {"CtrlEquals", withCtrl(press(PcKey::symbol, '=')), "", false},
    {"AltBackslash", withAlt(press(PcKey::symbol, '\\')), "", false},
    {"Backslash", press(PcKey::symbol, '\\'), "", true},
    // Keys without a character: 0 and the scan code.
    {"Up", press(PcKey::up), scan(72), false},
    {"Down", press(PcKey::down), scan(80), false},
    {"Left", press(PcKey::left), scan(75), false},
    {"Right", press(PcKey::right), scan(77), false},
    {"ShiftUp", withShift(press(PcKey::up)), scan(72), false},
    {"Home", press(PcKey::home), scan(71), false},
    {"End", press(PcKey::end), scan(79), false},
    {"PageUp", press(PcKey::pageUp), scan(73), false},
    {"PageDown", press(PcKey::pageDown), scan(81), false},
    {"Insert", press(PcKey::insert), scan(82), false},
    {"Delete", press(PcKey::del), scan(83), false},
    {"F1", press(PcKey::f1), scan(59), false},
    {"F10", press(PcKey::f10), scan(68), false},
    {"F11", press(PcKey::f11), scan(133), false},
    {"F12", press(PcKey::f12), scan(134), false},
    {"ShiftF1", withShift(press(PcKey::f1)), scan(84), false},
    {"ShiftF10", withShift(press(PcKey::f10)), scan(93), false},
    {"CtrlF1", withCtrl(press(PcKey::f1)), scan(94), false},
    {"CtrlF10", withCtrl(press(PcKey::f10)), scan(103), false},
    {"AltF1", withAlt(press(PcKey::f1)), scan(104), false},
    {"AltF10", withAlt(press(PcKey::f10)), scan(113), false},
    {"AltBeforeCtrlF5", withCtrl(withAlt(press(PcKey::f5))), scan(108), false},
    {"ShiftF11", withShift(press(PcKey::f11)), scan(135), false},
    {"AltF12", withAlt(press(PcKey::f12)), scan(140), false},
    // Alt with a letter: the letter's place on the PC keyboard.
    {"AltQ", withAlt(press(PcKey::letter, 'q')), scan(16), false},
    {"AltP", withAlt(press(PcKey::letter, 'p')), scan(25), false},
    {"AltA", withAlt(press(PcKey::letter, 'a')), scan(30), false},
    {"AltL", withAlt(press(PcKey::letter, 'l')), scan(38), false},
    {"AltZ", withAlt(press(PcKey::letter, 'z')), scan(44), false},
    {"AltM", withAlt(press(PcKey::letter, 'm')), scan(50), false},
    {"AltShiftF", withShift(withAlt(press(PcKey::letter, 'f'))), scan(33), false},
    {"Alt1", withAlt(press(PcKey::digit, '1')), scan(120), false},
    {"Alt0", withAlt(press(PcKey::digit, '0')), scan(129), false},
    // The keypad with NumLock on gives its characters ...
    {"Keypad8NumLock", press(PcKey::keypad8), chars('8'), false},
    {"Keypad5NumLock", press(PcKey::keypad5), chars('5'), false},
    {"Keypad0NumLock", press(PcKey::keypad0), chars('0'), false},
    {"KeypadPeriodNumLock", press(PcKey::keypadPeriod), chars('.'), false},
    {"KeypadPlus", press(PcKey::keypadPlus), chars('+'), false},
    {"KeypadMinus", press(PcKey::keypadMinus), chars('-'), false},
    {"KeypadMultiply", press(PcKey::keypadMultiply), chars('*'), false},
    {"KeypadDivide", press(PcKey::keypadDivide), chars('/'), false},
    {"KeypadEnter", press(PcKey::keypadEnter), chars(13), false},
    // ... and with NumLock off the cursor keys it doubles as.
    {"Keypad8", numLockOff(press(PcKey::keypad8)), scan(72), false},
    {"Keypad2", numLockOff(press(PcKey::keypad2)), scan(80), false},
    {"Keypad4", numLockOff(press(PcKey::keypad4)), scan(75), false},
    {"Keypad6", numLockOff(press(PcKey::keypad6)), scan(77), false},
    {"Keypad7", numLockOff(press(PcKey::keypad7)), scan(71), false},
    {"Keypad1", numLockOff(press(PcKey::keypad1)), scan(79), false},
    {"Keypad9", numLockOff(press(PcKey::keypad9)), scan(73), false},
    {"Keypad3", numLockOff(press(PcKey::keypad3)), scan(81), false},
    {"Keypad0", numLockOff(press(PcKey::keypad0)), scan(82), false},
    {"KeypadPeriod", numLockOff(press(PcKey::keypadPeriod)), scan(83), false},
    {"Keypad5", numLockOff(press(PcKey::keypad5)), "", false},
    {"KeypadPlusNumLockOff", numLockOff(press(PcKey::keypadPlus)), chars('+'), false},
    {"KeypadEnterNumLockOff", numLockOff(press(PcKey::keypadEnter)), chars(13), false},
    // Shift turns the keypad the other way.
    {"ShiftKeypad8NumLock", withShift(press(PcKey::keypad8)), scan(72), false},
    {"ShiftKeypad8", withShift(numLockOff(press(PcKey::keypad8))), chars('8'), false},
    // Modifiers alone, and keys the PC has no code for, give nothing.
    {"Modifier", press(PcKey::modifier), "", false},
    {"ShiftModifier", withShift(press(PcKey::modifier)), "", false},
    {"Other", press(PcKey::other), "", false},
};

// GoogleTest needs these names to be unique and made of letters, digits or underscores, so a new
// row cannot be called Ctrl+A.
std::string caseName(const ::testing::TestParamInfo<PressCase>& test) {
    return test.param.name;
}

// The parts join into names such as Keys/KeyPressTest.SendsThePcKeyString/CtrlA, which a test
// filter can pick out.
INSTANTIATE_TEST_SUITE_P(Keys, KeyPressTest, ::testing::ValuesIn(pressCases), caseName);

TEST(TypedCharacterTest, AsciiIsItself) {
    EXPECT_EQ(bytes(translateTypedCharacter(U' ')), " ");
    EXPECT_EQ(bytes(translateTypedCharacter(U'a')), "a");
    EXPECT_EQ(bytes(translateTypedCharacter(U'Q')), "Q");
    EXPECT_EQ(bytes(translateTypedCharacter(U'~')), "~");
}

// Two characters may share one code: the German sharp s and the Greek beta both give 225, and the
// micro sign and the Greek mu both give 230. The no-break space gives 255.
TEST(TypedCharacterTest, OtherCharactersGoToCodePage437) {
    const std::pair<char32_t, int> cases[] = {
        {U'Ç', 128}, {U'ü', 129}, {U'é', 130}, {U'å', 134}, {U'Å', 143}, {U'É', 144}, {U'æ', 145},
        {U'ö', 148}, {U'ÿ', 152}, {U'Ü', 154}, {U'£', 156}, {U'₧', 158}, {U'á', 160}, {U'ñ', 164},
        {U'¿', 168}, {U'½', 171}, {U'«', 174}, {U'░', 176}, {U'│', 179}, {U'╬', 206}, {U'█', 219},
        {U'α', 224}, {U'ß', 225}, {U'β', 225}, {U'µ', 230}, {U'μ', 230}, {U'Ω', 234}, {U'∞', 236},
        {U'±', 241}, {U'÷', 246}, {U'°', 248}, {U'²', 253}, {U'■', 254}, {0xA0, 255},
    };
    for (const auto& [character, code] : cases) {
        const KeyString key = translateTypedCharacter(character);
        // The byte is read only once the length is known to be 1. The casts make a failure print
        // the character's number.
        ASSERT_EQ(key.length, 1) << static_cast<uint32_t>(character);
        EXPECT_EQ(key.byte(0), code) << static_cast<uint32_t>(character);
    }
}

// The round trip starts from the code, because the other direction cannot hold for characters that
// share a code.
TEST(CodePageTest, EveryTypableCodeIsTheCodeOfTheCharacterItShows) {
    for (int code = 32; code < 256; ++code) {
        if (code == 127) continue;  // Delete, a control code that Ctrl+Backspace gives
        const auto byte = static_cast<uint8_t>(code);
        EXPECT_EQ(codePage437OfUnicode(unicodeOfCodePage437(byte)), byte) << code;
    }
    // The control codes show pictures, which type nothing.
    for (int code = 1; code < 32; ++code) {
        EXPECT_EQ(codePage437OfUnicode(unicodeOfCodePage437(static_cast<uint8_t>(code))), 0)
            << code;
    }
}

// Carriage return and escape give nothing here because the Enter and Escape presses already send
// 13 and 27. Accepting them as text too could make one press count twice.
TEST(TypedCharacterTest, CharactersThePcCannotTypeGiveNothing) {
    for (char32_t character :
         {U'\0', U'\r', U'\x1b', U'\x7f', U'\x85', U'€', U'ж', U'中', U'😀', U'\uFFFD'}) {
        EXPECT_EQ(translateTypedCharacter(character).length, 0) << static_cast<uint32_t>(character);
    }
}

// One event of a host's stream, as the window host's library reports it:
// keys by their id (the physical key), the host's own repeats marked.
struct Event {
    // A text event names no key, so the feed can tie it to a press only by the order of the
    // events.
    enum Kind { down, repeat, text, up } kind;
    uint32_t id;
    KeyPress press;
    std::string utf8;
};
Event down(uint32_t id, KeyPress p) {
    return {Event::down, id, p, {}};
}
Event repeat(uint32_t id, KeyPress p) {
    return {Event::repeat, id, p, {}};
}
Event text(std::string utf8) {
    return {Event::text, 0, {}, std::move(utf8)};
}
Event up(uint32_t id) {
    return {Event::up, id, {}, {}};
}

// What the feed gave, one change a string: "4+f" key 4 went down typing f
// and repeating, "4=f" typing f once, "4-" key 4 went up.
std::string shown(const KeyChange& change) {
    const std::string id = std::to_string(change.id);
    // A release is shown by its id alone, so this test comes before the key string is used.
    if (!change.down) return id + "-";
    return id + (change.repeats ? "+" : "=") + bytes(change.key);
}

// Runs one scenario through a new feed, so no key held or text awaited in an earlier scenario can
// affect it. The result is the flat list of changes in the order they came, without saying which
// event caused which.
std::vector<std::string> feed(std::initializer_list<Event> events) {
    KeyEventFeed feeder;
    std::vector<std::string> changes;
    for (const Event& event : events) {
        // Each event gets its own empty set of changes. The feed adds to the set it is handed, so
        // reusing one here would list earlier changes again.
        KeyChanges out;
        switch (event.kind) {
            case Event::down:
            // Both kinds take the same path and differ only in the flag, just as a host reports
            // them.
            case Event::repeat:
                feeder.keyDown(event.id, event.press, event.kind == Event::repeat, out);
                break;
            case Event::text:
                feeder.textTyped(event.utf8, out);
                break;
            case Event::up:
                feeder.keyUp(event.id, out);
                break;
        }
        for (int i = 0; i < out.count; ++i)
            changes.push_back(shown(out.changes[i]));
    }
    return changes;
}

using Changes = std::vector<std::string>;

// The press alone cannot say what it types, so the key goes down only when its text arrives, and
// then under its own id. The last case sends the two UTF-8 bytes of an accented e, which become
// the single byte 130.
TEST(KeyEventFeedTest, ALetterGoesDownWithItsTextAndUpWithItsKey) {
    EXPECT_EQ(feed({down(4, press(PcKey::letter, 'f')), text("f"), up(4)}), (Changes{"4+f", "4-"}));
    // Another layout types its own letter on the same key.
    EXPECT_EQ(feed({down(20, press(PcKey::letter, 'q')), text("a"), up(20)}),
              (Changes{"20+a", "20-"}));
    EXPECT_EQ(feed({down(8, press(PcKey::symbol)), text("\xc3\xa9"), up(8)}),
              (Changes{"8+" + chars('\x82'), "8-"}));
}

// These keys go down at once with their own string, while the host still sends text for the same
// press. Without the drop, keypad 8 would be followed by a second 8 typed under id 0.
TEST(KeyEventFeedTest, AKeySentOnItsOwnDropsTheTextItBrings) {
    EXPECT_EQ(feed({down(96, press(PcKey::keypad8)), text("8"), up(96)}), (Changes{"96+8", "96-"}));
    EXPECT_EQ(feed({down(87, press(PcKey::keypadPlus)), text("+"), up(87)}),
              (Changes{"87++", "87-"}));
    EXPECT_EQ(feed({down(9, withAlt(press(PcKey::letter, 'f'))), text("f"), up(9)}),
              (Changes{"9+" + scan(33), "9-"}));
    EXPECT_EQ(feed({down(6, withCtrl(press(PcKey::letter, 'c'))), text("c"), up(6)}),
              (Changes{"6+" + chars(3), "6-"}));
    // A key that sends nothing goes down typing nothing, and drops its text.
    EXPECT_EQ(feed({down(93, numLockOff(press(PcKey::keypad5))), text("5"), up(93)}),
              (Changes{"93=", "93-"}));
}

// The first change already says that the key repeats, so passing on the host's repeats would add
// keys on top of that. Their text has to go with them, or each would appear as a separate
// character.
TEST(KeyEventFeedTest, TheHostsOwnRepeatsAndTheirTextAreNoKeys) {
    EXPECT_EQ(
        feed({down(4, press(PcKey::letter, 'f')), text("f"), repeat(4, press(PcKey::letter, 'f')),
              text("f"), repeat(4, press(PcKey::letter, 'f')), text("f"), up(4)}),
        (Changes{"4+f", "4-"}));
    EXPECT_EQ(feed({down(92, press(PcKey::keypad4)), text("4"), repeat(92, press(PcKey::keypad4)),
                    text("4"), up(92)}),
              (Changes{"92+4", "92-"}));
    EXPECT_EQ(feed({down(82, press(PcKey::up)), repeat(82, press(PcKey::up)),
                    repeat(82, press(PcKey::up)), up(82)}),
              (Changes{"82+" + scan(72), "82-"}));
}

// A modifier still gives a down and an up, so whoever reads the changes can tell that it is held.
// It does not repeat, and it does not take the text that belongs to the letter pressed after it.
TEST(KeyEventFeedTest, ModifiersGoDownTypingNothing) {
    EXPECT_EQ(feed({down(225, press(PcKey::modifier)),
                    down(4, withShift(press(PcKey::letter, 'a'))), text("A"), up(4), up(225)}),
              (Changes{"225=", "4+A", "4-", "225-"}));
}

// Such characters carry id 0 and do not repeat, since no key is held whose release could end the
// repeating. Code that reads the changes must accept a release without a matching press: in the
// two-character case and in the late-text case, key 4 goes up without having gone down.
TEST(KeyEventFeedTest, TextWithoutAKeyIsTypedOnceCharacterByCharacter) {
    // An input method commits a whole word at once.
    EXPECT_EQ(feed({text("na\xc3\xafve")}),
              (Changes{"0=n", "0=a", "0=" + chars('\x8b'), "0=v", "0=e"}));
    // A key sent on its own does not swallow text that comes after other events.
    EXPECT_EQ(feed({down(82, press(PcKey::up)), up(82), text("x")}),
              (Changes{"82+" + scan(72), "82-", "0=x"}));
    // A key's text that holds two characters (a dead key that could not join
    // the letter) is typed once, character by character.
    EXPECT_EQ(feed({down(4, press(PcKey::letter, 'x')), text("^x"), up(4)}),
              (Changes{"0=^", "0=x", "4-"}));
    // Text that comes only after its key went up is typed once.
    EXPECT_EQ(feed({down(4, press(PcKey::letter, 'f')), up(4), text("f")}), (Changes{"4-", "0=f"}));
}

// NumLock is taken from each press, so the same physical key 96 sends a character the first time
// and the cursor key the next, with nothing remembered in between.
TEST(KeyEventFeedTest, NumLockDecidesWhatTheKeypadSends) {
    EXPECT_EQ(feed({down(96, press(PcKey::keypad8)), text("8"), up(96),
                    down(96, numLockOff(press(PcKey::keypad8))), up(96)}),
              (Changes{"96+8", "96-", "96+" + scan(72), "96-"}));
}

TEST(KeyEventFeedTest, AFullKeyboardQueueDropsTheNewKey) {
    // The keyboard queue is global, so it has to be empty before accepted keys are counted.
    resetMachine();
    KeyEventFeed feeder;
    int accepted = 0;
    for (int i = 0; i < keyQueueCapacity + 3; ++i) {
        // One set of changes collects what all three calls give, so it holds both the down and the
        // up of this press.
        KeyChanges out;
        feeder.keyDown(4, press(PcKey::letter, 'a'), false, out);
        feeder.textTyped(std::string(1, static_cast<char>('a' + i % 26)), out);
        // The key must go up in each round, so that the next press with the same id is a new one.
        feeder.keyUp(4, out);
        for (int k = 0; k < out.count; ++k) {
            // Only downs are queued, and queueKey answers false once there is no room.
            if (out.changes[k].down) accepted += queueKey(out.changes[k].key) ? 1 : 0;
        }
    }
    EXPECT_EQ(accepted, keyQueueCapacity);
    EXPECT_EQ(keyboard.count, keyQueueCapacity);
    // The newest key sits capacity - 1 places after the first, taken round the end of the ring. It
    // must still be the last one that fitted: if the three extra keys replaced older ones, a later
    // letter would be here. The expected letter does not wrap as the typed ones do, so it holds
    // for a capacity of up to 26.
    EXPECT_EQ(bytes(keyboard.keys[(keyboard.first + keyQueueCapacity - 1) % keyQueueCapacity]),
              std::string(1, static_cast<char>('a' + keyQueueCapacity - 1)));
}

}  // namespace
}  // namespace skyloom
