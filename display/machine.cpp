/*
 * Keeps the emulated screen, the keyboard queue and the attached host as global state shared with
 * the display services. attachHost must run before attachedHost, which dereferences a pointer that
 * starts null. Keys enter at the back of a ring, and finished pages and text rows are read out.
 */
#include "display/machine.h"

#include <cstring>

#include "display/host.h"

namespace skyloom {

EmulatedScreen screen;
KeyboardQueue keyboard;

// The EGA's default palette: colours 0 to 15 of its graphics and text modes.
const uint32_t egaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {
Host* host = nullptr;
}

void attachHost(Host& newHost) {
    host = &newHost;
}

Host& attachedHost() {
    return *host;
}

void resetMachine() {
    // Zeroes are not enough: the cursor counts from 1 and blank cells need a visible attribute.
    std::memset(&screen, 0, sizeof screen);
    for (auto& row : screen.text) {
        for (auto& cell : row)
            cell = {' ', defaultAttribute};
    }
    screen.mode = ScreenMode::text;
    screen.cursorRow = 1;
    screen.cursorColumn = 1;
    keyboard = {};
}

bool queueKey(const KeyString& key) {
    if (keyboard.count == keyQueueCapacity || key.length == 0) return false;
    // With first 13 and count 4, the key goes to slot 17 % 15 = 2.
    keyboard.keys[(keyboard.first + keyboard.count) % keyQueueCapacity] = key;
    ++keyboard.count;
    return true;
}

void showDrawnPage() {
    if (screen.mode == ScreenMode::graphics) screen.visiblePage = screen.activePage;
}

const Page& shownPage() {
    return screen.pages[screen.visiblePage];
}

std::string_view textRowContents(int row, char (&buffer)[textColumns]) {
    int length = 0;
    for (int column = 0; column < textColumns; ++column) {
        buffer[column] = static_cast<char>(screen.text[row][column].character);
        // Inner blanks survive: "A B" gives length 3, an all-blank row 0.
        if (buffer[column] != ' ' && buffer[column] != '\0') length = column + 1;
    }
    return {buffer, static_cast<size_t>(length)};
}

}  // namespace skyloom
