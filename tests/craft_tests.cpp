// Craft motion: turning, the velocity along the nose and the position limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>

#include "motion/craft.h"
#include "motion/trig_tables.h"
#include "shell/program.h"

namespace skyloom {
namespace {

class CraftTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetProgramState();
        buildTrigTables();
    }
};

TEST_F(CraftTest, AnglesAdvanceByTheirRatesModulo360) {
    struct Case {
        int16_t angle, rate, expected;
    };
    const Case cases[] = {
        {359, 1, 0},
        {0, -1, 359},
        {350, 20, 10},
        {10, -20, 350},
        {0, -360, 0},
        {0, 360, 0},
        {0, 725, 5},
        {0, -725, 355},
        // The sum is taken at full width: a 16-bit sum would wrap and give 350.
        {359, 32767, 6},
    };
    for (const Case& c : cases) {
        resetProgramState();
        buildTrigTables();
        craft.pitch = c.angle, craft.pitchRate = c.rate;
        craft.yaw = 180, craft.yawRate = 0;
        stepCraft();
        EXPECT_EQ(std::tie(craft.pitch, craft.yaw), std::tuple(c.expected, int16_t{180}))
            << "pitch " << c.angle << " + " << c.rate;

        craft.pitch = 180, craft.pitchRate = 0;
        craft.yaw = c.angle, craft.yawRate = c.rate;
        stepCraft();
        EXPECT_EQ(std::tie(craft.pitch, craft.yaw), std::tuple(int16_t{180}, c.expected))
            << "yaw " << c.angle << " + " << c.rate;
    }
}

TEST_F(CraftTest, StepLooksUpThisFramesCosinesAndSinesAfterTurning) {
    craft.pitch = 44, craft.pitchRate = 1;
    craft.yaw = 91, craft.yawRate = -1;
    stepCraft();
    EXPECT_EQ(std::tie(craft.cosPitch, craft.sinPitch, craft.cosYaw, craft.sinYaw),
              std::tuple(724, 724, 0, 1024));
}

TEST_F(CraftTest, VelocityIsTheSpeedAlongTheTurnedNoseTruncatedTwice) {
    struct Case {
        int16_t pitch, yaw, speed;
        int16_t x, y, z;  // the position after one step from the origin
    };
    const Case cases[] = {
        {0, 0, 10, 10, 0, 0},
        {0, 0, -10, -10, 0, 0},
        {90, 0, 10, 0, 10, 0},
        {90, 123, 10, 0, 10, 0},  // straight down whatever the yaw
        {0, 90, 10, 0, 0, 10},
        {45, 45, 100, 49, 70, 49},  // horizontal part 70
        {45, 45, -100, -49, -70, -49},
        {45, 0, -3, -2, -2, 0},  // horizontal part -2: truncation toward zero
        {45, 45, 0, 0, 0, 0},
        // The horizontal part 32768 is stored as a word and wraps to -32768.
        {180, 45, -32768, -23168, 0, -23168},
    };
    for (const Case& c : cases) {
        resetProgramState();
        buildTrigTables();
        craft.pitch = c.pitch, craft.yaw = c.yaw, craft.speed = c.speed;
        stepCraft();
        EXPECT_EQ(std::tie(craft.craftX, craft.craftY, craft.craftZ), std::tie(c.x, c.y, c.z))
            << "pitch " << c.pitch << " yaw " << c.yaw << " speed " << c.speed;
    }
}

TEST_F(CraftTest, ZeroSpeedLeavesThePositionWhateverTheTurning) {
    craft.craftX = 5, craft.craftY = -6, craft.craftZ = -260;
    craft.pitch = 33, craft.pitchRate = 7, craft.yaw = 200, craft.yawRate = -11;
    stepCraft();
    EXPECT_EQ(std::tie(craft.craftX, craft.craftY, craft.craftZ),
              std::tuple(int16_t{5}, int16_t{-6}, int16_t{-260}));
}

TEST_F(CraftTest, PositionIsHeldWithinPlusOrMinus32000OnEveryAxis) {
    struct Axis {
        const char* name;
        int16_t pitch, yaw;  // nose along this axis
        int16_t CraftState::*position;
    };
    const Axis axes[] = {{"X", 0, 0, &CraftState::craftX},
                         {"Y", 90, 0, &CraftState::craftY},
                         {"Z", 0, 90, &CraftState::craftZ}};
    struct Case {
        int16_t start, speed, expected;
    };
    const Case cases[] = {
        {31995, 10, 32000},
        {32000, 800, 32000},  // a 16-bit sum would wrap to the far side
        {-32000, -800, -32000},
        {32000, -10, 31990},  // leaves the limit as soon as it turns back
    };
    for (const Axis& axis : axes) {
        for (const Case& c : cases) {
            resetProgramState();
            buildTrigTables();
            craft.pitch = axis.pitch, craft.yaw = axis.yaw, craft.speed = c.speed;
            craft.*axis.position = c.start;
            stepCraft();
            EXPECT_EQ(craft.*axis.position, c.expected)
                << axis.name << " " << c.start << " + " << c.speed;
        }
    }
}

}  // namespace
}  // namespace skyloom
