/*
 * Checks how a fixed wireframe model is read into rows of six coordinates, how its end points are
 * welded and which points are then listed for use. The data moves through global tables: readModel
 * fills modelSegments, weldPoints stores both ends of each row in pointTable and points lineTable
 * at the first entry with the same coordinates, and collectUsedPoints lists those first entries
 * once each. Every step works on what the step before it left, so the calls must keep this order.
 * The fixture resets the shared state before each test.
 */
#include <gtest/gtest.h>

#include <array>
#include <tuple>

#include "model/model_table.h"
#include "model/welding.h"
#include "shell/program.h"

namespace skyloom {
namespace {

// The tables are globals, so a row altered by one test, or counts it left behind, could otherwise
// reach the next test.
class ModelTest : public ::testing::Test {
  protected:
    void SetUp() override { resetProgramState(); }

    // Serves tests that want the model exactly as read. A test that alters a row must run the
    // steps itself, because the change has to fall between reading and welding.
    static void buildModel() {
        readModel();
        weldPoints();
        collectUsedPoints();
    }
};

// Gathers the six fields so that one comparison covers a whole row and a failure prints all of it.
std::array<int16_t, 6> fieldsOf(const ModelSegment& s) {
    return {s.x1, s.y1, s.z1, s.x2, s.y2, s.z2};
}

TEST_F(ModelTest, ReadModelFillsRowsZeroTo44InFieldOrderAndLeavesTheRestZero) {
    readModel();
    EXPECT_EQ(fieldsOf(modelSegments[0]), (std::array<int16_t, 6>{-157, 22, 39, -157, -18, 39}));
    EXPECT_EQ(fieldsOf(modelSegments[26]), (std::array<int16_t, 6>{34, 16, 41, 34, -38, 41}));
    EXPECT_EQ(fieldsOf(modelSegments[27]), (std::array<int16_t, 6>{33, -39, 41, 33, -39, -53}));
    EXPECT_EQ(fieldsOf(modelSegments[38]), (std::array<int16_t, 6>{159, -8, -56, 159, -8, 40}));
    EXPECT_EQ(fieldsOf(modelSegments[44]), (std::array<int16_t, 6>{193, 12, -56, 193, 32, -47}));
    for (int row = modelRowCount; row < tableSlots; ++row)
        EXPECT_EQ(fieldsOf(modelSegments[row]), (std::array<int16_t, 6>{})) << "row " << row;
}

TEST_F(ModelTest, ModelRowsSpanTheStatedBoxWithNoDegenerateOrRepeatedSegment) {
    readModel();
    // Starting from zero works because the expected box has zero strictly inside it on each axis,
    // such as -39 to 42 on Y. For a model wholly on one side of zero, the zero itself would show
    // up as a limit.
    int minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;
    for (int row = 0; row < modelRowCount; ++row) {
        const ModelSegment& s = modelSegments[row];
        for (auto [x, y, z] : {std::tuple{s.x1, s.y1, s.z1}, std::tuple{s.x2, s.y2, s.z2}}) {
            // The running limits are int and the coordinates int16_t, so std::min and std::max
            // need the type spelled out.
            minX = std::min<int>(minX, x), maxX = std::max<int>(maxX, x);
            minY = std::min<int>(minY, y), maxY = std::max<int>(maxY, y);
            minZ = std::min<int>(minZ, z), maxZ = std::max<int>(maxZ, z);
        }
        EXPECT_NE(std::tie(s.x1, s.y1, s.z1), std::tie(s.x2, s.y2, s.z2)) << "row " << row;
    }
    EXPECT_EQ(std::tuple(minX, maxX, minY, maxY, minZ, maxZ),
              std::tuple(-157, 193, -39, 42, -56, 41));
}

TEST_F(ModelTest, WeldingGivesTheFirstOccurrenceIndexOfEveryEndPoint) {
    buildModel();
    EXPECT_EQ(pointTable.pointCount, 90);
    ASSERT_EQ(lineTable.lineCount, 45);

    const std::array<int16_t, 45> expectedStart = {
        0,  1,  3,  5,  8,  9,  11, 13, 13, 17, 17, 21, 21, 25, 25, 29, 13, 7, 36, 37, 39, 42, 44,
        45, 48, 49, 52, 54, 55, 58, 59, 61, 63, 8,  9,  0,  11, 71, 76, 78, 7, 8,  81, 9,  29};
    const std::array<int16_t, 45> expectedEnd = {
        1,  3,  5,  7,  9,  11, 13, 0,  17, 1,  21, 3,  25, 5,  29, 7,  29, 0,  37, 39, 41, 43, 45,
        47, 49, 51, 53, 55, 57, 59, 61, 63, 58, 52, 57, 71, 71, 8,  77, 79, 81, 81, 85, 85, 85};
    std::array<int16_t, 45> start{}, end{};
    for (int i = 0; i < 45; ++i)
        start[i] = lineTable.lineStart[i], end[i] = lineTable.lineEnd[i];
    EXPECT_EQ(start, expectedStart);
    EXPECT_EQ(end, expectedEnd);
}

TEST_F(ModelTest, PointTableKeepsBothEndPointsOfEveryLineDuplicatesIncluded) {
    buildModel();
    for (int i = 0; i < 45; ++i) {
        const ModelSegment& s = modelSegments[i];
        EXPECT_EQ(
            std::tie(pointTable.pointX[2 * i], pointTable.pointY[2 * i], pointTable.pointZ[2 * i]),
            std::tie(s.x1, s.y1, s.z1))
            << "line " << i;
        EXPECT_EQ(std::tie(pointTable.pointX[2 * i + 1], pointTable.pointY[2 * i + 1],
                           pointTable.pointZ[2 * i + 1]),
                  std::tie(s.x2, s.y2, s.z2))
            << "line " << i;
    }
    // (-157, 22, 39) is stored at 0, 15, 35 and 70, yet every line uses 0.
    for (int entry : {0, 35, 70})
        EXPECT_EQ(std::tuple(pointTable.pointX[entry], pointTable.pointY[entry],
                             pointTable.pointZ[entry]),
                  std::tuple(-157, 22, 39));
}

TEST_F(ModelTest, UsedPointsAreTheDistinctPointsInFirstMetOrder) {
    buildModel();
    struct UsedPoint {
        int16_t index, x, y, z;
    };
    // Points one unit apart stay apart: 53 (34, -38, 41) and 54 (33, -39, 41).
    const UsedPoint expected[] = {
        {0, -157, 22, 39},   {1, -157, -18, 39},   {3, -127, -38, 39},   {5, 113, -38, 39},
        {7, 193, 12, 39},    {8, 33, 42, 39},      {9, 33, 42, -56},     {11, -127, 42, -56},
        {13, -157, 22, -56}, {17, -157, -18, -56}, {21, -127, -38, -56}, {25, 113, -38, -56},
        {29, 193, 12, -56},  {36, -56, -13, 41},   {37, -56, -3, 41},    {39, -26, -3, 41},
        {41, -26, 7, 41},    {42, -51, 7, 41},     {43, -31, -13, 41},   {44, -11, -13, 41},
        {45, -11, -3, 41},   {47, -1, 7, 41},      {48, 9, 7, 41},       {49, 9, -8, 41},
        {51, 24, -8, 41},    {52, 34, 16, 41},     {53, 34, -38, 41},    {54, 33, -39, 41},
        {55, 33, -39, -53},  {57, 33, 15, -53},    {58, -42, -38, 19},   {59, -72, -38, 19},
        {61, -72, -38, -41}, {63, -42, -38, -41},  {71, -127, 42, 39},   {76, 159, -8, -56},
        {77, 159, -8, 40},   {78, 143, -18, -56},  {79, 143, -18, 39},   {81, 193, 32, 30},
        {85, 193, 32, -47},
    };
    ASSERT_EQ(usedPointList.usedCount, 41);
    for (int k = 0; k < 41; ++k) {
        // This is an entry number in pointTable, not a position in the list: position 4 holds 7.
        const int16_t p = usedPointList.usedPoints[k];
        EXPECT_EQ(p, expected[k].index) << "position " << k;
        EXPECT_EQ(std::tuple(pointTable.pointX[p], pointTable.pointY[p], pointTable.pointZ[p]),
                  std::tuple(expected[k].x, expected[k].y, expected[k].z))
            << "point " << p;
    }
}

TEST_F(ModelTest, SegmentFromAPointToItselfEntersTheUsedListOnce) {
    readModel();
    // The first line becomes (-157, 22, 39) to itself, so both its ends are 0.
    modelSegments[0].y2 = modelSegments[0].y1;
    weldPoints();
    collectUsedPoints();
    EXPECT_EQ(lineTable.lineStart[0], 0);
    EXPECT_EQ(lineTable.lineEnd[0], 0);
    // Counts over the whole list, because later lines such as 7, 17 and 35 use point 0 again.
    int zeros = 0;
    for (int k = 0; k < usedPointList.usedCount; ++k)
        zeros += usedPointList.usedPoints[k] == 0;
    EXPECT_EQ(zeros, 1);
    // Entry 1 repeats entry 0; (-157, -18, 39) is first stored at 2 now.
    EXPECT_EQ(usedPointList.usedPoints[1], 2);
}

// Rows are not read again, so welding must leave them intact. A point counter carried over from
// the first run would end at 180.
TEST_F(ModelTest, WeldingStartsAfreshWhenRunAgain) {
    buildModel();
    weldPoints();
    collectUsedPoints();
    EXPECT_EQ(pointTable.pointCount, 90);
    EXPECT_EQ(usedPointList.usedCount, 41);
}

}  // namespace
}  // namespace skyloom
