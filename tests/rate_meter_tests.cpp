// The frame-rate meter: its text for every kind of sample, and its sampling.
#include <gtest/gtest.h>

#include <string>

#include "shell/rate_meter.h"
#include "tests/test_host.h"

namespace skyloom {
namespace {

// Checks the meter in two layers: rateTextFor() turns a tick count into text, and sampleRate(),
// called once per frame, supplies that count from the host's ticks every twentieth call. The
// expected rate is 364 / ticks with two decimals cut, not rounded: 364 / 37 = 9.837 reads 9.83.
TEST(RateMeter, TextForElapsedTicks) {
    const std::pair<int16_t, std::string> cases[] = {
        {2, "182.00  "},
        {3, "121.33  "},
        {5, "72.80  "},
        {10, "36.40  "},
        {11, "33.09  "},
        {18, "20.22  "},
        {37, "9.83  "},
        {255, "1.42  "},
        // Samples too short to measure: the rate of one tick, and "more than" that.
        {1, "364.00  "},
        {0, ">364.00  "},
    };
    for (const auto& [ticks, text] : cases) {
        EXPECT_EQ(rateTextFor(ticks).view(), text) << ticks << " ticks";
    }
}

TEST(RateMeter, EveryTextEndsInTwoSpacesAndHasNoSign) {
    // 0 to 255 are all the differences a tick byte can give. The lengths run from "1.42  " with 6
    // characters to ">364.00  " with 9.
    for (int16_t ticks = 0; ticks <= 255; ++ticks) {
        const std::string text(rateTextFor(ticks).view());
        ASSERT_GE(text.size(), 6u);
        ASSERT_LE(text.size(), 9u);
        EXPECT_EQ(text.substr(text.size() - 2), "  ");
        EXPECT_EQ(text.find('-'), std::string::npos);
    }
}

class Sampling : public ::testing::Test {
  protected:
    void SetUp() override {
        powerOn(host);
        rateMeter.rateText.assign("x");
    }
    void runFrames(int count) {
        for (int i = 0; i < count; ++i)
            sampleRate();
    }
    // Tests change ticks after powerOn() and sampleRate() sees the change, so the host has to live
    // as long as the test.
    TestHost host;
};

TEST_F(Sampling, KeepsTheStartKeyUntilTheTwentiethFrame) {
    host.ticks = 5;
    runFrames(19);
    EXPECT_EQ(rateMeter.rateText.view(), "x");
    EXPECT_EQ(rateMeter.frameCount, 19);
    runFrames(1);
    EXPECT_EQ(rateMeter.rateText.view(), "72.80  ");
    EXPECT_EQ(rateMeter.frameCount, 0);
    EXPECT_EQ(rateMeter.startTick, 5);
}

TEST_F(Sampling, TickByteWrapsInsideASample) {
    // The tick byte of 260 is 4, and 4 - 250 = -246 is 10 modulo 256: 364 / 10 = 36.40.
    rateMeter.startTick = 250;
    host.ticks = 256 + 4;
    runFrames(20);
    EXPECT_EQ(rateMeter.rateText.view(), "36.40  ");
}

TEST_F(Sampling, ASampleOfMoreThan255TicksCountsModulo256) {
    host.ticks = 256 + 5;
    runFrames(20);
    EXPECT_EQ(rateMeter.rateText.view(), "72.80  ");
}

}  // namespace
}  // namespace skyloom
