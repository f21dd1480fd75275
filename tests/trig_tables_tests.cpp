// The cosine and sine tables, slot by slot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "motion/trig_tables.h"
#include "shell/program.h"

namespace skyloom {
namespace {

// Checks the tables filled by buildTrigTables, which SetUp rebuilds after a program-state reset
// for each test. Chosen slots, then slots 0 to 359 against the standard library, then the sums pin
// the integers exactly, with no tolerance.
class TrigTablesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetProgramState();
        buildTrigTables();
    }
};

TEST_F(TrigTablesTest, SampleSlotsHoldCosineAndSineInUnitsOf1024) {
    struct Sample {
        int slot;
        int32_t cosine, sine;
    };
    // 120: -511.5009 before the floor, so -512 and not -511.
    const Sample samples[] = {
        {0, 1024, 0},    {1, 1024, 18},    {30, 887, 512},   {45, 724, 724},  {60, 512, 887},
        {90, 0, 1024},   {120, -512, 887}, {135, -724, 724}, {180, -1024, 0}, {210, -887, -512},
        {270, 0, -1024}, {300, 512, -887}, {359, 1024, -18},
    };
    for (const Sample& s : samples) {
        EXPECT_EQ(trigTables.cosTable[s.slot], s.cosine) << "cos " << s.slot;
        EXPECT_EQ(trigTables.sinTable[s.slot], s.sine) << "sin " << s.slot;
    }
}

TEST_F(TrigTablesTest, AccumulatedAngleMovesExactlyFourSlotsOffTheExactAngleRounding) {
    // Adding 0.5 before the floor rounds to nearest for negatives too: the sine of 1 degree scales
    // to 17.87, becomes 18.37 and gives 18.
    auto exact = [](double (*f)(double), int degrees) {
        return static_cast<int32_t>(
            std::floor(1024.0 * f(degrees * std::numbers::pi / 180.0) + 0.5));
    };
    for (int k = 0; k < 360; ++k) {
        int32_t cosine = exact(std::cos, k), sine = exact(std::sin, k);
        // The exact value is about -416.498, so close to the rounding boundary at -416.5 that a
        // tiny angle error tips it to -417.
        if (k == 246) cosine = -417;  // -416 at the exact angle
        if (k == 278) cosine = 142;   // 143
        if (k == 156) sine = 417;     // 416
        if (k == 336) sine = -417;    // -416
        EXPECT_EQ(trigTables.cosTable[k], cosine) << "cos " << k;
        EXPECT_EQ(trigTables.sinTable[k], sine) << "sin " << k;
    }
}

TEST_F(TrigTablesTest, Slot360IsNeverWrittenAndTheSlotsSumToMinusTwoAndZero) {
    // A cosine written for 360 degrees would be 1024, so 0 tells the slot was left alone.
    EXPECT_EQ(trigTables.cosTable[360], 0);
    EXPECT_EQ(trigTables.sinTable[360], 0);
    int32_t cosSum = 0, sinSum = 0;
    for (int k = 0; k < 360; ++k)
        cosSum += trigTables.cosTable[k], sinSum += trigTables.sinTable[k];
    // The two cosine exceptions each lower the sum by one; the two sine exceptions cancel.
    EXPECT_EQ(cosSum, -2);
    EXPECT_EQ(sinSum, 0);
}

}  // namespace
}  // namespace skyloom
