#include "platform/terminal/terminal_view.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "platform/input/code_page_437.h"
#include "platform/terminal/terminal_modes.h"
#include "platform/terminal/terminal_peer.h"
#include "platform/terminal/terminal_rescue.h"
#include "platform/terminal/terminal_terminfo.h"

namespace skyloom {

namespace {

// The questions to the terminal, and the mode that holds a screen back
// until it is whole, as xterm and the terminals after it know them.
constexpr std::string_view askStatus = "\x1b[5n";
constexpr int synchronizedMode = 2026;
constexpr std::string_view askSynchronized = "\x1b[?2026$p";
constexpr std::string_view beginSynchronized = "\x1b[?2026h";
constexpr std::string_view endSynchronized = "\x1b[?2026l";
// The kitty keyboard protocol: asked whether it is spoken, then every key
// as an escape code (8) with its shifted key (4) and its event types (2:
// down, repeat, up), unambiguous (1); pushed on the terminal's stack of
// flags, and popped again.
constexpr std::string_view askKeyboard = "\x1b[?u";
constexpr std::string_view pushKeyEvents = "\x1b[>15u";
constexpr std::string_view popKeyEvents = "\x1b[<u";

// A size the terminal does not tell, as the terminal library finds it: the
// environment's variable, the terminal's description, or the default.
int sizeWithoutTerminal(const char* variable, const char* capability, int otherwise) {
    if (const char* text = std::getenv(variable); text != nullptr) {
        const std::string_view view(text);
        int value = 0;
        const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
        if (error == std::errc{} && end == view.data() + view.size() && value > 0) return value;
    }
    const int described = terminfoNumber(capability);
    return described > 0 ? described : otherwise;
}

}  // namespace

TerminalView::TerminalView() = default;

TerminalView::~TerminalView() {
    close();
}

bool TerminalView::open(Redraw redraw, std::string& whyNot, bool& typeUnknown) {
    braille_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    if (!loadTerminfo(STDOUT_FILENO, whyNot, typeUnknown)) return false;
    if (terminfoString("cup", 0, 0).empty()) {
        unloadTerminfo();
        whyNot =
            "the terminal type '" + std::string(std::getenv("TERM")) + "' cannot place its cursor";
        return false;
    }
    redraw_ = redraw;
    screenLeft_ = false;
    fallbackRows_ = sizeWithoutTerminal("LINES", "lines", 24);
    fallbackColumns_ = sizeWithoutTerminal("COLUMNS", "cols", 80);
    strings_ = terminfoPaintStrings(braille_);
    takeOver_ = terminfoString("smcup") + terminfoString("civis") + terminfoString("smkx");
    // Ending a synchronized screen that never began is nothing to a
    // terminal that speaks xterm's sequences.
    giveBack_ = std::string(strings_.ansi ? endSynchronized : "") + terminfoString("sgr0") +
                terminfoString("cnorm") + terminfoString("rmkx") + terminfoString("rmcup");

    noteShellModes();
    output_.open(STDOUT_FILENO);
    if (redraw_ != Redraw::changedCells && !openNcursesPeer(redraw_ == Redraw::fullScreen)) {
        output_.close();
        unloadTerminfo();
        whyNot = "the terminal library cannot start";
        return false;
    }
    setProgramModes();
    watchStops();
    armTerminalRescue(output_.fd(), giveBack_);
    open_ = true;
    rows_ = 0;
    columns_ = 0;
    takeOver();
    return true;
}

void TerminalView::takeOver() {
    clearFirst_ = true;
    synchronized_ = false;
    pacing_.reset();
    if (redraw_ != Redraw::changedCells) return;  // the library's own
    painter_.forget();
    output_.append(takeOver_);
    // The answer to the status report comes after every answer before it:
    // once it is in, the terminal has said all it will.
    keyEvents_ = false;
    if (strings_.ansi) {
        output_.append(askSynchronized);
        output_.append(askKeyboard);
    }
    output_.append(askStatus);
    pacing_.asked(Clock::now());
    output_.send();
}

void TerminalView::giveBack() {
    if (redraw_ != Redraw::changedCells) {
        closeNcursesPeer();
        return;
    }
    // The rest of a screen under way is not worth waiting for.
    output_.dropUnsent();
    if (keyEvents_) output_.append(popKeyEvents);
    keyEvents_ = false;
    setRescueSequence(giveBack_);
    output_.append(giveBack_);
}

void TerminalView::leaveScreen(std::string_view after) {
    if (!open_ || screenLeft_) return;
    screenLeft_ = true;
    // What is unsent is dropped: a question among it is never answered.
    answerComing_ = output_.empty() && pacing_.answers(Clock::now());
    giveBack();
    output_.append(after);
    output_.sendUntil(Clock::now() + std::chrono::milliseconds(endingWriteMs));
    // The screen is the shell's: a fatal signal now puts back the modes only.
    setRescueSequence({});
}

void TerminalView::close() {
    if (!open_) return;
    leaveScreen({});
    open_ = false;
    disarmTerminalRescue();
    unwatchStops();
    setShellModes();
    output_.close();
    unloadTerminfo();
}

bool TerminalView::answersAwaited() const {
    if (!open_ || redraw_ != Redraw::changedCells || pacing_.outstanding() == 0) return false;
    return screenLeft_ ? answerComing_ : pacing_.answers(Clock::now());
}

void TerminalView::stopIfAsked() {
    if (!open_) return;
    if (stopAsked()) {
        giveBack();
        output_.sendUntil(Clock::now() + std::chrono::milliseconds(endingWriteMs));
        setShellModes();
        stopNow();
        if (redraw_ != Redraw::changedCells) openNcursesPeer(redraw_ == Redraw::fullScreen);
    } else if (!takeContinued()) {
        return;
    }
    // The shell may have set modes of its own while the program was stopped.
    setProgramModes();
    takeOver();
}

void TerminalView::reportReceived(const TerminalReport& report) {
    switch (report.kind) {
        case TerminalReport::Kind::status:
            pacing_.answered(Clock::now());
            break;
        case TerminalReport::Kind::mode:
            if (report.mode == synchronizedMode)
                synchronized_ = report.state == 1 || report.state == 2;
            break;
        case TerminalReport::Kind::keyboardFlags:
            if (keyEvents_ || redraw_ != Redraw::changedCells || screenLeft_) break;
            keyEvents_ = true;
            output_.markCut();
            output_.append(pushKeyEvents);
            output_.send();
            // A fatal signal now pops them too.
            setRescueSequence(std::string(popKeyEvents) + giveBack_);
            break;
    }
}

bool TerminalView::readyForScreen() {
    if (redraw_ != Redraw::changedCells) return true;
    if (!output_.empty() && !output_.send()) return true;  // gone: the host will see
    return output_.empty() && pacing_.mayShow(Clock::now());
}

void TerminalView::fitTerminal() {
    // A terminal that was never given a size (a new pty, a serial line)
    // says 0 rows and 0 columns: each of those is the fallback's.
    winsize size{};
    int rows = 0;
    int columns = 0;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
        rows = size.ws_row;
        columns = size.ws_col;
    }
    if (rows <= 0) rows = fallbackRows_;
    if (columns <= 0) columns = fallbackColumns_;
    if (rows == rows_ && columns == columns_ && !shown_.empty()) return;
    rows_ = rows;
    columns_ = columns;
    const size_t cells = static_cast<size_t>(rows_) * static_cast<size_t>(columns_);
    shown_.assign(cells, unknownCell);
    next_.assign(cells, blankCell);
    // What the terminal shows after a resize is its own business: clear it.
    clearFirst_ = true;
}

