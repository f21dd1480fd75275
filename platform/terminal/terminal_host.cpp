// The terminal host: the PC screen shown in the text terminal the program
// was started from, its keys read from there, the retrace and the timer on
// the real clock.
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "display/machine.h"
#include "platform/common/key_recorder.h"
#include "platform/common/real_clock.h"
#include "platform/common/retrace_timer.h"
#include "platform/common/run.h"
#include "platform/common/scripted_keys.h"
#include "platform/common/hosts.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_view.h"
#include "shell/program.h"

namespace skyloom {

namespace {

// The start prompt waits for keys this long at a time, so that a quit
// signal or a resize is seen soon without the program spinning.
constexpr int promptWaitMs = 50;

// SIGINT, SIGTERM and SIGHUP end the program by its own quit path: the
// handler only notes the signal, and the host's waits act on it.
volatile std::sig_atomic_t quitSignal = 0;

void onQuitSignal(int signal) {
    quitSignal = signal;
}

// Installs the quit handlers for its lifetime. It must come before the
// terminal library starts, which leaves handlers that it finds alone. A
// signal that the program was started ignoring (nohup) stays ignored.
class QuitSignals {
  public:
    QuitSignals() {
        quitSignal = 0;
        struct sigaction action {};
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(signals_); ++i) {
            sigaction(signals_[i], &action, &previous_[i]);
            if (previous_[i].sa_handler == SIG_IGN) sigaction(signals_[i], &previous_[i], nullptr);
        }
    }
    ~QuitSignals() {
        for (size_t i = 0; i < std::size(signals_); ++i) {
            sigaction(signals_[i], &previous_[i], nullptr);
        }
    }
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

  private:
    static constexpr int signals_[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[std::size(signals_)];
};

class TerminalHost final : public Host {
  public:
    TerminalHost(const Options& options, TerminalView& view, TerminalInput& input,
                 KeyRecorder& recorder)
        : options_(options),
          view_(view),
          input_(input),
          recorder_(recorder),
          keys_(options.keys),
          timer_(clock_.start(), options.refreshHz) {}

    void poweredOn() override { keys_.queueUpTo(0); }

    void pagesSelecting() override {
        recorder_.frameEnded(frame_, keyboard.count);
        if (options_.frames != 0 && frame_ >= options_.frames) throw ProgramEnded{0};
        ++frame_;
        keys_.queueUpTo(frame_);
    }

    // The retrace comes on the real clock; then every key that arrived is
    // queued and the visible page goes to the terminal.
    void awaitRetrace() override {
        timer_.sleepToNextRetrace();
        takeInput(0);
        if (quitSignal != 0) quitProgram();
        view_.showPage(shownPage());
    }

    void awaitKey() override {
        view_.showTextScreen();
        const int queued = keyboard.count;
        while (keyboard.count == queued) {
            if (quitSignal != 0) quitProgram();
            if (takeInput(promptWaitMs)) view_.showTextScreen();
        }
    }

    uint32_t tickCount() override { return clock_.ticks(); }

    [[noreturn]] void endProgram(int status) override {
        recorder_.frameEnded(frame_, keyboard.count);
        throw ProgramEnded{status};
    }

    [[noreturn]] void failProgram(std::string_view message) override {
        failure_ = message;
        throw ProgramEnded{1, false};
    }

    const std::string& failure() const { return failure_; }

  private:
    // Queues every key waiting, the first wait up to timeoutMs; says whether
    // the terminal changed its size. The terminal gone is a quit.
    bool takeInput(int timeoutMs) {
        bool resized = false;
        for (;;) {
            KeyString key;
            const TerminalInput::Input input = input_.read(timeoutMs, key);
            timeoutMs = 0;
            if (input == TerminalInput::Input::none) return resized;
            if (input == TerminalInput::Input::gone) quitProgram();
            if (input == TerminalInput::Input::resized) resized = true;
            if (input == TerminalInput::Input::key && queueKey(key)) recorder_.keyQueued(key);
        }
    }

    const Options& options_;
    TerminalView& view_;
    TerminalInput& input_;
    KeyRecorder& recorder_;
    ScriptedKeys keys_;
    RealClock clock_;
    RetraceTimer timer_;
    uint32_t frame_ = 0;  // the frame under way; 0 before the flight
    std::string failure_;
};

// A benchmarking knob, not an option: SKYLOOM_TERMINAL_REDRAW=every-cell or
// full makes the host rewrite the picture in the ways the cell copy avoids.
TerminalView::Redraw redrawFromEnvironment() {
    const char* value = std::getenv("SKYLOOM_TERMINAL_REDRAW");
    const std::string_view redraw = value != nullptr ? value : "";
    if (redraw == "every-cell") return TerminalView::Redraw::everyCell;
    if (redraw == "full") return TerminalView::Redraw::fullScreen;
    return TerminalView::Redraw::changedCells;
}

}  // namespace

int runTerminalHost(const Options& options, std::string& whyNot) {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        whyNot = "standard input and output are not a terminal";
        return hostUnavailable;
    }
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");

    KeyRecorder recorder;
    std::string error;
    if (!options.recordPath.empty() && !recorder.open(options.recordPath, error)) {
        std::fprintf(stderr, "skyloom: %s\n", error.c_str());
        return 2;
    }
    const QuitSignals quitSignals;
    // The view keeps a copy of the terminal's cells: keep it off the stack.
    auto view = std::make_unique<TerminalView>();
    if (!view->open(redrawFromEnvironment(), whyNot)) return hostUnavailable;
    TerminalInput input(*view);
    auto host = std::make_unique<TerminalHost>(options, *view, input, recorder);
    ProgramEnded ended{1};
    try {
        ended = runSystem(*host);
    } catch (const std::exception& exception) {
        view->close();
        std::fprintf(stderr, "skyloom: %s\n", exception.what());
        return 1;
    }
    view->close();  // the normal screen is back: what follows stays in it
    if (ended.leavesScreen) printTextScreen(stdout);
    if (!host->failure().empty()) std::fprintf(stderr, "%s\n", host->failure().c_str());
    if (!view->braille()) {
        std::fputs(
            "skyloom: the locale's character set is not UTF-8, so the picture was drawn in "
            "ASCII; a UTF-8 locale (for example LANG=C.UTF-8) shows it in braille\n",
            stderr);
    }
    recorder.close();
    return ended.status;
}

}  // namespace skyloom
