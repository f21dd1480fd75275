#include "platform/terminal/terminal_input.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace skyloom {

namespace {

// Esc alone acts after this long; a longer wait would make Esc feel slow,
// and terminals send the rest of a key's sequence well within it.
constexpr int escapeDelayMs = 25;

// The key capabilities of a terminfo entry and the PC keys they are.
struct NamedKey {
    const char* name;
    PcKey key;
    bool shift;
};
constexpr NamedKey namedKeys[] = {
    {"kcuu1", PcKey::up, false},     {"kcud1", PcKey::down, false},
    {"kcub1", PcKey::left, false},   {"kcuf1", PcKey::right, false},
    {"kri", PcKey::up, true},        {"kind", PcKey::down, true},
    {"kLFT", PcKey::left, true},     {"kRIT", PcKey::right, true},
    {"khome", PcKey::home, false},   {"kend", PcKey::end, false},
    {"kpp", PcKey::pageUp, false},   {"knp", PcKey::pageDown, false},
    {"kich1", PcKey::insert, false}, {"kdch1", PcKey::del, false},
    {"kHOM", PcKey::home, true},     {"kEND", PcKey::end, true},
    {"kPRV", PcKey::pageUp, true},   {"kNXT", PcKey::pageDown, true},
    {"kIC", PcKey::insert, true},    {"kDC", PcKey::del, true},
    {"kcbt", PcKey::tab, true},      {"kent", PcKey::keypadEnter, false},
    {"ka1", PcKey::keypad7, false},  {"ka3", PcKey::keypad9, false},
    {"kb2", PcKey::keypad5, false},  {"kc1", PcKey::keypad1, false},
    {"kc3", PcKey::keypad3, false},
};

void addCapability(std::vector<TerminalSequence>& sequences, const char* name,
                   const KeyPress& press) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1) || *value == '\0') return;
    sequences.push_back({value, press});
}

// What the terminal's description says its keys send.
std::vector<TerminalSequence> terminfoSequences() {
    std::vector<TerminalSequence> sequences;
    for (const NamedKey& named : namedKeys) {
        KeyPress press;
        press.key = named.key;
        press.shift = named.shift;
        addCapability(sequences, named.name, press);
    }
    for (int number = 1; number <= 63; ++number) {
        addCapability(sequences, ("kf" + std::to_string(number)).c_str(),
                      pressOfFunctionKey(number));
    }
    return sequences;
}

char32_t localeCharacterOfByte(uint8_t byte) {
    const wint_t character = btowc(byte);
    return character == WEOF ? 0 : static_cast<char32_t>(character);
}

// UTF-8 terminals go through the one decoder; others a byte a character.
ByteCharacter byteCharacterOfLocale() {
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? nullptr : localeCharacterOfByte;
}

// Ctrl+S and Ctrl+Q would stop and restart the output (and a program
// stopped so would hang in its next write), Ctrl+\ would kill the program
// with a core dump; on the PC they are keys. Ctrl+C and Ctrl+Z stay signals.
void takeControlKeys() {
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    modes.c_cc[VQUIT] = _POSIX_VDISABLE;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

}  // namespace

TerminalInput::TerminalInput(const TerminalView& view)
    : view_(view), keys_(terminfoSequences(), byteCharacterOfLocale()) {
    cbreak();  // Ctrl+C still interrupts, and the host quits on that signal
    noecho();
    nonl();
    // Asks the terminal for its keypad's application mode, whose sequences
    // tell the keypad's keys from the main keyboard's; endwin ends it.
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    takeControlKeys();
    // These modes are the program's: the library gives them back after a
    // suspension (Ctrl+Z, then fg).
    def_prog_mode();
    sizeChanged();
}

TerminalInput::Input TerminalInput::read(int timeoutMs, KeyString& key) {
    key = {};
    for (;;) {
        if (keys_.nextKey(key)) return Input::key;
        if (view_.writeFailed()) gone_ = true;
        if (gone_) return Input::gone;
        if (sizeChanged()) return Input::resized;
        int wait = timeoutMs;
        if (keys_.waiting()) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - lastBytes_);
            const int left = escapeDelayMs - static_cast<int>(waited.count());
            if (left <= 0) {
                keys_.timeOut();
                continue;
            }
            // In flight (no wait) the rest is looked for again next frame.
            wait = std::min(wait, left);
        }
        switch (waitForBytes(wait)) {
            case Wait::bytes:
                continue;
            case Wait::gone:
                gone_ = true;
                continue;
            case Wait::interrupted:
                return Input::none;  // a signal: let the host look at it
            case Wait::nothing:
                if (keys_.waiting() && wait > 0) continue;  // the delay may be over
                return Input::none;
        }
    }
}

TerminalInput::Wait TerminalInput::waitForBytes(int timeoutMs) {
    // The output is watched too: a terminal that hangs up shows it there.
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
    const int ready = poll(watched, 2, timeoutMs);
    if (ready < 0) return errno == EINTR || errno == EAGAIN ? Wait::interrupted : Wait::gone;
    if (ready == 0) return Wait::nothing;
    constexpr short broken = POLLHUP | POLLERR | POLLNVAL;
    if ((watched[1].revents & broken) != 0 || (watched[0].revents & POLLNVAL) != 0) {
        return Wait::gone;
    }
    if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return Wait::nothing;
    // What was typed before a hang-up is still read; then the end of input.
    char bytes[256];
    const ssize_t count = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (count > 0) {
        keys_.receive({bytes, static_cast<size_t>(count)});
        lastBytes_ = std::chrono::steady_clock::now();
        return Wait::bytes;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return Wait::interrupted;
    return Wait::gone;
}

bool TerminalInput::sizeChanged() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return false;
    if (size.ws_row == rows_ && size.ws_col == columns_) return false;
    rows_ = size.ws_row;
    columns_ = size.ws_col;
    return true;
}

}  // namespace skyloom
