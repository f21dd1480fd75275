// The terminal host: the PC screen shown in the text terminal the program
// was started from, its keys read from there, the retrace and the timer on
// the real clock.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "base/scan_codes.h"
#include "display/machine.h"
#include "platform/hosts.h"
#include "platform/input/key_repeat.h"
#include "platform/outputs/text_screen.h"
#include "platform/session/real_clock.h"
#include "platform/session/retrace_timer.h"
#include "platform/session/session.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_modes.h"
#include "platform/terminal/terminal_output.h"
#include "platform/terminal/terminal_view.h"

namespace skyloom {

namespace {

// The start prompt waits for keys this long at a time, so that a quit
// signal or a resize is seen soon without the program spinning.
constexpr int promptWaitMs = 50;

class TerminalHost final : public HostBase {
  public:
    TerminalHost(const Options& options, Session& session, TerminalView& view, TerminalInput& input)
        : HostBase(session),
          view_(view),
          input_(input),
          timer_(clock_.start(), options.refreshHz) {}

    // The retrace comes on the real clock, the terminal read and written
    // while it is awaited; then every key that arrived is queued, and the
    // visible page goes to the terminal if it has shown the last one.
    void awaitRetrace() override {
        waitUntil(timer_.nextRetrace(Clock::now()));
        takeInput();
        if (session_.quitSignalled()) session_.quitFlight();
        if (view_.readyForScreen()) view_.showPage(shownPage());
        session_.screenShown(timer_.lastRetrace());
        while (session_.paused()) {
            awaitInput();
            if (view_.readyForScreen()) view_.showPage(shownPage());
            if (session_.quitSignalled()) session_.quitFlight();
            session_.screenShown(timer_.retraceAt(Clock::now()));
        }
    }

    void awaitKey() override {
        const int queued = keyboard.count;
        while (keyboard.count == queued) {
            if (view_.readyForScreen()) view_.showTextScreen();
            if (session_.quitSignalled()) session_.quitFlight();
            session_.screenShown(timer_.retraceAt(Clock::now()));
            awaitInput();
        }
    }

    uint32_t tickCount() override { return clock_.ticks(); }

    [[noreturn]] void failProgram(std::string_view message) override {
        failure_ = message;
        throw ProgramEnded{1, false};
    }

    const std::string& failure() const { return failure_; }

  private:
    using Clock = RetraceTimer::Clock;

    // Until the moment, or a quit signal; a stop (Ctrl+Z) on the way.
    void waitUntil(Clock::time_point until) {
        do {
            input_.waitUntil(until, false);
            stopIfAsked();
        } while (Clock::now() < until && !session_.quitSignalled());
    }

    // Up to promptWaitMs for something typed, then every key queued.
    void awaitInput() {
        input_.waitUntil(Clock::now() + std::chrono::milliseconds(promptWaitMs), true);
        stopIfAsked();
        takeInput();
    }

    // Ctrl+Z: the terminal's answers still to come are read first, or the
    // shell that takes the terminal would have them typed into it.
    void stopIfAsked() {
        if (stopAsked()) {
            input_.awaitAnswers(Clock::now() +
                                std::chrono::milliseconds(TerminalView::endingWriteMs));
        }
        view_.stopIfAsked();
    }

    // Queues every key ready, and the repeats of a key held that are due.
    // The terminal gone is a quit.
    void takeInput() {
        const auto nowMs = static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
                .count());
        for (;;) {
            TerminalKey key;
            const TerminalInput::Input input = input_.next(key);
            if (input == TerminalInput::Input::none) break;
            if (input == TerminalInput::Input::gone) session_.quitFlight();
            if (input == TerminalInput::Input::key) take(key, nowMs);
        }
        session_.typeRepeats(nowMs);
    }

