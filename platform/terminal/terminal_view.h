#pragma once
// The text terminal as the emulated PC's monitor: the text screen as real
// text, the shown graphics page as braille (or ASCII where the locale cannot
// show braille). It keeps a copy of what each terminal cell shows and
// touches only the cells that change; the terminal library sends only what
// differs on the screen. The keys are TerminalInput's.
#include <cstdint>
#include <string>
#include <vector>

#include "display/glyphs.h"
#include "display/machine.h"
#include "platform/terminal/braille.h"

namespace skyloom {

class TerminalView {
  public:
    // How much of the picture is rewritten each frame. Only the first is of
    // use; the others are peers for measuring what the cell copy saves.
    enum class Redraw {
        changedCells,  // the cells that differ from what the terminal shows
        everyCell,     // every cell, the library finding what changed
        fullScreen,    // every cell, and the library repaints the whole screen
    };

    TerminalView() = default;
    TerminalView(const TerminalView&) = delete;
    TerminalView& operator=(const TerminalView&) = delete;
    ~TerminalView() { close(); }

    // Takes over the terminal: its alternate screen, cursor hidden; a fatal
    // signal gives it back. False, with the reason, when it cannot be used.
    bool open(Redraw redraw, std::string& whyNot);
    // Gives the terminal back as it was; safe to call more than once.
    void close();

    // Whether the locale lets the picture be drawn in braille.
    bool braille() const { return braille_; }

    // The emulated text screen, at the top-left of the terminal.
    void showTextScreen();
    // A graphics page, as large as fits and centred, the text of its top row
    // as characters at the top-left of the picture.
    void showPage(const Page& page);

    // Whether sending to the terminal failed: it has gone.
    bool writeFailed() const { return writeFailed_; }

  private:
    struct Cell {
        char32_t character;
        uint8_t style;
        bool operator==(const Cell&) const = default;
    };

    void fitTerminal();
    void blankNext();
    void put(int row, int column, char32_t character, uint8_t style);
    void flush();

    bool open_ = false;
    bool braille_ = false;
    bool writeFailed_ = false;
    Redraw redraw_ = Redraw::changedCells;
    int rows_ = 0;
    int columns_ = 0;
    std::vector<Cell> shown_;  // what the terminal shows, as far as we know
    std::vector<Cell> next_;   // what it is to show
    std::vector<uint8_t> masks_;
    uint8_t topRows_[graphicsGlyphHeight][pageWidth] = {};  // the top text row, text taken out
};

}  // namespace skyloom
