#pragma once
// The emulated adapter, keyboard buffer and timer behind the services: the
// memory that hosts show and fill. The system itself reaches it only through
// display/services.h.
#include <cstdint>
#include <string_view>

#include "base/short_text.h"

namespace skyloom {

constexpr int textColumns = 80;
constexpr int textRows = 25;
constexpr int textWindowRows = 24;  // rows 1 to 24 scroll; row 25 stays
constexpr int pageWidth = 640;
constexpr int pageHeight = 350;
constexpr int pageCount = 2;
constexpr uint8_t defaultAttribute = 0x07;  // light grey on black
constexpr uint8_t glyphColour = 15;         // text in the graphics mode
constexpr int keyQueueCapacity = 15;

enum class ScreenMode : uint8_t { text, graphics };

struct TextCell {
    uint8_t character;
    uint8_t attribute;
};

using Page = uint8_t[pageHeight][pageWidth];

struct EmulatedScreen {
    ScreenMode mode;
    TextCell text[textRows][textColumns];
    int16_t cursorRow;     // 1-based
    int16_t cursorColumn;  // 1-based
    Page pages[pageCount];
    int16_t activePage;
    int16_t visiblePage;
};

struct KeyboardQueue {
    KeyString keys[keyQueueCapacity];
    uint8_t first;
    uint8_t count;
};

extern EmulatedScreen screen;
extern KeyboardQueue keyboard;

// Power-on state: text mode, blank text screen, cursor home, empty queue.
void resetMachine();
// Puts a key at the back of the queue; a key typed into a full queue is lost.
bool queueKey(const KeyString& key);

// The page a visible-page host shows, and text-screen helpers for hosts.
const Page& shownPage();
// The monitor shows the page drawn last, as the next retrace would have: for
// a machine switched off after a frame.
void showDrawnPage();
// The characters of a text row, without trailing blanks.
std::string_view textRowContents(int row, char (&buffer)[textColumns]);

// The 16-colour palette of EGA graphics and text, as 0xRRGGBB.
extern const uint32_t egaPalette[16];

}  // namespace skyloom
