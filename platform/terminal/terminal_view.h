#pragma once
// The text terminal as the emulated PC's monitor: the text screen as real
// text, the shown graphics page as braille (or ASCII where the locale cannot
// show braille). It keeps a copy of what each terminal cell shows, and sends
// a screen only when the terminal has shown the last one (ScreenPacing):
// then the newest picture, as the changes from what the terminal shows,
// through the host's own buffer that never blocks (TerminalOutput). Where
// the terminal can hold a screen back until it is whole (synchronized
// output, DEC private mode 2026), each screen is wrapped in it. The keys are
// TerminalInput's.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/glyphs.h"
#include "display/machine.h"
#include "platform/terminal/braille.h"
#include "platform/terminal/screen_pacing.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_output.h"
#include "platform/terminal/terminal_paint.h"

namespace skyloom {

class TerminalView {
  public:
    using Clock = std::chrono::steady_clock;
    // The ending's bytes (the terminal given back, the farewell) are written
    // for at most this long: a terminal that takes none of them does not
    // keep the program from ending.
    static constexpr int endingWriteMs = 400;

    // How much of the picture is rewritten each frame. Only the first is of
    // use; the others are peers for measuring what the painter saves: the
    // terminal library (ncurses) finding what changed in every cell, and
    // the library repainting the whole screen. They write every frame,
    // waiting for the terminal, as the library does.
    enum class Redraw {
        changedCells,
        everyCell,
        fullScreen,
    };

    TerminalView();
    TerminalView(const TerminalView&) = delete;
    TerminalView& operator=(const TerminalView&) = delete;
    ~TerminalView();

    // Takes over the terminal: its alternate screen, cursor hidden, keypad
    // in its application mode, the program's line modes; a fatal signal
    // gives it back. False, with the reason, when it cannot be used;
    // typeUnknown then tells whether that is because TERM names a type with
    // no description here.
    bool open(Redraw redraw, std::string& whyNot, bool& typeUnknown);
    // Gives the terminal's screen back as far as it takes the bytes before
    // the deadline of the ending, then writes `after` on the normal screen
    // (the farewell); the program's line modes stay until close.
    void leaveScreen(std::string_view after);
    // Leaves the screen if it has not been left, and puts the shell's line
    // modes back; safe to call more than once.
    void close();
    // Whether the terminal's answer to a question of the view's is still to
    // come: one that came once the shell has the terminal would be typed
    // into the shell. Once the screen is left, only an answer to a question
    // that went out before.
    bool answersAwaited() const;

    // Whether the locale lets the picture be drawn in braille.
    bool braille() const { return braille_; }

    // Whether the terminal is ready for a new screen: it has shown the
    // last one, and the host's buffer has gone out.
    bool readyForScreen();
    // The emulated text screen, at the top-left of the terminal.
    void showTextScreen();
    // A graphics page, as large as fits and centred, the text of its top row
    // as characters at the top-left of the picture.
    void showPage(const Page& page);

    // The output, for the host's waits: what is waiting to go, and sending it.
    int outputFd() const { return output_.fd(); }
    bool outputWaiting() const { return !output_.empty(); }
    void sendOutput() { output_.send(); }
    // An answer of the terminal's to the view's questions.
    void reportReceived(const TerminalReport& report);

    // Ctrl+Z: gives the terminal back, stops, and takes it over again, every
    // mode set anew and the screen painted whole. Also takes the terminal
    // over again after a stop that came unseen (SIGSTOP). Called where the
    // host waits.
    void stopIfAsked();

    // Whether the terminal reports keys going down and up.
    bool keyEvents() const { return keyEvents_; }

    // Whether sending to the terminal failed: it has gone.
    bool writeFailed() const { return output_.gone(); }

  private:
    void fitTerminal();
    void blankNext();
    void put(int row, int column, char32_t character, uint8_t style);
    void flush();
    void takeOver();
    void giveBack();

    bool open_ = false;
    bool braille_ = false;
    bool synchronized_ = false;  // the terminal holds a screen back until it is whole
    bool keyEvents_ = false;     // the kitty keyboard protocol's event types are on
    bool screenLeft_ = false;    // the screen given back at the end
    bool answerComing_ = false;  // the last question went out before the screen was left
    Redraw redraw_ = Redraw::changedCells;
    int rows_ = 0;
    int columns_ = 0;
    int fallbackRows_ = 24;  // where the terminal does not tell its size
    int fallbackColumns_ = 80;
    bool clearFirst_ = true;           // the next screen starts from a cleared terminal
    std::vector<TerminalCell> shown_;  // what the terminal shows once the output is out
    std::vector<TerminalCell> next_;   // what it is to show
    std::vector<uint8_t> masks_;
    uint8_t topRows_[graphicsGlyphHeight][pageWidth] = {};  // the top text row, text taken out
    TerminalOutput output_;
    ScreenPacing pacing_;
    PaintStrings strings_;
    TerminalPainter painter_{strings_};
    std::string takeOver_;  // what takes the terminal over, and gives it back
    std::string giveBack_;
};

}  // namespace skyloom
