// The emulated display, keyboard and clock as the system sees them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/glyphs.h"
#include "display/machine.h"
#include "display/services.h"
#include "tests/test_host.h"

namespace skyloom {
namespace {

// Checks the emulated display, keyboard and clock by calling the services and then reading the
// shared screen state or the returned keys. Googletest builds a new fixture for each test, and
// SetUp powers the machine on with that fixture's host before the body runs. Screen and key queue
// are reached through free functions, so tests depend on that power-on for a known start. Rows and
// columns count from 1 in the services but from 0 in the arrays.
class ServicesTest : public ::testing::Test {
  protected:
    void SetUp() override { powerOn(host); }

    // The returned string owns its characters, so it outlives the local buffer. Trailing blanks
    // are not part of it: an empty row compares equal to "".
    static std::string row(int number) {
        char buffer[textColumns];
        return std::string(textRowContents(number - 1, buffer));
    }

    static bool pageIs(int page, uint8_t colour) {
        for (const auto& line : screen.pages[page]) {
            for (uint8_t pixel : line) {
                if (pixel != colour) return false;
            }
        }
        return true;
    }

    TestHost host;
};

TEST_F(ServicesTest, FirstPageSelectionEntersGraphicsWithBothPagesBlank) {
    // Filled with a colour other than 0, so the blank pages found below must come from the
    // selection itself.
    std::memset(screen.pages, 9, sizeof screen.pages);
    setScreenPages(1, 0);
    EXPECT_EQ(screen.mode, ScreenMode::graphics);
    EXPECT_EQ(screen.activePage, 1);
    EXPECT_EQ(screen.visiblePage, 0);
    EXPECT_TRUE(pageIs(0, 0));
    EXPECT_TRUE(pageIs(1, 0));
}

TEST_F(ServicesTest, LaterSelectionsOnlySwapPagesAndKeepEveryPixel) {
    setScreenPages(1, 0);
    drawLine(0, 0, 639, 349, 14);
    setScreenPages(0, 1);
    // The opposite diagonal to page 1's, so the pages differ and a copy or mix-up between them
    // would show.
    drawLine(0, 349, 639, 0, 14);
    Page before[2];
    std::memcpy(before, screen.pages, sizeof before);
    for (int i = 0; i < 5; ++i) {
        setScreenPages(1, 0);
        setScreenPages(0, 1);
    }
    setScreenPages(0, 1);  // the pages already selected: nothing changes
    EXPECT_EQ(std::memcmp(before, screen.pages, sizeof before), 0);
    EXPECT_EQ(screen.activePage, 0);
    EXPECT_EQ(screen.visiblePage, 1);
}

TEST_F(ServicesTest, DisplayWithoutGraphicsOrBadPageFailsAndStaysInTextMode) {
    struct Case {
        int16_t active, visible;
        bool graphics;
    };
    // One fault per case: no graphics with valid pages, an active page past 1, a negative visible
    // page.
    for (const Case c : {Case{1, 0, false}, Case{2, 0, true}, Case{0, -1, true}}) {
        powerOn(host);
        host.graphics = c.graphics;
        printLine("title");
        try {
            setScreenPages(c.active, c.visible);
            // FAIL() returns from the test body, so the remaining cases are not run.
            FAIL() << "no failure";
        } catch (const ProgramEnded& ended) {
            EXPECT_EQ(ended.status, 1);
        }
        EXPECT_EQ(host.failure, "Illegal function call");
        EXPECT_EQ(screen.mode, ScreenMode::text);
        EXPECT_EQ(row(1), "title");
    }
}

TEST_F(ServicesTest, GraphicsTextPaintsWholeCellsAndMovesToNextRow) {
    setScreenPages(1, 0);
    // Colour 5 is neither the text's 15 nor its background 0, so it marks any pixel left
    // unpainted.
    std::memset(screen.pages[1], 5, sizeof(Page));
    locateText(1, 1);
    printLine("Ab  .1");
    const char* text = "Ab  .1";
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 48; ++x) {
            // The top bit is the leftmost pixel: x = 9 falls in text[1], 'b', and tests bit 0x40.
            const uint8_t bits = graphicsGlyphs[static_cast<uint8_t>(text[x / 8])][y];
            const uint8_t expected = (bits & (0x80 >> (x % 8))) ? 15 : 0;
            ASSERT_EQ(screen.pages[1][y][x], expected) << x << "," << y;
        }
    }
    EXPECT_EQ(screen.pages[1][0][48], 5);  // the cell after the text is untouched
    EXPECT_EQ(screen.pages[1][14][0], 5);
    EXPECT_TRUE(pageIs(0, 0));  // only the active page is written
    EXPECT_EQ(screen.cursorRow, 2);
    EXPECT_EQ(screen.cursorColumn, 1);
}

