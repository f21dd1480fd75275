// Point projection: model points through the turn, the craft and viewer
// positions and the perspective onto the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>

#include "model/model_table.h"
#include "model/welding.h"
#include "motion/craft.h"
#include "motion/projection.h"
#include "motion/viewer.h"
#include "shell/program.h"

namespace skyloom {
namespace {

// Checks the integer projection by driving the shared global records directly. Model points go
// into pointTable, their indices into usedPointList and the pose into craft and viewer;
// projectPoints() then leaves columns and rows in screenPoints under the same indices. Since the
// records outlive a test, the fixture resets them before each one and then places the eye and the
// image plane. The tests cover single points from a table of cases, the welded model as a whole,
// and an empty list.
class ProjectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reset comes first so that no record keeps values from an earlier test; the
        // empty-list test counts on it for a screenY[0] of 0.
        resetProgramState();
        viewer.eyeZ = 0;
        // With the eye at 0 and the plane at -250, visible points have a negative viewZ. At viewZ
        // -250 a column offset keeps its size, so 100 lands on 320 + 100 = 420, while a row offset
        // shrinks to four fifths: 175 + 80 = 255.
        viewer.planeZ = -250;
    }
};

struct Turn {
    // Scaled by 1024: 1024 means 1, and 724 is the sine or cosine of 45 degrees (1024 * 0.7071 =
    // 724.08).
    int32_t cosPitch, sinPitch, cosYaw, sinYaw;
};
constexpr Turn level{1024, 0, 1024, 0};

struct Position {
    int16_t x, y, z;
};

struct ProjectionCase {
    const char* what;
    Position point;  // model coordinates
    Turn turn;
    Position craftAt, viewerAt;
    // A hidden point is expected as column -1, row 0. The row matters, because a visible point can
    // also reach column -1.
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
    craft.cosPitch = c.turn.cosPitch, craft.sinPitch = c.turn.sinPitch;
    craft.cosYaw = c.turn.cosYaw, craft.sinYaw = c.turn.sinYaw;
    craft.craftX = c.craftAt.x, craft.craftY = c.craftAt.y, craft.craftZ = c.craftAt.z;
    viewer.viewerX = c.viewerAt.x, viewer.viewerY = c.viewerAt.y, viewer.viewerZ = c.viewerAt.z;
    // No case expects 1234, so a point left unwritten fails instead of passing on the result of
    // the case before it.
    screenPoints.screenX[entry] = 1234, screenPoints.screenY[entry] = 1234;
    projectPoints();
    return {screenPoints.screenX[entry], screenPoints.screenY[entry]};
}

TEST_F(ProjectionTest, PointsLandWhereTheIntegerStepsPutThem) {
    constexpr Position origin{0, 0, 0};
    // Pitch 45 then yaw 45, traced: 100 * 724 / 1024 gives 70 for both x and y, then 70 * 724 /
    // 1024 gives 49 for x and z. The depth is -300 + 49 = -251, almost on the plane, so the column
    // is 320 + 49 = 369 and the row 175 + 56 = 231. Results are cut to 16 bits: a column of 33652
    // is stored as 33652 - 65536 = -31884.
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

// Welding runs before collecting, so that the used list is built from the welded points and leaves
// repeated entries out. Entries 7 and 17 are the nose and far tail corners of the case table, with
// the same expected results.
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

// The column is the telling check here: a hidden point would also leave row 0, but it would
// replace 1234 with -1.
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
