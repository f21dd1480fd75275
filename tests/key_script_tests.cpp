// Key scripts: what each token types, and the tokens written for each key.
#include <gtest/gtest.h>

#include <string>

#include "platform/input/key_script.h"

namespace skyloom {
namespace {

// Writes a key as its bytes in decimal, each followed by a space, so a character key gives one
// number and a scan key gives 0 and its code: <up> becomes "0 72 ". The space after the last
// number is part of the strings expected below.
std::string bytes(const KeyString& key) {
    std::string text;
    for (int i = 0; i < key.length; ++i)
        text += std::to_string(key.byte(i)) + " ";
    return text;
}

TEST(KeyScript, TokensTypeTheirKeys) {
    const std::pair<const char*, const char*> cases[] = {
        {"x", "120 "},       {"Q", "81 "},           {"+", "43 "},
        {"<esc>", "27 "},    {"<enter>", "13 "},     {"<space>", "32 "},
        {"<tab>", "9 "},     {"<backspace>", "8 "},  {"<up>", "0 72 "},
        {"<down>", "0 80 "}, {"<left>", "0 75 "},    {"<right>", "0 77 "},
        {"<f1>", "0 59 "},   {"<f10>", "0 68 "},     {"<lt>", "60 "},
        {"<at>", "64 "},     {"<byte:200>", "200 "}, {"<scan:104>", "0 104 "},
        {"<byte:1>", "1 "},  {"<scan:0>", "0 0 "},   {">", "62 "},
    };
    for (const auto& [token, expected] : cases) {
        KeyScript script;
        std::string error;
        ASSERT_TRUE(parseKeyScript(token, script, error)) << token << ": " << error;
        // The count must stop the test when it is wrong, because keys[0] is read next.
        ASSERT_EQ(script.keys.size(), 1u);
        EXPECT_EQ(bytes(script.keys[0].key), expected) << token;
        EXPECT_EQ(script.keys[0].frame, 0u);
    }
}

// A mark holds for each key up to the next mark, keys before the first mark belong to frame 0, and
// a mark may repeat the current frame, as the second @3 does.
TEST(KeyScript, FrameMarksPlaceTheKeysAfterThem) {
    // Any white space parts the tokens: a key file written on another system
    // (CRLF lines) reads as the same script.
    for (const char* text : {" x\t@3 f\n f @3 <up> @900 q ", "x\r\n@3 f f\r\n@3 <up>\r\n@900 q\r\n",
                             "x\f@3\vf f @3 <up>\r@900 q"}) {
        KeyScript script;
        std::string error;
        ASSERT_TRUE(parseKeyScript(text, script, error)) << error;
        const uint32_t frames[] = {0, 3, 3, 3, 900};
        // "\0H" is the scan key <up>: byte 0, then 'H', which is 72.
        const char* keys[] = {"x", "f", "f", "\0H", "q"};
        ASSERT_EQ(script.keys.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(script.keys[i].frame, frames[i]) << i;
            // The length is passed by hand because a view made from the bare pointer would end at
            // the 0 byte and be empty for <up>.
            EXPECT_EQ(script.keys[i].key.view(), std::string_view(keys[i], i == 3 ? 2 : 1)) << i;
        }
    }
}

// Places count from 1 and include the marks, so in "x @5 @4" the mark that goes backwards is token
// 3. Bytes outside ASCII are expected as \x escapes in the message.
TEST(KeyScript, MalformedTokensAreRefusedWithTheirPlace) {
    const std::pair<const char*, const char*> cases[] = {
        {"x @0", "token 2 '@0'"},       {"x @", "token 2 '@'"},
        {"x @5 @4", "token 3 '@4'"},    {"x @1x", "token 2 '@1x'"},
        {"ab", "token 1 'ab'"},         {"<nope>", "token 1 '<nope>'"},
        {"<up", "token 1 '<up'"},       {"<>", "token 1 '<>'"},
        {"<byte:0>", "'<byte:0>'"},     {"<byte:256>", "'<byte:256>'"},
        {"<scan:999>", "'<scan:999>'"}, {"<UP>", "'<UP>'"},
        {"@", "token 1 '@'"},           {"<", "token 1 '<'"},
        {"x \xC3\xA9", "'\\xc3\\xa9'"},
    };
    for (const auto& [text, expected] : cases) {
        KeyScript script;
        std::string error;
        EXPECT_FALSE(parseKeyScript(text, script, error)) << text;
        EXPECT_NE(error.find(expected), std::string::npos) << text << " -> " << error;
    }
    // A lone byte 0 is no key.
    KeyScript script;
    std::string error;
    // The length 3 keeps the 0 byte in the string; without it the text would end after "a " and
    // hold one valid key.
    EXPECT_FALSE(parseKeyScript(std::string("a \0", 3), script, error));
    EXPECT_NE(error.find("token 2"), std::string::npos) << error;
}

TEST(KeyScript, EveryKeyWritesATokenThatReadsBackTheSame) {
    for (int code = 1; code < 256; ++code) {
        for (const KeyString key :
             {characterKey(static_cast<uint8_t>(code)), scanKey(static_cast<uint8_t>(code))}) {
            KeyScript script;
            std::string error;
            const std::string token = keyToken(key);
            // Each token is parsed as a whole script, so a space written as itself would be taken
            // for a separator and yield no key.
            ASSERT_TRUE(parseKeyScript(token, script, error)) << token << ": " << error;
            ASSERT_EQ(script.keys.size(), 1u) << token;
            // The views compare length as well as content, which tells scan code 72 (two bytes)
            // from the character 'H' (one byte).
            EXPECT_EQ(script.keys[0].key.view(), key.view()) << token;
        }
    }
}

}  // namespace
}  // namespace skyloom
