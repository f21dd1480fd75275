#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "display/machine.h"
#include "display/services.h"
#include "platform/terminal/braille.h"
#include "test_host.h"

namespace skyloom {
namespace {

using Dot = std::pair<int, int>;  // column and row of a dot in the picture

class BrailleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        powerOn(host);
        setScreenPages(0, 1);  // both pages blank
    }

    static Page& page() { return screen.pages[0]; }

    static std::vector<Dot> litDots(const BrailleLayout& layout) {
        std::vector<uint8_t> masks;
        scaleToBraille(page(), layout, masks);
        EXPECT_EQ(masks.size(), static_cast<size_t>(layout.cellColumns * layout.cellRows));
        std::vector<Dot> dots;
        for (int y = 0; y < layout.cellRows * brailleDotsDown; ++y) {
            for (int x = 0; x < layout.cellColumns * brailleDotsAcross; ++x) {
                const uint8_t mask = masks[static_cast<size_t>(
                    (y / brailleDotsDown) * layout.cellColumns + x / brailleDotsAcross)];
                if (mask & brailleDot(x % brailleDotsAcross, y % brailleDotsDown)) {
                    dots.emplace_back(x, y);
                }
            }
        }
        return dots;
    }

    TestHost host;
};

TEST(BrailleLayoutTest, IsTheLargestCentredFourToThreePictureThatFits) {
    struct Case {
        int columns, rows;
        BrailleLayout expected;
    };
    const Case cases[] = {
        // 320 x 200 dots available: the height limits, 266 x 200 dots.
        {160, 50, {266, 200, 133, 50, 13, 0}},
        // 80 x 100 dots available: the width limits, 80 x 60 dots.
        {40, 25, {80, 60, 40, 15, 0, 5}},
        {80, 24, {128, 96, 64, 24, 8, 0}},
        {1, 1, {2, 1, 1, 1, 0, 0}},
        {0, 30, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const BrailleLayout layout = fitBraille(c.columns, c.rows);
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        EXPECT_EQ(layout.dotColumns, c.expected.dotColumns);
        EXPECT_EQ(layout.dotRows, c.expected.dotRows);
        EXPECT_EQ(layout.cellColumns, c.expected.cellColumns);
        EXPECT_EQ(layout.cellRows, c.expected.cellRows);
        EXPECT_EQ(layout.left, c.expected.left);
        EXPECT_EQ(layout.top, c.expected.top);
    }
}

TEST_F(BrailleTest, ABlankPageLightsNoDot) {
    EXPECT_TRUE(litDots(fitBraille(160, 50)).empty());
}

TEST_F(BrailleTest, ASinglePixelLightsTheOneDotOverIt) {
    struct Case {
        int x, y;
        Dot dot;  // in the 266 x 200 dots of a 160 x 50 terminal
    };
    const Case cases[] = {
        {0, 0, {0, 0}},     {1, 0, {0, 0}},         {2, 1, {1, 1}},
        {3, 2, {1, 1}},     {639, 349, {265, 199}}, {639, 0, {265, 0}},
        {0, 349, {0, 199}}, {320, 175, {133, 100}}, {100, 200, {41, 114}},
    };
    const BrailleLayout layout = fitBraille(160, 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        page()[c.y][c.x] = 14;
        EXPECT_EQ(litDots(layout), std::vector<Dot>{c.dot});
        page()[c.y][c.x] = 0;
    }
}

// Shrunk to a few dots, every pixel still lights exactly one dot: the dots'
// areas cover the page without gaps or overlaps, so nothing drawn vanishes.
TEST_F(BrailleTest, EveryPixelOfAShrunkPageLightsExactlyOneDot) {
    const BrailleLayout layout = fitBraille(7, 3);
    ASSERT_EQ(layout.dotColumns, 14);
    ASSERT_EQ(layout.dotRows, 10);
    // The dots' areas are products of column and row spans: walking each
    // axis covers every span boundary.
    for (int x = 0; x < pageWidth; ++x) {
        page()[175][x] = 15;
        ASSERT_EQ(litDots(layout).size(), 1u) << "x " << x;
        page()[175][x] = 0;
    }
    for (int y = 0; y < pageHeight; ++y) {
        page()[y][320] = 15;
        ASSERT_EQ(litDots(layout).size(), 1u) << "y " << y;
        page()[y][320] = 0;
    }
}

// A terminal with more dots than the page has pixels still gives each
// pixel its own dot.
TEST_F(BrailleTest, AnEnlargedPageLightsADotForEachPixel) {
    const BrailleLayout layout = fitBraille(500, 250);
    ASSERT_GT(layout.dotColumns, pageWidth);
    ASSERT_GT(layout.dotRows, pageHeight);
    page()[349][639] = 14;
    page()[0][0] = 14;
    const std::vector<Dot> dots = litDots(layout);
    ASSERT_FALSE(dots.empty());
    EXPECT_EQ(dots.front(), Dot(0, 0));
    EXPECT_EQ(dots.back(), Dot(layout.dotColumns - 1, layout.dotRows - 1));
}

TEST_F(BrailleTest, AHorizontalLineAcrossThePageLightsOneWholeDotRow) {
    drawLine(-32000, 100, 32000, 100, 14);
    const BrailleLayout layout = fitBraille(160, 50);
    const std::vector<Dot> dots = litDots(layout);
    ASSERT_EQ(dots.size(), static_cast<size_t>(layout.dotColumns));
    for (int x = 0; x < layout.dotColumns; ++x)
        EXPECT_EQ(dots[static_cast<size_t>(x)], Dot(x, 57));
}

TEST_F(BrailleTest, TheCornersLightTheFourCornerDotsInTheirCells) {
    for (auto [x, y] : {Dot(0, 0), Dot(639, 0), Dot(0, 349), Dot(639, 349)})
        page()[y][x] = 14;
    // 40 x 15 cells of 80 x 60 dots: each corner dot sits in a corner cell.
    const BrailleLayout layout = fitBraille(40, 25);
    std::vector<uint8_t> masks;
    scaleToBraille(page(), layout, masks);
    const size_t last = masks.size() - 1;
    const size_t lastRowStart = last + 1 - static_cast<size_t>(layout.cellColumns);
    EXPECT_EQ(masks[0], brailleDot(0, 0));
    EXPECT_EQ(masks[static_cast<size_t>(layout.cellColumns - 1)], brailleDot(1, 0));
    EXPECT_EQ(masks[lastRowStart], brailleDot(0, 3));
    EXPECT_EQ(masks[last], brailleDot(1, 3));
    EXPECT_EQ(litDots(layout).size(), 4u);
}

TEST_F(BrailleTest, TheDotBitsFollowTheUnicodeBrailleBlock) {
    // Dots 1 to 8: left column down, right column down, then the bottom pair.
    EXPECT_EQ(brailleDot(0, 0), 0x01);
    EXPECT_EQ(brailleDot(0, 1), 0x02);
    EXPECT_EQ(brailleDot(0, 2), 0x04);
    EXPECT_EQ(brailleDot(1, 0), 0x08);
    EXPECT_EQ(brailleDot(1, 1), 0x10);
    EXPECT_EQ(brailleDot(1, 2), 0x20);
    EXPECT_EQ(brailleDot(0, 3), 0x40);
    EXPECT_EQ(brailleDot(1, 3), 0x80);
}

TEST_F(BrailleTest, TheRateTextReadsBackFromThePage) {
    locateText(1, 1);
    printLine("70.00");
    TopRowText text;
    readTopRowText(page(), text);
    ASSERT_EQ(text.length, 5);
    std::string read;
    for (int i = 0; i < text.length; ++i)
        read += static_cast<char>(text.codes[i]);
    EXPECT_EQ(read, "70.00");
}

TEST_F(BrailleTest, ACellThatALineCrossesHoldsNoGlyphAndShowsAsBraille) {
    locateText(1, 1);
    printLine("70.00");
    drawLine(16, 0, 23, 13, 14);  // through the point, column 3
    TopRowText text;
    readTopRowText(page(), text);
    ASSERT_EQ(text.length, 5);
    EXPECT_EQ(text.codes[1], '0');
    EXPECT_EQ(text.codes[2], noGlyph);
    EXPECT_EQ(text.codes[3], '0');
    // The diagonal runs from the cell's top-left to its bottom-right.
    const uint8_t mask = brailleOfTopRowCell(page(), 2);
    EXPECT_TRUE(mask & brailleDot(0, 0));
    EXPECT_TRUE(mask & brailleDot(1, 3));
}

TEST_F(BrailleTest, ControlCodesAndBlanksInTheTopRow) {
    TopRowText text;
    readTopRowText(page(), text);
    EXPECT_EQ(text.length, 0);  // a blank row holds no text

    // The start key's character is the rate text of the first frames: Enter
    // shows as its own glyph; the blank glyph of code 0 reads as a space.
    locateText(1, 1);
    printLine("\r");
    readTopRowText(page(), text);
    ASSERT_EQ(text.length, 1);
    EXPECT_EQ(text.codes[0], 13);
    locateText(1, 1);
    printLine(std::string_view("\0", 1));
    readTopRowText(page(), text);
    EXPECT_EQ(text.length, 0);
}

TEST(AsciiBrailleTest, LinesKeepTheirDirection) {
    const uint8_t leftColumn =
        brailleDot(0, 0) | brailleDot(0, 1) | brailleDot(0, 2) | brailleDot(0, 3);
    const uint8_t middleRow = brailleDot(0, 1) | brailleDot(1, 1);
    const uint8_t falling =
        brailleDot(0, 0) | brailleDot(0, 1) | brailleDot(1, 2) | brailleDot(1, 3);
    const uint8_t rising =
        brailleDot(1, 0) | brailleDot(1, 1) | brailleDot(0, 2) | brailleDot(0, 3);
    EXPECT_EQ(asciiForBraille(0), ' ');
    EXPECT_EQ(asciiForBraille(leftColumn), '|');
    EXPECT_EQ(asciiForBraille(middleRow), '-');
    EXPECT_EQ(asciiForBraille(brailleDot(0, 3) | brailleDot(1, 3)), '_');
    EXPECT_EQ(asciiForBraille(falling), '\\');
    EXPECT_EQ(asciiForBraille(rising), '/');
    EXPECT_EQ(asciiForBraille(0xFF), '+');
}

}  // namespace
}  // namespace skyloom