void TerminalView::blankNext() {
    std::fill(next_.begin(), next_.end(), blankCell);
}

void TerminalView::put(int row, int column, char32_t character, uint8_t style) {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
    // A blank looks the same in every style: the background is shared.
    next_[static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(column)] =
        character == U' ' ? blankCell : TerminalCell{character, style};
}

void TerminalView::flush() {
    if (redraw_ != Redraw::changedCells) {
        paintNcursesPeer(next_, rows_, columns_);
        return;
    }
    std::string& out = output_.data();
    const size_t start = out.size();
    output_.markCut();
    if (synchronized_) out += beginSynchronized;
    const size_t begun = out.size();
    if (clearFirst_) {
        const std::string clear = terminfoString("clear");
        if (!clear.empty()) {
            out += clear;
            std::fill(shown_.begin(), shown_.end(), blankCell);
            painter_.cleared();
        }
        clearFirst_ = false;
    }
    for (int row = 0; row < rows_; ++row) {
        output_.markCut();
        painter_.paintRow(next_, shown_, row, rows_, columns_, out);
    }
    if (out.size() == begun) {
        output_.truncate(start);  // nothing changed: no screen
        return;
    }
    output_.markCut();
    if (synchronized_) out += endSynchronized;
    out += askStatus;
    pacing_.asked(Clock::now());
    output_.send();
}

