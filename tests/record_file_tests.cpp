// The line file: whatever ends the process, SIGKILL included, the file holds
// whole lines only; a closed file holds everything, an unfinished last line
// too; a failed write is reported with the file's name.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/outputs/record_file.h"
#include "tests/run_binary.h"
#include "tests/seeded_random.h"

namespace skyloom {
namespace {

using testing::BinaryRunTest;
using testing::lines;
using testing::readWhole;

// Line n says its own length, so that a line cut anywhere is seen: "n length
// xxx...", up to a few pages long so that one write spans several pages.
std::string numberedLine(int n) {
    const int length = 100 + (n * 7919) % 20000;
    std::string line = std::to_string(n) + " " + std::to_string(length) + " ";
    line.append(static_cast<size_t>(length), static_cast<char>('a' + n % 26));
    return line + "\n";
}

// Waits for every child, grandchildren handed over to this process included.
void reapAll() {
    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
}

using RecordFileTest = BinaryRunTest;

TEST_F(RecordFileTest, AProcessKilledAtAnyMomentLeavesWholeLinesOnly) {
    // The writer process outlives the killed one: adopt it to wait for it.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    testing::SeededRandom random(7);
    int roundsWithLines = 0;
    for (int round = 0; round < 24; ++round) {
        const std::string path = dir + "/killed." + std::to_string(round);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            RecordFile file;
            std::string error;
            if (!file.open(path, error)) _exit(1);
            for (int n = 0;; ++n)
                file.append(numberedLine(n));
        }
        usleep(static_cast<useconds_t>(2000 + random.below(40000)));
        kill(pid, SIGKILL);
        reapAll();
        const std::string text = readWhole(path);
        if (text.empty()) continue;
        ++roundsWithLines;
        ASSERT_EQ(text.back(), '\n') << "round " << round << " ends mid-line";
        const std::vector<std::string> written = lines(text);
        for (size_t n = 0; n < written.size(); ++n)
            ASSERT_EQ(written[n] + "\n", numberedLine(static_cast<int>(n))) << "round " << round;
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_GT(roundsWithLines, 0);
}

// What a killed program handed over stays: its complete lines, and an
// unfinished line that stands as it is, ended with a newline.
TEST_F(RecordFileTest, WhatWasHandedOverOutlivesAKill) {
    struct Case {
        UnfinishedLine unfinished;
        const char* expected;
    };
    const Case cases[] = {
        {UnfinishedLine::ended, "x @3 f f\n@90 q <up>\n"},
        {UnfinishedLine::dropped, "x @3 f f\n"},
    };
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const Case& c : cases) {
        const std::string path = dir + "/handed";
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            RecordFile file;
            std::string error;
            if (!file.open(path, error, c.unfinished)) _exit(1);
            file.append("x @3 f f\n@90 q <up>");
            file.handOver();
            if (write(ready[1], "", 1) != 1) _exit(1);
            for (;;)
                pause();
        }
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        close(ready[1]);
        kill(pid, SIGKILL);
        reapAll();
        EXPECT_EQ(readWhole(path), c.expected);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(RecordFileTest, CloseWritesEverythingAnUnfinishedLastLineToo) {
    RecordFile file;
    std::string error;
    ASSERT_TRUE(file.open(dir + "/closed", error)) << error;
    std::string expected;
    for (int n = 0; n < 40; ++n) {
        file.append(numberedLine(n));
        expected += numberedLine(n);
    }
    file.append("no newline");
    EXPECT_TRUE(file.close(error)) << error;
    EXPECT_EQ(readWhole(dir + "/closed"), expected + "no newline");
}

TEST_F(RecordFileTest, AFailedWriteIsSeenBeforeTheCloseAndNamedAtIt) {
    RecordFile file;
    std::string error;
    ASSERT_TRUE(file.open("/dev/full", error)) << error;
    for (int n = 0; n < 40 && !file.failed(); ++n) {
        file.append(numberedLine(n));
        if (n == 39) usleep(100000);
    }
    EXPECT_TRUE(file.failed());
    EXPECT_FALSE(file.close(error));
    EXPECT_EQ(error, "cannot write /dev/full: No space left on device");
}

}  // namespace
}  // namespace skyloom
