/*
 * Checks the integer arithmetic that moves a craft and a viewer and projects model points onto a
 * screen. Cosines and sines scaled by 1024 come from tables, stepCraft uses them to turn and move
 * the craft, stepViewer moves the viewer by following the craft or drifting freely, and
 * projectPoints combines both positions with the used points of the model. All of this passes
 * through global records, so each test, and often each case inside one, starts from a reset. Many
 * expected numbers depend on where a value is truncated, held at a limit or wrapped to 16 bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <tuple>
#include <vector>

#include "model/model_table.h"
#include "model/welding.h"
#include "motion/craft.h"
#include "motion/projection.h"
#include "motion/trig_tables.h"
#include "motion/viewer.h"
#include "shell/program.h"

namespace skyloom {
namespace {

// Gives each test cleared global records. Tests lean on this for values they do not set, such as
// zero rates, zero velocities and follow mode being off.
class MotionTest : public ::testing::Test {
  protected:
    void SetUp() override { resetProgramState(); }
};

// ---- Trigonometry tables ----------------------------------------------------

class TrigTablesTest : public MotionTest {
  protected:
    // The tables are built after the reset, so the reset cannot disturb them.
    void SetUp() override {
        MotionTest::SetUp();
        buildTrigTables();
    }
};

// Slot k stands for k degrees, and the value is rounded by adding a half and taking the floor. The
// sine of 1 degree gives 17.87, then 18.37, stored as 18. The sine of 359 degrees gives -17.87,
// then -17.37, and the floor makes it -18.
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
    // Computes each angle afresh from its degree number, so no error builds up from slot to slot.
    auto exact = [](double (*f)(double), int degrees) {
        return static_cast<int32_t>(
            std::floor(1024.0 * f(degrees * std::numbers::pi / 180.0) + 0.5));
    };
    for (int k = 0; k < 360; ++k) {
        int32_t cosine = exact(std::cos, k), sine = exact(std::sin, k);
        // The four exceptions lie very close to a rounding boundary. At 246 degrees the exact
        // product is -416.498, so a tiny shortfall in the angle carries it past -416.5 and the
        // floor gives -417. A change in how the table builder steps its angle can move these slots
        // or add others.
        if (k == 246) cosine = -417;  // -416 at the exact angle
        if (k == 278) cosine = 142;   // 143
        if (k == 156) sine = 417;     // 416
        if (k == 336) sine = -417;    // -416
        EXPECT_EQ(trigTables.cosTable[k], cosine) << "cos " << k;
        EXPECT_EQ(trigTables.sinTable[k], sine) << "sin " << k;
    }
}

// Slot 360 stays zero and is no copy of slot 0, which holds 1024, so an angle must be brought into
// 0 to 359 before it is looked up. The sums guard the whole table: two cosines are one lower than
// exact rounding gives, which makes -2, while the two shifted sines, one up and one down, cancel.
TEST_F(TrigTablesTest, Slot360IsNeverWrittenAndTheSlotsSumToMinusTwoAndZero) {
    EXPECT_EQ(trigTables.cosTable[360], 0);
    EXPECT_EQ(trigTables.sinTable[360], 0);
    int32_t cosSum = 0, sinSum = 0;
    for (int k = 0; k < 360; ++k)
        cosSum += trigTables.cosTable[k], sinSum += trigTables.sinTable[k];
    EXPECT_EQ(cosSum, -2);
    EXPECT_EQ(sinSum, 0);
}

// ---- Craft motion -----------------------------------------------------------

using CraftTest = TrigTablesTest;

TEST_F(CraftTest, AnglesAdvanceByTheirRatesModulo360) {
    struct Case {
        int16_t angle, rate, expected;
    };
    // A negative sum must still end in 0 to 359: -725 leaves a remainder of -5, and adding 360
    // gives 355. In the last case 359 + 32767 is 33126, which is 92 full turns and 6.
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
        // Stepping looks up the new angles, so the tables are built again after every reset.
        resetProgramState();
        buildTrigTables();
        craft.pitch = c.angle, craft.pitchRate = c.rate;
        // The other angle rests at 180 with no rate, so a rate applied to the wrong axis would
        // show at once.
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

// The angles become 45 and 90 before the lookup. Looking up the old angles would give a pitch
// cosine of 737 and a yaw cosine of -18 instead of 724 and 0.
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
    // The speed is first split by pitch and the horizontal part then by yaw, each product being
    // divided by 1024. For 45, 45 and 100, 72400 / 1024 gives 70 for both the horizontal part and
    // Y, and 70 * 724 / 1024 gives 49 for X and Z. With speed -3 the quotient is -2.12, which
    // truncates to -2 where a floor would give -3.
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

// With no speed each product is zero, so turning alone must not shift the craft, not even by a
// rounding unit on a negative coordinate.
TEST_F(CraftTest, ZeroSpeedLeavesThePositionWhateverTheTurning) {
    craft.craftX = 5, craft.craftY = -6, craft.craftZ = -260;
    craft.pitch = 33, craft.pitchRate = 7, craft.yaw = 200, craft.yawRate = -11;
    stepCraft();
    EXPECT_EQ(std::tie(craft.craftX, craft.craftY, craft.craftZ),
              std::tuple(int16_t{5}, int16_t{-6}, int16_t{-260}));
}

TEST_F(CraftTest, PositionIsHeldWithinPlusOrMinus32000OnEveryAxis) {
    // Pointing the nose along one axis sends the full speed there: at pitch 90 the cosine is 0 and
    // all of it goes to Y. The member pointer lets one loop body serve the three axes.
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
    // The sum has to be formed wider than 16 bits before it is limited: 32000 + 800 is 32800,
    // which as a word would be -32736 and would pass the check at the wrong end.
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

// ---- Viewer motion ----------------------------------------------------------

using ViewerTest = MotionTest;

// Returns the starting value followed by one value per step, so the result has steps + 1 entries.
// It advances the shared viewer, which keeps its last position for the checks that come after.
std::vector<int16_t> followSteps(int16_t ViewerState::*axis, int steps) {
    std::vector<int16_t> seen{viewer.*axis};
    for (int i = 0; i < steps; ++i) {
        stepViewer();
        seen.push_back(viewer.*axis);
    }
    return seen;
}

// The target is craftZ + 200, here -60, and each step adds a quarter of the remaining distance,
// truncated toward zero. From 0 that is -15, then -45 / 4 gives -11 and the viewer is at -26. At
// -57 the remaining -3 gives a quarter of 0, so it stops there.
TEST_F(ViewerTest, FollowModeClosesAQuarterOfTheWayTo200BehindTheCraft) {
    craft.craftZ = -260;
    viewer.autoCenter = -1;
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
    // From 0 toward 10 the steps are 2, 2, 1, 1 and 1, which ends at 7. The mirrored targets show
    // that the quotient truncates toward zero: a floor would take the negative side all the way to
    // -10.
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
    // The difference 32800 becomes -32736 as a word, and a quarter of it is -8184, which takes
    // -800 to -8984. At -32757 the wrapped difference is -779, so the step is -194 and the sum
    // -32951 wraps to 32585. From there the viewer nears 32000 from above and rests 3 units away.
    const std::vector<int16_t> seen = followSteps(&ViewerState::viewerX, 60);
    // The true difference 32800 is a negative word: the first step moves away.
    EXPECT_EQ(seen[1], -8984);
    EXPECT_EQ(seen[13], -32757);
    EXPECT_EQ(seen[14], 32585);  // past -32768 and round to the positive end
    for (size_t i = 14; i < seen.size(); ++i)
        EXPECT_GT(seen[i], 32000) << "step " << i;
    EXPECT_EQ(seen.back(), 32003);
}

// The target is 32200, beyond the limit used in free mode, and following stops 3 short of it. The
// single free step has zero velocity, so the move to 32000 comes from the limit alone.
TEST_F(ViewerTest, FollowModeIsNotLimitedButTheFirstFreeStepIs) {
    craft.craftZ = 32000;
    viewer.autoCenter = -1;
    EXPECT_EQ(followSteps(&ViewerState::viewerZ, 40).back(), 32197);
    viewer.autoCenter = 0;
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
    // Each case starts from a reset, which leaves follow mode off, so the velocity is what moves
    // the viewer.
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

// With the craft at Z -200 the viewer is already on target, so any movement during the two follow
// steps would come from the stored velocities. The later free step moves by one velocity and makes
// up for none of the steps spent following.
TEST_F(ViewerTest, FollowModeKeepsTheVelocitiesForTheReturnToFreeMode) {
    viewer.viewerVelX = 4, viewer.viewerVelY = -6, viewer.viewerVelZ = 8;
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

// ---- Projection -------------------------------------------------------------

class ProjectionTest : public MotionTest {
  protected:
    // An eye at 0 and a plane at -250 put the image plane 250 units in front of the eye. They are
    // set after the reset, which would otherwise overwrite them.
    void SetUp() override {
        MotionTest::SetUp();
        viewer.eyeZ = 0;
        viewer.planeZ = -250;
    }
};

// Cosines and sines in units of 1024, given directly so that projection can be tested without trig
// tables or angles.
struct Turn {
    int32_t cosPitch, sinPitch, cosYaw, sinYaw;
};
// Both angles are zero: multiplying by 1024 and dividing by 1024 leaves the coordinates as they
// are.
constexpr Turn level{1024, 0, 1024, 0};

struct Position {
    int16_t x, y, z;
};

struct ProjectionCase {
    const char* what;
    Position point;  // model coordinates
    Turn turn;
    Position craftAt, viewerAt;
    int16_t screenX, screenY;
};

// Projects one model point through the records, as point-table entry 7, so
// that the result must land under the point index.
std::tuple<int16_t, int16_t> projectOne(const ProjectionCase& c) {
    constexpr int16_t entry = 7;
    pointTable.pointX[entry] = c.point.x;
    pointTable.pointY[entry] = c.point.y;
    pointTable.pointZ[entry] = c.point.z;
    usedPointList.usedPoints[0] = entry;
    usedPointList.usedCount = 1;
    // These go straight into the craft record. Calling stepCraft here would replace them with
    // table values.
    craft.cosPitch = c.turn.cosPitch, craft.sinPitch = c.turn.sinPitch;
    craft.cosYaw = c.turn.cosYaw, craft.sinYaw = c.turn.sinYaw;
    craft.craftX = c.craftAt.x, craft.craftY = c.craftAt.y, craft.craftZ = c.craftAt.z;
    viewer.viewerX = c.viewerAt.x, viewer.viewerY = c.viewerAt.y, viewer.viewerZ = c.viewerAt.z;
    // The marker value shows up if projection skips the entry. A hidden point is still written, as
    // column -1 and row 0, so it differs from one left alone.
    screenPoints.screenX[entry] = 1234, screenPoints.screenY[entry] = 1234;
    projectPoints();
    return {screenPoints.screenX[entry], screenPoints.screenY[entry]};
}

TEST_F(ProjectionTest, PointsLandWhereTheIntegerStepsPutThem) {
    constexpr Position origin{0, 0, 0};
    // On the image plane, 100 units across give 100 columns but 100 units down give 80 rows,
    // counted from column 320 and row 175. Visibility is decided on wrapped words: 32000 + 800
    // becomes -32736, so a point far behind appears ahead. In the full-width rotY case 47446616 /
    // 1024 is 46334, four fifths of it is 37067, and adding 175 gives 37242, stored as -28294. In
    // the last case pitch makes 70 from 100, and yaw then makes 49 from 70.
    const ProjectionCase cases[] = {
        {"first-frame nose corner", {193, 12, 39}, level, {0, 0, -260}, origin, 538, 185},
        {"first-frame far tail corner", {-157, -18, -56}, level, {0, 0, -260}, origin, 195, 163},
        {"craft origin 260 ahead", origin, level, {0, 0, -260}, origin, 320, 175},
        {"nearest visible depth 15", origin, level, {0, 0, -15}, origin, 320, 175},
        {"depth 14 is hidden", origin, level, {0, 0, -14}, origin, -1, 0},
        {"at the eye is hidden", origin, level, {0, 0, 0}, origin, -1, 0},
        {"behind the eye is hidden", origin, level, {0, 0, 500}, origin, -1, 0},
        {"viewZ -32768 wraps its depth", origin, level, {0, 0, -32768}, origin, -1, 0},
        {"on the image plane", origin, level, {100, 100, -250}, origin, 420, 255},
        {"column truncates toward zero", origin, level, {1, 0, -300}, origin, 321, 175},
        {"column truncates toward zero, left", origin, level, {-1, 0, -300}, origin, 319, 175},
        {"row truncates toward zero", origin, level, {0, -2, -300}, origin, 320, 174},
        {"off the page, unchanged", origin, level, {30, -30, -15}, origin, 819, -224},
        {"column beyond a word keeps its low bits",
         origin,
         level,
         {2000, 0, -15},
         origin,
         -31884,
         175},
        {"far behind wraps to far ahead", origin, level, {0, 0, 32000}, {0, 0, -800}, 320, 175},
        {"far ahead wraps to behind", {0, 0, -100}, level, {0, 0, -32000}, {0, 0, 800}, -1, 0},
        {"column -1 looks hidden", origin, level, {-384, 0, -300}, origin, -1, 175},
        {"relative to the viewer", origin, level, {100, 100, -240}, {50, -20, 10}, 370, 271},
        // The turns divide each sum of products once: 1448 / 1024 is 1, two
        // separate quotients would give 0 and the row 182.
        {"pitch sum divided once", {1, 1, 0}, {724, 724, 1024, 0}, {0, 9, -250}, origin, 320, 183},
        {"rotX is cut to a word",
         {32767, 32767, 0},
         {-724, 724, 1024, 0},
         {0, 0, -15},
         origin,
         -7337,
         175},
        {"rotY keeps its full width",
         {32767, 32767, 0},
         {724, 724, 1024, 0},
         {0, 0, -250},
         origin,
         320,
         -28294},
        {"pitch 90 turns the nose down",
         {100, 0, 0},
         {0, 1024, 1024, 0},
         {0, 0, -250},
         origin,
         320,
         255},
        {"yaw 90 turns +Z to -X", {0, 0, 100}, {1024, 0, 0, 1024}, {0, 0, -250}, origin, 220, 175},
        {"pitch 45 then yaw 45", {100, 0, 0}, {724, 724, 724, 724}, {0, 0, -300}, origin, 369, 231},
    };
    for (const ProjectionCase& c : cases)
        EXPECT_EQ(projectOne(c), std::tuple(c.screenX, c.screenY)) << c.what;
}

// The sines stay zero from the reset, so the model is seen unturned. Points 7 and 17 have the
// coordinates of the two first-frame corners in the table above, and must give the same screen
// positions when projected among all the others.
TEST_F(ProjectionTest, FirstFrameOfTheModelProjectsEveryUsedPointUnderItsIndex) {
    readModel();
    weldPoints();
    collectUsedPoints();
    craft.cosPitch = 1024, craft.cosYaw = 1024, craft.craftZ = -260;
    screenPoints.screenX[2] = 1234;  // a repeated entry, not in the used list
    projectPoints();
    EXPECT_EQ(std::tuple(screenPoints.screenX[7], screenPoints.screenY[7]),
              std::tuple(int16_t{538}, int16_t{185}));
    EXPECT_EQ(std::tuple(screenPoints.screenX[17], screenPoints.screenY[17]),
              std::tuple(int16_t{195}, int16_t{163}));
    EXPECT_EQ(screenPoints.screenX[2], 1234);
}

// The marker in screenX is what proves that nothing was written: a hidden point also gives row 0,
// so the row alone could not tell.
TEST_F(ProjectionTest, EmptyUsedListWritesNothing) {
    craft.cosPitch = 1024, craft.cosYaw = 1024, craft.craftZ = -260;
    usedPointList.usedCount = 0;
    screenPoints.screenX[0] = 1234;
    projectPoints();
    EXPECT_EQ(screenPoints.screenX[0], 1234);
    EXPECT_EQ(screenPoints.screenY[0], 0);
}

}  // namespace
}  // namespace skyloom
