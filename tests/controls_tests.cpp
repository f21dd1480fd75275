/*
 * Checks what key presses do to the craft and the viewer through applyKey, which works on the
 * global craft and viewer records. The tests put those records in a known state, press keys and
 * compare the outcome with expected values, mostly as whole records, so that a change to an
 * unrelated field fails as well. Single commands and 16-bit wrap-around are written out by hand;
 * the last test runs all one-byte and scan-code keys against a separate command table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "controls/key_commands.h"
#include "motion/craft.h"
#include "motion/viewer.h"
#include "shell/program.h"
#include "tests/key_command_table.h"

namespace skyloom {
namespace {

// Whole records are compared byte for byte; neither has padding.
static_assert(sizeof(CraftState) == 8 * sizeof(int16_t) + 4 * sizeof(int32_t));
// Padding bytes have no settled value and could make equal records compare unequal. The craft
// counts 8 * 2 + 4 * 4 = 32 bytes and the viewer 18; a new field must be counted here too.
static_assert(sizeof(ViewerState) == 9 * sizeof(int16_t));

bool sameCraft(const CraftState& a, const CraftState& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool sameViewer(const ViewerState& a, const ViewerState& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The leading zero byte from scanKey sets these apart from characters: 72 after a 0 is the up
// arrow, while characterKey(72) is the letter H.
const KeyString upArrow = scanKey(72);
const KeyString downArrow = scanKey(80);
const KeyString leftArrow = scanKey(75);
const KeyString rightArrow = scanKey(77);

KeyString key(char c) {
    return characterKey(static_cast<uint8_t>(c));
}

class KeyCommandTest : public ::testing::Test {
  protected:
    void SetUp() override { resetProgramState(); }

    // A flight under way, every field set and none at a value a command sets.
    static void setFlightUnderWay() {
        // The command cases count from these numbers: pitch rate 3, yaw rate -4 and speed 25 here,
        // drifts of 6, -8 and 10 for the viewer.
        craft = {90, 180, 3, -4, 25, 100, -50, -400, 0, 1024, -1024, 0};
        viewer = {11, -12, 13, 6, -8, 10, 0, 0, -250};
    }

    static void press(std::initializer_list<KeyString> keys) {
        for (const KeyString& k : keys)
            applyKey(k);
    }
};

TEST_F(KeyCommandTest, CommandsChangeTheirFieldsAndNothingElse) {
    struct Case {
        const char* what;
        // The keys stay valid as long as cases does because Case is an aggregate; with a
        // constructor the list would point at an array already gone.
        std::initializer_list<KeyString> keys;
        std::function<void(CraftState&, ViewerState&)> effect;
    };
    // Expected values are the starting ones plus the steps. Drift moves by 2, so + + - + takes Z
    // from 10 to 14; rates move by 1, so three ups and a down take the pitch rate from 3 to 5.
    const Case cases[] = {
        {"A turns follow mode on",
         {key('A')},
         [](CraftState&, ViewerState& v) { v.autoCenter = -1; }},
        {"A twice turns it off", {key('A'), key('A')}, [](CraftState&, ViewerState&) {}},
        {"+ and - change the Z drift",
         {key('+'), key('+'), key('-'), key('+')},
         [](CraftState&, ViewerState& v) { v.viewerVelZ = 14; }},
        {"4 6 8 2 change the X and Y drift",
         {key('4'), key('4'), key('6'), key('8'), key('2'), key('8')},
         [](CraftState&, ViewerState& v) { v.viewerVelX = 4, v.viewerVelY = -10; }},
        {"5 stops the drift on all three axes",
         {key('+'), key('4'), key('2'), key('5')},
         [](CraftState&, ViewerState& v) { v.viewerVelX = v.viewerVelY = v.viewerVelZ = 0; }},
        {"F and B change the speed by 5",
         {key('F'), key('F'), key('B'), key('F')},
         [](CraftState& c, ViewerState&) { c.speed = 35; }},
        {"three ups and one down add 2 to the pitch rate",
         {upArrow, upArrow, upArrow, downArrow},
         [](CraftState& c, ViewerState&) { c.pitchRate = 5; }},
        {"left and right change the yaw rate",
         {leftArrow, leftArrow, rightArrow, leftArrow},
         [](CraftState& c, ViewerState&) { c.yawRate = -6; }},
        {"C stops the turning and keeps speed and attitude",
         {key('C')},
         [](CraftState& c, ViewerState&) { c.pitchRate = c.yawRate = 0; }},
        {"S stops the craft and keeps the turning",
         {key('S')},
         [](CraftState& c, ViewerState&) { c.speed = 0; }},
        {"V levels and stops the craft where it is",
         {key('V')},
         [](CraftState& c, ViewerState&) {
             // The stored cosines and sines keep the old angles' values; stepCraft looks them up
             // again.
             c.pitchRate = c.yawRate = c.pitch = c.yaw = c.speed = 0;
         }},
    };
    for (const Case& c : cases) {
        resetProgramState();
        setFlightUnderWay();
        CraftState expectedCraft = craft;
        ViewerState expectedViewer = viewer;
        c.effect(expectedCraft, expectedViewer);
        press(c.keys);
        EXPECT_TRUE(sameCraft(craft, expectedCraft)) << c.what;
        EXPECT_TRUE(sameViewer(viewer, expectedViewer)) << c.what;
    }
}

TEST_F(KeyCommandTest, StepsWrapAroundAtSixteenBitsWithoutALimit) {
    struct Case {
        const char* what;
        // Points into the global records, so the start value has to be written after
        // resetProgramState, not before it.
        int16_t* field;
        int16_t start;
        KeyString key;
        int16_t expected;
    };
    // A result past the range comes back 65536 away: 32767 + 5 is 32772, which becomes -32764, and
    // -32768 - 5 is -32773, which becomes 32763.
    const Case cases[] = {
        {"F at 32767", &craft.speed, 32767, key('F'), -32764},
        {"B at -32768", &craft.speed, -32768, key('B'), 32763},
        {"up at 32767", &craft.pitchRate, 32767, upArrow, -32768},
        {"left at -32768", &craft.yawRate, -32768, leftArrow, 32767},
        {"+ at 32766", &viewer.viewerVelZ, 32766, key('+'), -32768},
        {"4 at -32767", &viewer.viewerVelX, -32767, key('4'), 32767},
        {"2 at 32767", &viewer.viewerVelY, 32767, key('2'), -32767},
    };
    for (const Case& c : cases) {
        resetProgramState();
        *c.field = c.start;
        applyKey(c.key);
        EXPECT_EQ(*c.field, c.expected) << c.what;
    }
}

// Every one-byte key and every key without a character code (0 and a scan
// code) does what the command table says: its command, a quit that changes
// nothing (Q and Esc), or nothing at all.
TEST_F(KeyCommandTest, EveryKeyStringDoesWhatTheCommandTableSays) {
    std::vector<KeyString> keys;
    for (int code = 0; code < 256; ++code) {
        keys.push_back(characterKey(static_cast<uint8_t>(code)));
        keys.push_back(scanKey(static_cast<uint8_t>(code)));
    }
    for (const KeyString& k : keys) {
        resetProgramState();
        setFlightUnderWay();
        CraftState expectedCraft = craft;
        ViewerState expectedViewer = viewer;
        // The table changes the expected copies through pointers of one type, so two swapped
        // pointers would still compile and show only as failures. It returns whether the key
        // quits.
        const bool quits = testing::applyKeyByTheTable<int16_t>(
            k.view(),
            {&expectedViewer.autoCenter, &expectedViewer.viewerVelX, &expectedViewer.viewerVelY,
             &expectedViewer.viewerVelZ, &expectedCraft.speed, &expectedCraft.pitchRate,
             &expectedCraft.yawRate, &expectedCraft.pitch, &expectedCraft.yaw});
        const KeyOutcome outcome = applyKey(k);
        const std::string name = k.length == 1 ? "byte " + std::to_string(k.byte(0))
                                               : "bytes 0, " + std::to_string(k.byte(1));
        EXPECT_EQ(outcome, quits ? KeyOutcome::quit : KeyOutcome::carryOn) << name;
        EXPECT_TRUE(sameCraft(craft, expectedCraft)) << name;
        EXPECT_TRUE(sameViewer(viewer, expectedViewer)) << name;
    }
}

}  // namespace
}  // namespace skyloom
