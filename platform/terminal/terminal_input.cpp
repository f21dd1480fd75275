/*
 * Waits on the terminal with poll and turns the bytes it sends into keys and reports. Each wait
 * watches standard input and the view's output together: arriving bytes go to the decoder, its
 * reports go on to the view, and waiting output is sent when there is room. Decoded keys stay
 * queued until the host takes them one at a time. The time of the last bytes decides when an
 * unfinished escape sequence is taken as it stands. Once the terminal is found gone that is
 * remembered, but keys already decoded are still handed out first.
 */
#include "platform/terminal/terminal_input.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

namespace skyloom {

namespace {

// The key capabilities of a terminfo entry and the PC keys they are.
struct NamedKey {
    const char* name;
    PcKey key;
    bool shift;
};
// Terminfo names a shifted key as a capability of its own, so Shift is part of the entry: kcuu1 is
// Up, kri is Shift with Up.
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
    // tigetstr gives null for a capability the terminal lacks and -1 for a name that is no string
    // capability; neither may be read as text.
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
    // Numbers past 12 stand for function keys with modifiers: kf13 becomes Shift with F1, kf25
    // Ctrl with F1.
    for (int number = 1; number <= 63; ++number) {
        addCapability(sequences, ("kf" + std::to_string(number)).c_str(),
                      pressOfFunctionKey(number));
    }
    return sequences;
}

// A byte that is no character by itself in the locale gives 0, for which the decoder types
// nothing.
char32_t localeCharacterOfByte(uint8_t byte) {
    const wint_t character = btowc(byte);
    return character == WEOF ? 0 : static_cast<char32_t>(character);
}

// UTF-8 terminals go through the one decoder; others a byte a character.
ByteCharacter byteCharacterOfLocale() {
    // Both this and btowc go by the locale in force, so setlocale must have run before a
    // TerminalInput is built.
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? nullptr : localeCharacterOfByte;
}

}  // namespace

int escapeDelayMs() {
    const char* text = std::getenv("ESCDELAY");
    if (text == nullptr) return defaultEscapeDelayMs;
    int value = 0;
    const std::string_view view(text);
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    // As the terminal library does, a value that is no number is passed over.
    if (error != std::errc{} || end != view.data() + view.size() || value < 0) {
        return defaultEscapeDelayMs;
    }
    return value;
}

TerminalInput::TerminalInput(TerminalView& view)
    : view_(view),
      keys_(terminfoSequences(), byteCharacterOfLocale()),
      escapeDelay_(escapeDelayMs()) {}

void TerminalInput::takeReports() {
    TerminalReport report;
    while (keys_.nextReport(report))
        view_.reportReceived(report);
    // Set after the reports are handed over, so that an answer just received can change how the
    // next bytes are decoded.
    keys_.reportKeyEvents(view_.keyEvents());
}

bool TerminalInput::ready() {
    // An unfinished sequence whose delay has run out is decoded as it stands, so a lone Esc
    // becomes a key here.
    if (keys_.waiting() && Clock::now() - lastBytes_ >= escapeDelay_) {
        keys_.timeOut();
        takeReports();
    }
    return keys_.hasKey() || gone_ || view_.writeFailed();
}

TerminalInput::Input TerminalInput::next(TerminalKey& key) {
    key = {};
    // Called for its effect, not its result: it may turn a timed-out Esc into a key for the next
    // line.
    ready();
    // Keys come before the end, so what was typed ahead of a hang-up still reaches the host.
    if (keys_.nextKey(key)) return Input::key;
    if (view_.writeFailed()) gone_ = true;
    return gone_ ? Input::gone : Input::none;
}

void TerminalInput::waitUntil(Clock::time_point until, bool untilInput) {
    for (;;) {
        if (untilInput && ready()) return;
        if (gone_) return;
        auto deadline = until;
        // The rest of a sequence is waited for up to the delay, then what
        // came is a key of its own.
        if (keys_.waiting() && untilInput) deadline = std::min(deadline, lastBytes_ + escapeDelay_);
        // Rounded up, since poll counts whole milliseconds: with 0.4 ms left it waits 1, where 0
        // would spin. A deadline already past becomes 0, because a negative timeout would make
        // poll wait without end.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const Wait wait = waitForBytes(static_cast<int>(std::max<int64_t>(left.count(), 0)));
        switch (wait) {
            case Wait::bytes:
                takeReports();
                if (untilInput && keys_.hasKey()) return;
                break;
            case Wait::gone:
                gone_ = true;
                return;
            case Wait::interrupted:
                return;  // a signal: let the host look at it
            case Wait::nothing:
                break;
        }
        if (Clock::now() >= until) return;
        // The delay has run out; the caller's next() then decodes what is pending.
        if (untilInput && keys_.waiting() && Clock::now() >= lastBytes_ + escapeDelay_) return;
    }
}

void TerminalInput::awaitAnswers(Clock::time_point until) {
    while (view_.answersAwaited() && !gone_) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        // Without this a terminal that never answers would hold the program here.
        if (left.count() <= 0) return;
        switch (waitForBytes(static_cast<int>(left.count()))) {
            case Wait::bytes:
                takeReports();
                break;
            case Wait::gone:
                gone_ = true;
                break;
            // A signal does not end this wait; the time left is worked out again and the wait goes
            // on.
            case Wait::interrupted:
            case Wait::nothing:
                break;
        }
    }
}

TerminalInput::Wait TerminalInput::waitForBytes(int timeoutMs) {
    // The output is watched too: for room to send what waits, and for a
    // terminal that hangs up, which shows there.
    const int output = view_.outputFd();
    // With no output waiting POLLOUT is left out, or a writable terminal would wake every poll at
    // once. Hang-ups and errors are reported even when no events are asked for.
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0},
                         {output, static_cast<short>(view_.outputWaiting() ? POLLOUT : 0), 0}};
    // Without an output descriptor only the first entry is polled, and the second keeps its zero
    // revents for the tests below.
    const int ready = poll(watched, output >= 0 ? 2 : 1, timeoutMs);
    if (ready < 0) return errno == EINTR || errno == EAGAIN ? Wait::interrupted : Wait::gone;
    if (ready == 0) return Wait::nothing;
    constexpr short broken = POLLHUP | POLLERR | POLLNVAL;
    if ((watched[1].revents & broken) != 0 || (watched[0].revents & POLLNVAL) != 0) {
        return Wait::gone;
    }
    if ((watched[1].revents & POLLOUT) != 0) view_.sendOutput();
    if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return Wait::nothing;
    // What was typed before a hang-up is still read; then the end of input.
    char bytes[256];
    // Bytes beyond these 256 stay in the terminal's queue and wake the next poll.
    const ssize_t count = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (count > 0) {
        keys_.receive({bytes, static_cast<size_t>(count)});
        // Restarts the escape delay, so a sequence arriving in pieces is given the full delay
        // after each piece.
        lastBytes_ = Clock::now();
        return Wait::bytes;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return Wait::interrupted;
    // A count of 0 is the end of input, and errors other than the two above count as the terminal
    // gone too.
    return Wait::gone;
}

}  // namespace skyloom