    void take(const TerminalKey& key, uint32_t nowMs) {
        if (key.action == TerminalKey::Action::up) {
            session_.keyChanged({heldKeyId(KeySource::keys, key.id), {}, false}, nowMs);
            return;
        }
        // A terminal that reports every key sends Ctrl+C and Ctrl+Z as keys,
        // not as the signals the terminal's own modes make of them.
        const bool interrupt = key.key == characterKey(3).view();
        if (interrupt || key.key == characterKey(26).view()) {
            raise(interrupt ? SIGINT : SIGTSTP);
            return;
        }
        // Terminals send nothing for the Pause key: F12 stands in for it.
        if (key.key == scanKey(scan::functionKey(12)).view()) {
            if (!session_.paused()) session_.pause();
            return;
        }
        if (key.action == TerminalKey::Action::typed) {
            session_.type(key.key);
        } else {
            session_.keyChanged({heldKeyId(KeySource::keys, key.id), key.key, true}, nowMs);
        }
    }

    TerminalView& view_;
    TerminalInput& input_;
    RealClock clock_;
    RetraceTimer timer_;
    std::string failure_;
};

TerminalView::Redraw redrawOf(TerminalRedraw redraw) {
    switch (redraw) {
        case TerminalRedraw::everyCell:
            return TerminalView::Redraw::everyCell;
        case TerminalRedraw::fullScreen:
            return TerminalView::Redraw::fullScreen;
        case TerminalRedraw::changedCells:
            break;
    }
    return TerminalView::Redraw::changedCells;
}

}  // namespace

namespace {

// Lines for standard error once the terminal is given back. Where that is
// the terminal, it is written as the view writes, for as long as the view's
// ending: a terminal that takes nothing does not hold the program up.
void sayAtTheEnd(const std::string& lines) {
    if (isatty(STDERR_FILENO) == 0) {
        std::fputs(lines.c_str(), stderr);
        return;
    }
    std::fflush(stderr);
    TerminalOutput output;
    output.open(STDERR_FILENO);
    output.append(lines);
    output.sendUntil(TerminalOutput::Clock::now() +
                     std::chrono::milliseconds(TerminalView::endingWriteMs));
}

}  // namespace

int runTerminalHost(const Options& options, std::string& whyNot) {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        whyNot = "standard input and output are not a terminal";
        return hostUnavailable;
    }
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");

    auto session = std::make_unique<Session>(options, 0);
    // The view keeps a copy of the terminal's cells: keep it off the stack.
    auto view = std::make_unique<TerminalView>();
    bool typeUnknown = false;
    if (!view->open(redrawOf(options.terminalRedraw), whyNot, typeUnknown)) {
        // A terminal whose type is unknown here is worth saying even when the
        // host was not asked for: the program would end in the plain host's
        // "Illegal function call", the reason lost.
        if (options.host == HostChoice::automatic && typeUnknown) {
            std::fprintf(stderr, "skyloom: cannot use the terminal: %s\n", whyNot.c_str());
            return 1;
        }
        return hostUnavailable;
    }
    std::string error;
    if (!session->openOutputs(error)) {
        view->close();
        std::fprintf(stderr, "skyloom: %s\n", error.c_str());
        return 1;
    }
    TerminalInput input(*view);
    auto host = std::make_unique<TerminalHost>(options, *session, *view, input);
    ProgramEnded ended{1};
    try {
        ended = runSystem(*host);
    } catch (const std::exception& exception) {
        view->close();
        std::fprintf(stderr, "skyloom: %s\n", exception.what());
        session->finish(ProgramEnded{1, false});
        return 1;
    }
    // The farewell goes out on the normal screen, through the view's own
    // writes: a stalled terminal does not hold the ending up. The answers
    // still to come are read before the shell has the terminal again.
    view->leaveScreen(ended.printsTextScreen ? textScreenText() : std::string());
    input.awaitAnswers(TerminalInput::Clock::now() +
                       std::chrono::milliseconds(TerminalView::endingWriteMs));
    view->close();
    ended.printsTextScreen = false;
    const int status = session->finish(ended);
    std::string lines;
    if (!host->failure().empty()) lines += host->failure() + "\n";
    if (!view->braille()) {
        lines +=
            "skyloom: the locale's character set is not UTF-8, so the picture was drawn in "
            "ASCII; a UTF-8 locale (for example LANG=C.UTF-8) shows it in braille\n";
    }
    if (!lines.empty()) sayAtTheEnd(lines);
    return status;
}

}  // namespace skyloom
