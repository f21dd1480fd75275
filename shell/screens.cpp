#include "shell/screens.h"

#include "display/services.h"

namespace skyloom {

namespace {
constexpr std::string_view creditText = "A real-time wireframe flight for EGA and VGA screens";
}

const std::string_view creditLine = creditText;

namespace {

struct ScreenLine {
    std::string_view text;
    bool lineBreak;  // printLine, or printText to go on along the same row
};

// The title and help screen, rows 1 to 18. The help texts keep their own
// spelling and spacing: row 7 starts with 16 spaces and ends with one, and
// row 14 is printed in two pieces that join on one row.
constexpr ScreenLine titleScreen[] = {
    {"Skyloom v1a", true},
    {creditText, true},
    {"", true},
    {"Keys to use: (Turn NUMLOCK on!)", true},
    {"Q...............Quits", true},
    {"Numeric keypad..Controls your position(press 5 on the keypad", true},
    {"                to completly stop yourself) ", true},
    {"-...............Forward exceleration", true},
    {"+...............Backward exceleration", true},
    {"Arrow keys......Controls the rotation of the craft", true},
    {"F...............Excelerates the craft (Forward)", true},
    {"B...............Slows the craft (Backward)", true},
    {"S...............Stops the craft", true},
    {"A...............Toggles Auto Center, use this when you lose", false},
    {" the craft", true},
    {"C...............Stops the craft's rotation", true},
    {"V...............Resets the craft to starting position", true},
    {"", true},
    {"Wait a sec...", true},
};

}  // namespace

void showTitleScreen() {
    clearScreen();
    for (const ScreenLine& line : titleScreen) {
        if (line.lineBreak) {
            printLine(line.text);
        } else {
            printText(line.text);
        }
    }
}

void showStartPrompt() {
    printLine("Press any key to begin...");
}

void showFarewell() {
    printLine(creditLine);
    printLine("See ya later!");
}

}  // namespace skyloom
