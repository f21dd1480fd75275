// The plain host, for when there is neither a display nor a terminal: the text
// screen goes to standard output as lines, the start key comes from standard
// input, and the graphics mode cannot be had.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "display/machine.h"
#include "platform/hosts.h"
#include "platform/session/real_clock.h"
#include "platform/session/session.h"

namespace skyloom {

namespace {

class PlainHost final : public HostBase {
  public:
    explicit PlainHost(Session& session) : HostBase(session) {}
    void awaitRetrace() override {}
    void awaitKey() override {
        writeNewRows();
        unsigned char byte = 0;
        ssize_t got = 0;
        do {
            got = read(STDIN_FILENO, &byte, 1);
            if (session_.quitSignalled()) session_.quitFlight();
        } while (got < 0 && errno == EINTR);
        if (got != 1) {
            std::fputs("skyloom: end of input at the start prompt\n", stderr);
            throw ProgramEnded{1, false};
        }
        session_.type(characterKey(byte));
    }
    uint32_t tickCount() override { return clock_.ticks(); }
    bool offersGraphics() override { return false; }
    [[noreturn]] void endProgram(int status) override {
        writeNewRows();
        session_.endProgram(status);
    }
    [[noreturn]] void failProgram(std::string_view message) override {
        writeNewRows();
        std::fprintf(stderr, "%.*s\nskyloom: no graphical display or terminal was found\n",
                     static_cast<int>(message.size()), message.data());
        throw ProgramEnded{1, false};
    }

  private:
    // Rows above the cursor are finished; each goes out once.
    void writeNewRows() {
        char buffer[textColumns];
        const int finished = screen.cursorRow - 1;
        for (; written_ < finished; ++written_) {
            const std::string_view text = textRowContents(written_, buffer);
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fputc('\n', stdout);
        }
        std::fflush(stdout);
    }

    RealClock clock_;
    int written_ = 0;
};

}  // namespace

int runPlainHost(const Options& options) {
    auto session = std::make_unique<Session>(options, 0);
    std::string error;
    if (!session->openOutputs(error)) {
        std::fprintf(stderr, "skyloom: %s\n", error.c_str());
        return 1;
    }
    PlainHost host(*session);
    ProgramEnded ended = runSystem(host);
    ended.printsTextScreen = false;  // its rows went out as they were finished
    return session->finish(ended);
}

}  // namespace skyloom
