// Every host reads text as UTF-8 through one decoder: good characters of each
// length, and bytes that are no UTF-8 as the replacement character, which
// types no key in any host.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/input/utf8.h"
#include "platform/web/browser_keys.h"
#include "platform/window/key_event_feed.h"

namespace skyloom {
namespace {

constexpr char32_t bad = replacementCharacter;

struct Utf8Case {
    const char* name;
    std::string_view bytes;
    std::vector<char32_t> characters;
};

const Utf8Case utf8Cases[] = {
    {"ascii", "a~", {U'a', U'~'}},
    {"twoBytes", "\xc3\xa9", {U'é'}},
    {"threeBytes", "\xe2\x96\x91", {U'░'}},
    {"fourBytes", "\xf0\x9f\x98\x80", {U'😀'}},
    {"lastCharacter", "\xf4\x8f\xbf\xbf", {0x10FFFF}},
    {"lastBeforeSurrogates", "\xed\x9f\xbf", {0xD7FF}},
    {"overLongSlash", "\xc0\xaf", {bad, bad}},
    {"overLongThreeBytes", "\xe0\x80\xaf", {bad, bad, bad}},
    {"overLongFourBytes", "\xf0\x80\x80\xaf", {bad, bad, bad, bad}},
    {"surrogate", "\xed\xa0\x80", {bad, bad, bad}},
    {"fiveByteForm", "\xf8\x88\x80\x80", {bad, bad, bad, bad}},
    {"pastTheLastCharacter", "\xf4\x90\x80\x80", {bad, bad, bad, bad}},
    // Leads past F4 would start characters beyond U+10FFFF: none is taken.
    {"leadF5", "\xf5\x80\x80\x80", {bad, bad, bad, bad}},
    {"leadF6", "\xf6\x80\x80\x80", {bad, bad, bad, bad}},
    {"leadF7", "\xf7\xbf\xbf\xbf", {bad, bad, bad, bad}},
    {"strayContinuation", "\x80", {bad}},
    {"byteFF", "\xff", {bad}},
    // A sequence that goes wrong costs only its bytes so far.
    {"cutShortThenGood",
     "\xe2\x96"
     "a",
     {bad, U'a'}},
    {"leadThenLead", "\xc3\xc3\xa9", {bad, U'é'}},
    {"cutShortAtTheEnd", "a\xf0\x9f\x98", {U'a', bad}},
};

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, DecodesToTheseCharacters) {
    std::string_view text = GetParam().bytes;
    std::vector<char32_t> characters;
    while (!text.empty())
        characters.push_back(nextUtf8Character(text));
    EXPECT_EQ(characters, GetParam().characters);
}

INSTANTIATE_TEST_SUITE_P(Sequences, Utf8Test, ::testing::ValuesIn(utf8Cases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Utf8StreamTest, ASequenceCutShortAtTheEndMayStillComplete) {
    EXPECT_EQ(decodeUtf8("\xf0\x9f\x98").length, 0);
    EXPECT_EQ(decodeUtf8("\xe2").length, 0);
    // Once it has gone wrong, more bytes cannot mend it.
    const Utf8Character wrong = decodeUtf8("\xed\xa0");
    EXPECT_EQ(wrong.character, bad);
    EXPECT_EQ(wrong.length, 1);
}

const std::string_view malformed[] = {"\xc0\xaf", "\xed\xa0\x80", "\xf8\x88\x80\x80", "\xc3",
                                      "\xff"};

TEST(Utf8HostsTest, BytesThatAreNoUtf8TypeNoKeyInAnyHost) {
    for (std::string_view bytes : malformed) {
        const std::string shown = ::testing::PrintToString(std::string(bytes));
        // The window's typed text.
        KeyEventFeed feed;
        KeyChanges changes;
        feed.textTyped(bytes, changes);
        EXPECT_EQ(changes.count, 0) << shown;
        // A browser key, whether the code is a letter's or one it does not know.
        EXPECT_EQ(singleCharacter(bytes), bad) << shown;
        for (std::string_view code : {"KeyA", "", "IntlRo"}) {
            BrowserKeyEvent event;
            event.key = bytes;
            event.code = code;
            const BrowserKeyResult result = translateBrowserKey(event);
            EXPECT_EQ(result.key.length, 0) << shown << " " << code;
            EXPECT_FALSE(result.keepFromBrowser) << shown << " " << code;
        }
    }
}

}  // namespace
}  // namespace skyloom
