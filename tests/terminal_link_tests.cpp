// The terminal host's way to a slow or stalled terminal: the pacing of its
// screens by the terminal's answers, and its output, which never blocks.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/terminal/screen_pacing.h"
#include "platform/terminal/terminal_output.h"

namespace skyloom {
namespace {

using namespace std::chrono_literals;
using Clock = ScreenPacing::Clock;

TEST(ScreenPacing, AScreenWaitsForTheAnswerToTheLast) {
    const Clock::time_point start{};
    ScreenPacing pacing;
    EXPECT_TRUE(pacing.mayShow(start));
    pacing.asked(start);  // the first question, at the start
    EXPECT_FALSE(pacing.mayShow(start + 1s));
    pacing.answered(start + 1s);
    EXPECT_TRUE(pacing.mayShow(start + 1s));
    // However long the terminal takes, short of the answer being lost.
    pacing.asked(start + 2s);
    EXPECT_FALSE(pacing.mayShow(start + 6s));
    pacing.answered(start + 6s);
    EXPECT_TRUE(pacing.mayShow(start + 6s));
    // Answers come in the order asked: two asked, two awaited.
    pacing.asked(start + 7s);
    pacing.asked(start + 7s);
    pacing.answered(start + 8s);
    EXPECT_FALSE(pacing.mayShow(start + 8s));
    pacing.answered(start + 8s);
    EXPECT_TRUE(pacing.mayShow(start + 8s));
    // An answer lost on the way is given up in the end, and one that comes
    // after all is not counted twice.
    pacing.asked(start + 9s);
    EXPECT_FALSE(pacing.mayShow(start + 9s + 1ms * (ScreenPacing::lostAnswerMs - 1)));
    EXPECT_TRUE(pacing.mayShow(start + 9s + 1ms * ScreenPacing::lostAnswerMs));
    pacing.answered(start + 20s);
    EXPECT_EQ(pacing.outstanding(), 0u);
}

TEST(ScreenPacing, ATerminalThatNeverAnswersIsPacedByItsWritesAlone) {
    const Clock::time_point start{};
    ScreenPacing pacing;
    pacing.asked(start);
    EXPECT_FALSE(pacing.mayShow(start + 1ms * (ScreenPacing::silentTerminalMs - 1)));
    EXPECT_TRUE(pacing.answers(start + 1ms * (ScreenPacing::silentTerminalMs - 1)));
    const auto silent = start + 1ms * ScreenPacing::silentTerminalMs;
    EXPECT_FALSE(pacing.answers(silent));
    for (int screen = 0; screen < 5; ++screen) {
        EXPECT_TRUE(pacing.mayShow(silent + 1s * screen));
        pacing.asked(silent + 1s * screen);
    }
    // It answers after all (a link slower than thought): the screens sent
    // meanwhile are waited for before the next.
    pacing.answered(silent + 6s);
    EXPECT_TRUE(pacing.answers(silent + 6s));
    EXPECT_FALSE(pacing.mayShow(silent + 6s));
    for (int answer = 0; answer < 5; ++answer)
        pacing.answered(silent + 7s);
    EXPECT_TRUE(pacing.mayShow(silent + 7s));
}

// A terminal (a pty) whose reader has stopped reading.
struct StoppedReader : ::testing::Test {
    int terminal = -1;
    int reader = -1;
    void SetUp() override { ASSERT_EQ(openpty(&reader, &terminal, nullptr, nullptr, nullptr), 0); }
    void TearDown() override {
        if (terminal >= 0) close(terminal);
        if (reader >= 0) close(reader);
    }
    std::string readAll() {
        std::string bytes;
        fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) | O_NONBLOCK);
        char buffer[65536];
        for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<size_t>(got));
        return bytes;
    }
};

TEST_F(StoppedReader, WritesNeverBlockAndTheRestCanBeLeftAtACut) {
    TerminalOutput output;
    output.open(terminal);
    // The terminal's own descriptor keeps its flags: the shell's stay blocking.
    EXPECT_EQ(fcntl(terminal, F_GETFL) & O_NONBLOCK, 0);
    std::string screen;
    for (int row = 0; row < 4000; ++row) {
        output.markCut();
        const std::string line = "\x1b[" + std::to_string(row + 1) + ";1H" + std::string(200, 'x');
        output.append(line);
        screen += line;
    }
    EXPECT_TRUE(output.send());
    EXPECT_FALSE(output.empty()) << "a pty takes less than a megabyte";
    EXPECT_FALSE(output.sendUntil(Clock::now() + 20ms));
    const size_t sent = screen.size() - output.unsent();
    output.dropUnsent();
    output.append("\x1b[?1049l");
    // The reader reads again: what went out ends on a whole line, then the end.
    std::string received;
    while (!output.empty()) {
        received += readAll();
        output.send();
    }
    received += readAll();
    ASSERT_GE(received.size(), sent);
    ASSERT_TRUE(received.ends_with("\x1b[?1049l"));
    const std::string before = received.substr(0, received.size() - 8);
    EXPECT_EQ(before, screen.substr(0, before.size()));
    EXPECT_TRUE(before.ends_with(std::string(200, 'x')));
}

TEST_F(StoppedReader, ATerminalGoneIsSaid) {
    TerminalOutput output;
    output.open(terminal);
    close(reader);
    reader = -1;
    output.append("gone?");
    EXPECT_FALSE(output.sendUntil(Clock::now() + 1s));
    EXPECT_TRUE(output.gone());
}

}  // namespace
}  // namespace skyloom
