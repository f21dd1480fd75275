// What the terminal's bytes become: the sequences of xterm and the
// terminals after it, the application keypad, Alt as Esc and a key, the
// control characters, text in UTF-8, and escape sequences split over reads.
#include "platform/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/seeded_random.h"

namespace skyloom {
namespace {

using Keys = std::vector<std::string>;

std::string chars(int code) {
    return std::string(1, static_cast<char>(code));
}
std::string scan(int code) {
    return std::string{'\0', static_cast<char>(code)};
}

// The keys that bytes give once nothing more comes.
Keys decodeAll(TerminalKeys& keys, std::string_view bytes) {
    keys.receive(bytes);
    keys.timeOut();
    Keys decoded;
    KeyString key;
    while (keys.nextKey(key))
        decoded.push_back(std::string(key.view()));
    return decoded;
}
Keys decodeAll(std::string_view bytes) {
    TerminalKeys keys;
    return decodeAll(keys, bytes);
}

struct SequenceCase {
    const char* name;
    std::string_view bytes;
    Keys keys;
};

void PrintTo(const SequenceCase& c, std::ostream* out) {
    *out << c.name;
}

class TerminalSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(TerminalSequenceTest, GivesThePcKeys) {
    EXPECT_EQ(decodeAll(GetParam().bytes), GetParam().keys);
}

const SequenceCase sequenceCases[] = {
    // The cursor keys, in both of xterm's modes and with modifiers, which
    // the PC's cursor keys do not tell apart.
    {"Up", "\x1b[A", {scan(72)}},
    {"UpApplication", "\x1bOA", {scan(72)}},
    {"Down", "\x1b[B", {scan(80)}},
    {"Right", "\x1bOC", {scan(77)}},
    {"Left", "\x1b[D", {scan(75)}},
    {"ShiftUp", "\x1b[1;2A", {scan(72)}},
    {"AltUp", "\x1b[1;3A", {scan(72)}},
    {"CtrlUp", "\x1b[1;5A", {scan(72)}},
    {"Home", "\x1b[H", {scan(71)}},
    {"HomeApplication", "\x1bOH", {scan(71)}},
    {"HomeVt220", "\x1b[1~", {scan(71)}},
    {"HomeRxvt", "\x1b[7~", {scan(71)}},
    {"End", "\x1b[F", {scan(79)}},
    {"EndApplication", "\x1bOF", {scan(79)}},
    {"EndVt220", "\x1b[4~", {scan(79)}},
    {"Insert", "\x1b[2~", {scan(82)}},
    {"Delete", "\x1b[3~", {scan(83)}},
    {"ShiftDelete", "\x1b[3;2~", {scan(83)}},
    {"PageUp", "\x1b[5~", {scan(73)}},
    {"PageDown", "\x1b[6~", {scan(81)}},
    {"ShiftTab", "\x1b[Z", {scan(15)}},
    // The function keys and their rows with Shift, Ctrl and Alt.
    {"F1", "\x1bOP", {scan(59)}},
    {"F4", "\x1bOS", {scan(62)}},
    {"F1Rxvt", "\x1b[11~", {scan(59)}},
    {"F5", "\x1b[15~", {scan(63)}},
    {"F6", "\x1b[17~", {scan(64)}},
    {"F10", "\x1b[21~", {scan(68)}},
    {"F11", "\x1b[23~", {scan(133)}},
    {"F12", "\x1b[24~", {scan(134)}},
    {"ShiftF1", "\x1b[1;2P", {scan(84)}},
    {"ShiftF1OldXterm", "\x1bO2P", {scan(84)}},
    {"ShiftF10", "\x1b[21;2~", {scan(93)}},
    {"ShiftF11", "\x1b[23;2~", {scan(135)}},
    {"CtrlF1", "\x1b[1;5P", {scan(94)}},
    {"CtrlF12", "\x1b[24;5~", {scan(138)}},
    {"AltF1", "\x1b[1;3P", {scan(104)}},
    {"AltF10", "\x1b[21;3~", {scan(113)}},
    {"AltF12", "\x1b[24;3~", {scan(140)}},
    {"CtrlShiftF1", "\x1b[1;6P", {scan(94)}},
    {"LinuxConsoleF1", "\x1b[[A", {scan(59)}},
    {"LinuxConsoleF5", "\x1b[[E", {scan(63)}},
    // The keypad in its application mode: the characters of its keys.
    {"Keypad0", "\x1bOp", {"0"}},
    {"Keypad1", "\x1bOq", {"1"}},
    {"Keypad2", "\x1bOr", {"2"}},
    {"Keypad3", "\x1bOs", {"3"}},
    {"Keypad4", "\x1bOt", {"4"}},
    {"Keypad5", "\x1bOu", {"5"}},
    {"Keypad6", "\x1bOv", {"6"}},
    {"Keypad7", "\x1bOw", {"7"}},
    {"Keypad8", "\x1bOx", {"8"}},
    {"Keypad9", "\x1bOy", {"9"}},
    {"KeypadPlus", "\x1bOk", {"+"}},
    {"KeypadMinus", "\x1bOm", {"-"}},
    {"KeypadMultiply", "\x1bOj", {"*"}},
    {"KeypadDivide", "\x1bOo", {"/"}},
    {"KeypadPeriod", "\x1bOn", {"."}},
    {"KeypadEnter", "\x1bOM", {chars(13)}},
    {"KeypadEquals", "\x1bOX", {"="}},
    {"KeypadCentreAsCursorKey", "\x1bOE", {}},
    {"KeypadCentreCsi", "\x1b[E", {}},
    // Alt as Esc and the key: the PC's Alt codes for letters and digits.
    {"AltDigit1",
     "\x1b"
     "1",
     {scan(120)}},
    {"AltDigit9",
     "\x1b"
     "9",
     {scan(128)}},
    {"AltDigit0",
     "\x1b"
     "0",
     {scan(129)}},
    // Esc and anything else is Esc, then that.
    {"Esc", "\x1b", {chars(27)}},
    {"EscEsc", "\x1b\x1b", {chars(27), chars(27)}},
    {"EscEnter", "\x1b\r", {chars(27), chars(13)}},
    {"EscPeriod", "\x1b.", {chars(27), "."}},
    {"EscBracket", "\x1b[", {chars(27), "["}},
    {"EscLetterBeyondAscii", "\x1b\xc3\xa9", {chars(27), chars(130)}},
    {"EscOAloneIsAltO", "\x1bO", {scan(24)}},
    {"CutShortSequence", "\x1b[1;", {chars(27), "[", "1", ";"}},
    // Sequences of no PC key, reports and pastes, go whole.
    {"PasteStart", "\x1b[200~", {}},
    {"DeviceReport", "\x1b[?1;2c", {}},
    {"UnknownFinal", "\x1b[1;5X", {}},
    {"UnknownSingleShift", "\x1bOz", {}},
    // The control characters, as the PC's keys with Ctrl give them.
    {"CtrlA", "\x01", {chars(1)}},
    {"CtrlC", "\x03", {chars(3)}},
    {"CtrlH", "\x08", {chars(8)}},
    {"Tab", "\t", {chars(9)}},
    {"LineFeedIsEnter", "\n", {chars(13)}},
    {"Enter", "\r", {chars(13)}},
    {"CtrlQ", "\x11", {chars(17)}},
    {"CtrlS", "\x13", {chars(19)}},
    {"CtrlZ", "\x1a", {chars(26)}},
    {"CtrlBackslash", "\x1c", {chars(28)}},
    {"CtrlRightBracket", "\x1d", {chars(29)}},
    {"CtrlCaret", "\x1e", {chars(30)}},
    {"CtrlUnderscore", "\x1f", {chars(31)}},
    {"DeleteIsBackspace", "\x7f", {chars(8)}},
    {"Nul", std::string_view("\0", 1), {}},
    // Text, in code page 437 beyond ASCII.
    {"Letters", "aQ ~", {"a", "Q", " ", "~"}},
    {"EAcute", "\xc3\xa9", {chars(130)}},
    {"SharpS", "\xc3\x9f", {chars(225)}},
    {"EuroIsNoPcCharacter", "\xe2\x82\xac", {}},
    {"OverLong", "\xc0\xaf", {}},
    {"Surrogate", "\xed\xa0\x80", {}},
    {"FiveByteForm", "\xf8\x88\x80\x80", {}},
    {"CutShortCharacter", "\xc3", {}},
    // Keys one after another.
    {"Stream",
     "a\x1b[A\x1bOBb\x1b"
     "f\r",
     {"a", scan(72), scan(80), "b", scan(33), chars(13)}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, TerminalSequenceTest, ::testing::ValuesIn(sequenceCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(TerminalKeysTest, AltWithALetterOfEitherCaseGivesTheLettersPcScanCode) {
    // A to Z by their places on the PC keyboard.
    constexpr int scanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                   49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    for (int i = 0; i < 26; ++i) {
        for (const char letter : {static_cast<char>('a' + i), static_cast<char>('A' + i)}) {
            EXPECT_EQ(decodeAll(std::string{'\x1b', letter}), Keys{scan(scanCodes[i])})
                << "Alt+" << letter;
        }
    }
}

TEST(TerminalKeysTest, TheTerminalsOwnSequencesComeFirst) {
    // The Linux console's Shift+F1 and Shift+Tab, which no xterm rule knows.
    TerminalKeys keys({{"\x1b[25~", pressOfFunctionKey(13)}, {"\x1b\t", [] {
                                                                  KeyPress press;
                                                                  press.key = PcKey::tab;
                                                                  press.shift = true;
                                                                  return press;
                                                              }()}});
    EXPECT_EQ(decodeAll(keys, "\x1b[25~\x1b\t\x1b[A"), (Keys{scan(84), scan(15), scan(72)}));
}

TEST(TerminalKeysTest, FunctionKeysCountAsTerminfoCountsThem) {
    const std::pair<int, int> cases[] = {{1, 59},   {10, 68},  {11, 133}, {12, 134}, {13, 84},
                                         {24, 136}, {25, 94},  {36, 138}, {37, 94},  {49, 104},
                                         {60, 140}, {61, 104}, {63, 106}};
    for (const auto& [number, code] : cases) {
        const KeyPressResult result = translateKeyPress(pressOfFunctionKey(number));
        EXPECT_EQ(std::string(result.key.view()), scan(code)) << "kf" << number;
    }
    EXPECT_EQ(pressOfFunctionKey(64).key, PcKey::other);
}

TEST(TerminalKeysTest, ASequenceSplitOverReadsWaitsForItsRest) {
    TerminalKeys keys;
    KeyString key;
    for (std::string_view part : {"\x1b", "[", "1", ";5", "A"}) {
        EXPECT_FALSE(keys.nextKey(key));
        keys.receive(part);
    }
    ASSERT_TRUE(keys.nextKey(key));
    EXPECT_EQ(std::string(key.view()), scan(72));
    EXPECT_FALSE(keys.waiting());

    // Also where the part so far would already be a whole sequence of xterm's.
    keys.receive("\x1b[[");
    EXPECT_FALSE(keys.nextKey(key));
    keys.receive("A");
    ASSERT_TRUE(keys.nextKey(key));
    EXPECT_EQ(std::string(key.view()), scan(59));

    keys.receive("\xc3");
    EXPECT_TRUE(keys.waiting());
    keys.receive("\xa9");
    ASSERT_TRUE(keys.nextKey(key));
    EXPECT_EQ(std::string(key.view()), chars(130));

    // Esc, then a letter before the wait is over: Alt and the letter.
    keys.receive("\x1b");
    EXPECT_TRUE(keys.waiting());
    EXPECT_FALSE(keys.nextKey(key));
    keys.receive("x");
    ASSERT_TRUE(keys.nextKey(key));
    EXPECT_EQ(std::string(key.view()), scan(45));
}

// The terminal's answers to the host's questions are no keys, wherever they
// fall among the keys and however they are split.
TEST(TerminalKeysTest, TheTerminalsAnswersAreReportsNotKeys) {
    TerminalKeys keys;
    for (std::string_view part : {"a\x1b[", "0n\x1b[?2026;2", "$y", "\x1b[?2026;0$yb\x1b[3~"})
        keys.receive(part);
    keys.timeOut();
    Keys typed;
    KeyString key;
    while (keys.nextKey(key))
        typed.push_back(std::string(key.view()));
    EXPECT_EQ(typed, (Keys{"a", "b", scan(83)}));
    TerminalReport report;
    ASSERT_TRUE(keys.nextReport(report));
    EXPECT_EQ(report.kind, TerminalReport::Kind::status);
    ASSERT_TRUE(keys.nextReport(report));
    EXPECT_EQ(report.kind, TerminalReport::Kind::mode);
    EXPECT_EQ(report.mode, 2026);
    EXPECT_EQ(report.state, 2);
    ASSERT_TRUE(keys.nextReport(report));
    EXPECT_EQ(report.state, 0);
    EXPECT_FALSE(keys.nextReport(report));
}

// The kitty keyboard protocol, with every key as an escape code, its shifted
// key and its event types: keys go down and up under one id whatever the
// modifiers do, the terminal's own repeats are no keys, and what a key types
// follows Shift, the shifted key the terminal names, and Caps Lock.
TEST(TerminalKeysTest, KeysGoingDownAndUpInTheKittyProtocol) {
    struct Event {
        TerminalKey::Action action;
        std::string key;
        uint32_t id;
    };
    using Action = TerminalKey::Action;
    const uint32_t up = 0x1000000u | 'A' << 16;
    const struct {
        const char* bytes;
        std::vector<Event> events;
    } cases[] = {
        {"\x1b[A\x1b[1;1:2A\x1b[1;1:3A", {{Action::down, scan(72), up}, {Action::up, "", up}}},
        {"\x1b[97;2:1u\x1b[97;1:3u", {{Action::down, "A", 97}, {Action::up, "", 97}}},
        {"\x1b[49:33;2u", {{Action::down, "!", 49}}},
        {"\x1b[59:58;2u", {{Action::down, ":", 59}}},
        {"\x1b[97;65u", {{Action::down, "A", 97}}},  // Caps Lock
        {"\x1b[99;5u", {{Action::down, chars(3), 99}}},
        {"\x1b[27u\x1b[13u", {{Action::down, chars(27), 27}, {Action::down, chars(13), 13}}},
        {"\x1b[57399;129u\x1b[57417u",
         {{Action::down, "0", 57399}, {Action::down, scan(75), 57417}}},
        {"\x1b[57441;2u\x1b[57441;1:3u", {{Action::up, "", 57441}}},  // Shift alone types nothing
        {"\x1b[3;1:1~\x1b[3;1:3~",
         {{Action::down, scan(83), 0x1000000u | '~' << 16 | 3},
          {Action::up, "", 0x1000000u | '~' << 16 | 3}}},
    };
    for (const auto& c : cases) {
        TerminalKeys keys;
        keys.reportKeyEvents(true);
        keys.receive(c.bytes);
        keys.timeOut();
        std::vector<Event> events;
        TerminalKey key;
        while (keys.nextKey(key))
            events.push_back({key.action, std::string(key.key.view()), key.id});
        ASSERT_EQ(events.size(), c.events.size()) << ::testing::PrintToString(c.bytes);
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].action, c.events[i].action) << ::testing::PrintToString(c.bytes);
            EXPECT_EQ(events[i].key, c.events[i].key) << ::testing::PrintToString(c.bytes);
            EXPECT_EQ(events[i].id, c.events[i].id) << ::testing::PrintToString(c.bytes);
        }
    }
    TerminalKeys keys;
    TerminalReport report;
    keys.receive("\x1b[?0u");
    ASSERT_TRUE(keys.nextReport(report));
    EXPECT_EQ(report.kind, TerminalReport::Kind::keyboardFlags);
}

TEST(TerminalKeysTest, BytesPastAsciiFollowTheLocaleOutsideUtf8) {
    TerminalKeys keys({}, [](uint8_t byte) -> char32_t { return byte == 0xA4 ? 0 : byte; });
    EXPECT_EQ(decodeAll(keys, "\xe9\xdf\xa4"), (Keys{chars(130), chars(225)}));
}

// However the bytes are cut into reads, they give the same keys: a property
// over random streams rich in Esc, brackets and sequence bytes.
TEST(TerminalKeysTest, TheKeysDoNotDependOnHowTheBytesArrive) {
    const std::string alphabet =
        std::string("\x1b\x1b\x1b[[O;~0123456789ABCDHFPSZpxMaQz\r\x7f\x01") +
        "\xc3\xa9\xe2\x82\xed\xa0\x80\xff";
    testing::SeededRandom random(5);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        const int length = static_cast<int>(random.below(24));
        for (int i = 0; i < length; ++i)
            bytes += alphabet[random.below(static_cast<uint32_t>(alphabet.size()))];
        TerminalKeys whole;
        const Keys expected = decodeAll(whole, bytes);
        TerminalKeys parts;
        Keys pieces;
        KeyString key;
        size_t at = 0;
        while (at < bytes.size()) {
            const size_t count = 1 + random.below(4);
            parts.receive(std::string_view(bytes).substr(at, count));
            at += count;
            while (parts.nextKey(key))
                pieces.push_back(std::string(key.view()));
        }
        parts.timeOut();
        while (parts.nextKey(key))
            pieces.push_back(std::string(key.view()));
        ASSERT_EQ(pieces, expected) << ::testing::PrintToString(bytes);
        EXPECT_FALSE(parts.waiting());
    }
}

}  // namespace
}  // namespace skyloom
