// The title, help and farewell screens, row by row, spaces included.
#include <gtest/gtest.h>

#include <string>

#include "display/machine.h"
#include "display/services.h"
#include "shell/screens.h"
#include "tests/test_host.h"

namespace skyloom {
namespace {

// Compares the text screen with the expected wording after the screen routines have drawn on a
// powered-on test host. Rows are read back from the shared screen cells at full width, counted
// from 1 as the cursor is, so expected lines are filled with spaces to the same width before
// comparing. Attributes are not compared.
std::string row(int number) {
    std::string text;
    for (const TextCell& cell : screen.text[number - 1])
        text += static_cast<char>(cell.character);
    return text;
}

std::string padded(std::string text) {
    // resize() also cuts text longer than textColumns, so an expected line must fit the width.
    text.resize(textColumns, ' ');
    return text;
}

TEST(Screens, TitleScreenAndStartPromptStandAsWritten) {
    TestHost host;
    powerOn(host);
    // Index 3 is row 4, whose expected text is shorter than the row, so any '#' not cleared would
    // show behind it.
    for (auto& cell : screen.text[3])
        cell = {'#', defaultAttribute};  // a screen as found
    showTitleScreen();
    showStartPrompt();
    const std::string expected[] = {
        "Skyloom v1a",
        std::string(creditLine),
        "",
        "Keys to use: (Turn NUMLOCK on!)",
        "Q...............Quits",
        "Numeric keypad..Controls your position(press 5 on the keypad",
        "                to completly stop yourself) ",
        "-...............Forward exceleration",
        "+...............Backward exceleration",
        "Arrow keys......Controls the rotation of the craft",
        "F...............Excelerates the craft (Forward)",
        "B...............Slows the craft (Backward)",
        "S...............Stops the craft",
        "A...............Toggles Auto Center, use this when you lose the craft",
        "C...............Stops the craft's rotation",
        "V...............Resets the craft to starting position",
        "",
        "Wait a sec...",
        "Press any key to begin...",
    };
    for (int r = 1; r <= 19; ++r)
        EXPECT_EQ(row(r), padded(expected[r - 1])) << "row " << r;
    for (int r = 20; r <= 25; ++r)
        EXPECT_EQ(row(r), padded("")) << "row " << r;
    // Nineteen lines were written, each ended, so the cursor waits at the start of row 20.
    EXPECT_EQ(screen.cursorRow, 20);
    EXPECT_EQ(screen.cursorColumn, 1);
}

TEST(Screens, FarewellIsTwoLinesOnACleanScreen) {
    TestHost host;
    powerOn(host);
    // Fills the screen first, so that blank rows 3 to 25 prove the title text was removed before
    // the farewell.
    showTitleScreen();
    enterTextMode();
    clearScreen();
    showFarewell();
    EXPECT_EQ(row(1), padded(std::string(creditLine)));
    EXPECT_EQ(row(2), padded("See ya later!"));
    for (int r = 3; r <= 25; ++r)
        EXPECT_EQ(row(r), padded("")) << "row " << r;
    EXPECT_EQ(screen.cursorRow, 3);
    EXPECT_EQ(screen.cursorColumn, 1);
}

}  // namespace
}  // namespace skyloom