namespace {

// A character of the PC's text as the terminal can show it.
char32_t shownCharacter(uint8_t code, bool unicode) {
    if (!unicode) return code >= 32 && code < 127 ? code : (code == 0 ? U' ' : U'?');
    // The no-break space is a blank like any other here.
    const char32_t character = code == 255 ? U' ' : unicodeOfCodePage437(code);
    return wcwidth(static_cast<wchar_t>(character)) == 1 ? character : U'?';
}

}  // namespace

void TerminalView::showTextScreen() {
    fitTerminal();
    blankNext();
    // A terminal with fewer rows shows the last ones written, as if the text
    // had scrolled there, so that the start prompt is always in sight.
    char buffer[textColumns];
    int usedRows = 0;
    for (int row = 0; row < textRows; ++row) {
        if (!textRowContents(row, buffer).empty()) usedRows = row + 1;
    }
    const int first = std::max(0, usedRows - rows_);
    const int rows = std::min(rows_, textRows - first);
    const int columns = std::min(columns_, textColumns);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            put(row, column, shownCharacter(screen.text[first + row][column].character, braille_),
                greyText);
        }
    }
    flush();
}

void TerminalView::showPage(const Page& page) {
    fitTerminal();
    const BrailleLayout layout = fitBraille(columns_, rows_);
    TopRowText text;
    readTopRowText(page, text);

    // The characters of the top row are shown as text, so their pixels stay
    // out of the braille; a cell that a line crossed stays in.
    PageRows rows;
    for (int y = 0; y < pageHeight; ++y)
        rows[y] = page[y];
    if (text.length > 0) {
        for (int y = 0; y < graphicsGlyphHeight; ++y) {
            std::memcpy(topRows_[y], page[y], pageWidth);
            for (int column = 0; column < text.length; ++column) {
                if (text.codes[column] != noGlyph) {
                    std::memset(&topRows_[y][column * glyphWidth], 0, glyphWidth);
                }
            }
            rows[y] = topRows_[y];
        }
    }
    scaleToBraille(rows, layout, masks_);

    auto dots = [&](uint8_t mask) {
        return braille_ ? brailleBlank + mask : static_cast<char32_t>(asciiForBraille(mask));
    };
    blankNext();
    size_t index = 0;
    for (int row = 0; row < layout.cellRows; ++row) {
        for (int column = 0; column < layout.cellColumns; ++column, ++index) {
            if (masks_[index] != 0) {
                put(layout.top + row, layout.left + column, dots(masks_[index]), yellowDots);
            }
        }
    }
    const int textLength = std::min(text.length, layout.cellColumns);
    for (int column = 0; column < textLength; ++column) {
        const int code = text.codes[column];
        if (code == noGlyph) {
            const uint8_t mask = brailleOfTopRowCell(page, column);
            put(layout.top, layout.left + column, mask != 0 ? dots(mask) : U' ', yellowDots);
        } else {
            put(layout.top, layout.left + column,
                shownCharacter(static_cast<uint8_t>(code), braille_), whiteText);
        }
    }
    flush();
}

}  // namespace skyloom
