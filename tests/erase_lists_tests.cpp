#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "display/host.h"
#include "display/machine.h"
#include "display/services.h"
#include "lines/erase_lists.h"
#include "model/welding.h"
#include "motion/projection.h"
#include "shell/program.h"
#include "tests/test_host.h"

namespace skyloom {
namespace {

struct ScreenPoint {
    int16_t x, y;
};

// Five lines over eight points. Point 2 and point 6 are hidden, one at each
// end of a line; point 7 has a row of -1, which is not the hidden mark; point 5
// lies far off the page. Line 0 rises one row every two columns, so the
// direction it is drawn in shows in its pixels.
constexpr ScreenPoint points[] = {{10, 20},   {100, 65},    {-1, 0},  {50, 50},
                                  {600, 300}, {300, -5000}, {-1, 77}, {5, -1}};
constexpr int16_t lines[][2] = {{0, 1}, {3, 2}, {4, 5}, {6, 0}, {7, 1}};  // start, end

class EraseListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static TestHost host;
        attachHost(host);
        resetMachine();
        resetProgramState();
        lineTable.lineCount = std::size(lines);
        for (int i = 0; i < lineTable.lineCount; ++i) {
            lineTable.lineStart[i] = lines[i][0];
            lineTable.lineEnd[i] = lines[i][1];
        }
    }

    static void beginFrameOn(int16_t page) {
        pageFlip.activePage = page;
        pageFlip.visiblePage = static_cast<int16_t>(1 - page);
        setScreenPages(pageFlip.activePage, pageFlip.visiblePage);
    }

    static void showPoints() {
        for (int p = 0; p < static_cast<int>(std::size(points)); ++p) {
            screenPoints.screenX[p] = points[p].x;
            screenPoints.screenY[p] = points[p].y;
        }
    }

    static void hideAllPoints() {
        for (int p = 0; p < tableSlots; ++p)
            screenPoints.screenX[p] = hiddenPoint;
    }

    static int litPixels(int page) {
        const uint8_t* first = &screen.pages[page][0][0];
        return static_cast<int>(
            std::count_if(first, first + pageWidth * pageHeight, [](uint8_t c) { return c != 0; }));
    }

    static std::tuple<int16_t, int16_t, int16_t, int16_t> entry(int page, int i) {
        const EraseList& list = eraseLists.page[page];
        return {list.eraseX1[i], list.eraseY1[i], list.eraseX2[i], list.eraseY2[i]};
    }
};

TEST_F(EraseListTest, VisibleLinesAreDrawnAndRecordedEndPointFirstInLineOrder) {
    beginFrameOn(1);
    showPoints();
    drawModelLines();

    // Lines 1 and 3 have a hidden point and take no entry.
    ASSERT_EQ(eraseLists.eraseCount[1], 3);
    EXPECT_EQ(entry(1, 0), std::tuple(100, 65, 10, 20));
    EXPECT_EQ(entry(1, 1), std::tuple(300, -5000, 600, 300));  // recorded unclipped
    EXPECT_EQ(entry(1, 2), std::tuple(100, 65, 5, -1));
    EXPECT_EQ(eraseLists.eraseCount[0], 0);

    EXPECT_EQ(screen.pages[1][50][50], 0);  // the visible start of line 1
    EXPECT_EQ(litPixels(0), 0);
}

TEST_F(EraseListTest, EachLineIsDrawnFromItsEndPointToItsStartPoint) {
    beginFrameOn(1);
    showPoints();
    drawModelLines();

    beginFrameOn(0);
    for (int line : {0, 2, 4}) {
        const ScreenPoint start = points[lines[line][0]], end = points[lines[line][1]];
        drawLine(end.x, end.y, start.x, start.y, lineColour);
    }
    EXPECT_EQ(std::memcmp(screen.pages[0], screen.pages[1], sizeof(Page)), 0);
}

TEST_F(EraseListTest, TwoFramesLaterThePageIsErasedBackToBlack) {
    beginFrameOn(1);
    showPoints();
    drawModelLines();
    ASSERT_GT(litPixels(1), 0);

    beginFrameOn(0);
    eraseOldLines();                // page 0 has nothing recorded yet
    screenPoints.screenX[1] = 400;  // the craft has moved: page 0 gets other lines
    drawModelLines();
    const int page0Pixels = litPixels(0);
    ASSERT_GT(page0Pixels, 0);

    beginFrameOn(1);
    eraseOldLines();
    EXPECT_EQ(litPixels(1), 0);
    EXPECT_EQ(litPixels(0), page0Pixels);    // the other page's lines stay
    EXPECT_EQ(eraseLists.eraseCount[1], 3);  // left for drawModelLines to replace
}

TEST_F(EraseListTest, AFrameWithEveryPointHiddenLeavesNothingToEraseTwoFramesLater) {
    beginFrameOn(1);
    showPoints();
    drawModelLines();
    ASSERT_EQ(eraseLists.eraseCount[1], 3);

    beginFrameOn(1);
    eraseOldLines();
    hideAllPoints();
    drawModelLines();
    EXPECT_EQ(eraseLists.eraseCount[1], 0);
    EXPECT_EQ(litPixels(1), 0);

    // The stale entries are still in the list, but a count of 0 reads none.
    drawLine(100, 65, 10, 20, lineColour);
    const int lit = litPixels(1);
    eraseOldLines();
    EXPECT_EQ(litPixels(1), lit);
}

}  // namespace
}  // namespace skyloom