TEST_F(ServicesTest, PrintTextStaysOnTheRow) {
    printText("Toggles");
    printLine(" the craft");
    printLine("next");
    EXPECT_EQ(row(1), "Toggles the craft");
    EXPECT_EQ(row(2), "next");
    EXPECT_EQ(screen.cursorRow, 3);
}

TEST_F(ServicesTest, TextWindowScrollsAndRowTwentyFiveStays) {
    for (auto& cell : screen.text[24])
        cell = {'Z', defaultAttribute};
    for (int line = 1; line <= 30; ++line)
        printLine("line " + std::to_string(line));
    EXPECT_EQ(row(1), "line 8");
    EXPECT_EQ(row(23), "line 30");
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(row(25), std::string(80, 'Z'));
    EXPECT_EQ(screen.cursorRow, 24);

    clearScreen();
    for (int r = 1; r <= 24; ++r)
        EXPECT_EQ(row(r), "");
    EXPECT_EQ(row(25), std::string(80, 'Z'));
    EXPECT_EQ(screen.cursorRow, 1);
    EXPECT_EQ(screen.cursorColumn, 1);
}

TEST_F(ServicesTest, EnterTextModeClearsTheWholeScreenOnPageZero) {
    for (auto& cell : screen.text[24])
        cell = {'Z', defaultAttribute};
    setScreenPages(1, 0);
    locateText(3, 7);
    enterTextMode();
    EXPECT_EQ(screen.mode, ScreenMode::text);
    // Unlike clearScreen, the mode change wipes row 25 too.
    EXPECT_EQ(row(25), "");
    EXPECT_EQ(screen.activePage, 0);
    EXPECT_EQ(screen.visiblePage, 0);
    EXPECT_EQ(screen.cursorRow, 1);
    EXPECT_EQ(screen.cursorColumn, 1);
}

TEST_F(ServicesTest, KeysComeOutOneAtATimeOldestFirst) {
    EXPECT_EQ(readKeyNow().length, 0);
    queueKey(scanKey(72));
    queueKey(characterKey('a'));
    // The explicit length is needed because the first byte is zero, which would otherwise end the
    // string at once.
    EXPECT_EQ(readKeyNow().view(), std::string_view("\0\x48", 2));
    EXPECT_EQ(readKeyNow().view(), "a");
    EXPECT_EQ(readKeyNow().length, 0);
}

TEST_F(ServicesTest, QueueHoldsFifteenKeysAndDropsTheRest) {
    for (int i = 0; i < 20; ++i)
        queueKey(characterKey(static_cast<uint8_t>('A' + i)));
    for (int i = 0; i < keyQueueCapacity; ++i) {
        // The oldest keys survive, starting from 'A': a full queue refuses new keys and overwrites
        // none.
        EXPECT_EQ(readKeyNow().byte(0), 'A' + i);
    }
    EXPECT_EQ(readKeyNow().length, 0);
}

TEST_F(ServicesTest, WaitKeyCharDropsTheScanCodeOfAKeyWithoutCharacter) {
    queueKey(scanKey(72));
    queueKey(characterKey('x'));
    EXPECT_EQ(waitKeyChar().view(), std::string_view("\0", 1));
    // Had the 72 stayed queued, it would come out here before the 'x'.
    EXPECT_EQ(readKeyNow().view(), "x");
}

TEST_F(ServicesTest, WaitKeyCharWaitsOnTheHostWhenNoKeyIsQueued) {
    try {
        waitKeyChar();
        FAIL() << "returned without a key";
    } catch (const ProgramEnded& ended) {
        EXPECT_EQ(ended.status, -1);  // the test host's way of saying it was asked
    }
}

TEST_F(ServicesTest, TickByteIsTheLowByteOfTheCount) {
    // The byte wraps at 256: 1000 is 3 * 256 + 232.
    for (const auto& [count, expected] : {std::pair{0u, 0}, {255u, 255}, {256u, 0}, {1000u, 232}}) {
        host.ticks = count;
        EXPECT_EQ(tickByte(), expected);
    }
}

}  // namespace
}  // namespace skyloom
