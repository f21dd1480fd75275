// Viewer motion: following the craft and drifting free.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

#include "motion/craft.h"
#include "motion/viewer.h"
#include "shell/program.h"

namespace skyloom {
namespace {

// Tests set the global craft and viewer, call stepViewer() and read the viewer's position back.
// With autoCenter at -1 a step goes a quarter of the way to the craft, on Z to craftZ + 200; with
// 0 it adds the velocities and holds the position within 32000 either way. This state outlives a
// test, so SetUp() resets it, and tests that loop over cases reset it again for each case.
class ViewerTest : public ::testing::Test {
  protected:
    void SetUp() override { resetProgramState(); }
};

// Gives steps + 1 values: the position before the first step, then one after each, so seen[i] is
// the position after i steps. The pointer to member lets one loop watch any axis.
std::vector<int16_t> followSteps(int16_t ViewerState::*axis, int steps) {
    std::vector<int16_t> seen{viewer.*axis};
    for (int i = 0; i < steps; ++i) {
        stepViewer();
        seen.push_back(viewer.*axis);
    }
    return seen;
}

TEST_F(ViewerTest, FollowModeClosesAQuarterOfTheWayTo200BehindTheCraft) {
    craft.craftZ = -260;
    viewer.autoCenter = -1;
    // The target is -260 + 200 = -60. The quarter is cut toward zero: -60 gives -15, -45 gives
    // -11, -34 gives -8, until a difference of -3 gives 0 and Z rests at -57.
    EXPECT_EQ(followSteps(&ViewerState::viewerZ, 15),
              (std::vector<int16_t>{0, -15, -26, -34, -40, -45, -48, -51, -53, -54, -55, -56, -57,
                                    -57, -57, -57}));
    EXPECT_EQ(std::tie(viewer.viewerX, viewer.viewerY), std::tuple(int16_t{0}, int16_t{0}));
}

TEST_F(ViewerTest, FollowModeComesToRestUpTo3UnitsShortOnXAndY) {
    struct Case {
        int16_t CraftState::*craftAxis;
        int16_t ViewerState::*viewerAxis;
        int16_t target;
        std::vector<int16_t> expected;
    };
    // Toward 10 the differences 10, 8, 6, 5, 4 give steps of 2, 2, 1, 1, 1, and 3 gives none.
    // Toward -10 the path is the mirror image, which a shift that rounds down would not give.
    const Case cases[] = {
        {&CraftState::craftX, &ViewerState::viewerX, 10, {0, 2, 4, 5, 6, 7, 7, 7}},
        {&CraftState::craftX, &ViewerState::viewerX, -10, {0, -2, -4, -5, -6, -7, -7, -7}},
        {&CraftState::craftY, &ViewerState::viewerY, 10, {0, 2, 4, 5, 6, 7, 7, 7}},
        {&CraftState::craftY, &ViewerState::viewerY, -10, {0, -2, -4, -5, -6, -7, -7, -7}},
    };
    for (const Case& c : cases) {
        resetProgramState();
        craft.*c.craftAxis = c.target;
        craft.craftZ = -200;  // keeps Z at rest
        viewer.autoCenter = -1;
        EXPECT_EQ(followSteps(c.viewerAxis, 7), c.expected) << "target " << c.target;
    }
}

TEST_F(ViewerTest, FollowDifferenceWrapsAtSixteenBitsAndTheViewerComesBackFromTheOtherEnd) {
    craft.craftX = 32000;
    craft.craftZ = -200;
    viewer.viewerX = -800;
    viewer.autoCenter = -1;
    const std::vector<int16_t> seen = followSteps(&ViewerState::viewerX, 60);
    // The true difference 32800 is a negative word: the first step moves away.
    EXPECT_EQ(seen[1], -8984);
    // From here the difference 32000 + 32757 = 64757 is the word -779, whose quarter is -194;
    // -32757 - 194 = -32951 then wraps to 32585.
    EXPECT_EQ(seen[13], -32757);
    EXPECT_EQ(seen[14], 32585);  // past -32768 and round to the positive end
    for (size_t i = 14; i < seen.size(); ++i)
        EXPECT_GT(seen[i], 32000) << "step " << i;
    EXPECT_EQ(seen.back(), 32003);
}

TEST_F(ViewerTest, FollowModeIsNotLimitedButTheFirstFreeStepIs) {
    craft.craftZ = 32000;
    viewer.autoCenter = -1;
    // The target is 32000 + 200 = 32200, and Z stops 3 short of it, beyond the limit of free mode.
    EXPECT_EQ(followSteps(&ViewerState::viewerZ, 40).back(), 32197);
    viewer.autoCenter = 0;
    // The velocity is 0 since the reset, so the limit alone brings Z back from 32197.
    stepViewer();
    EXPECT_EQ(viewer.viewerZ, 32000);
}

TEST_F(ViewerTest, FreeModeDriftsByTheVelocityWithinPlusOrMinus32000) {
    struct Axis {
        const char* name;
        int16_t ViewerState::*position;
        int16_t ViewerState::*velocity;
    };
    const Axis axes[] = {{"X", &ViewerState::viewerX, &ViewerState::viewerVelX},
                         {"Y", &ViewerState::viewerY, &ViewerState::viewerVelY},
                         {"Z", &ViewerState::viewerZ, &ViewerState::viewerVelZ}};
    struct Case {
        int16_t start, velocity, expected;
    };
    const Case cases[] = {
        {31990, 20, 32000}, {32000, 800, 32000}, {-32000, -800, -32000}, {100, 0, 100}, {5, -7, -2},
    };
    for (const Axis& axis : axes) {
        for (const Case& c : cases) {
            resetProgramState();
            viewer.*axis.position = c.start;
            viewer.*axis.velocity = c.velocity;
            stepViewer();
            EXPECT_EQ(viewer.*axis.position, c.expected)
                << axis.name << " " << c.start << " + " << c.velocity;
        }
    }
}

TEST_F(ViewerTest, FollowModeKeepsTheVelocitiesForTheReturnToFreeMode) {
    viewer.viewerVelX = 4, viewer.viewerVelY = -6, viewer.viewerVelZ = 8;
    // This puts the Z target at 0, where the viewer already is, so a movement while following
    // could only come from the velocities.
    craft.craftZ = -200;
    viewer.autoCenter = -1;
    stepViewer();
    stepViewer();
    EXPECT_EQ(std::tie(viewer.viewerX, viewer.viewerY, viewer.viewerZ),
              std::tuple(int16_t{0}, int16_t{0}, int16_t{0}));
    EXPECT_EQ(std::tie(viewer.viewerVelX, viewer.viewerVelY, viewer.viewerVelZ),
              std::tuple(int16_t{4}, int16_t{-6}, int16_t{8}));
    viewer.autoCenter = 0;
    stepViewer();
    EXPECT_EQ(std::tie(viewer.viewerX, viewer.viewerY, viewer.viewerZ),
              std::tuple(int16_t{4}, int16_t{-6}, int16_t{8}));
}

}  // namespace
}  // namespace skyloom
