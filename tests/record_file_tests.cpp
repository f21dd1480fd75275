// The record file: whatever ends the process, SIGKILL of it or of its whole
// process group included, the file holds whole records only, and every
// record handed over; a closed file holds everything, an unfinished last
// record too; a second writer is refused; a failed write is reported with
// the file's name.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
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

// Writes numbered records without end in a process of its own, in a group
// of its own, until it is killed; true once it has handed some over.
pid_t startWriting(const std::string& path) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    setpgid(0, 0);
    RecordFile file;
    std::string error;
    if (!file.open(path, error)) _exit(1);
    for (int n = 0;; ++n) {
        file.append(numberedLine(n));
        if (n % 8 == 7) file.handOver();
    }
}

TEST_F(RecordFileTest, AKillOfTheProgramOrItsWholeGroupLeavesWholeRecordsOnly) {
    // The guard outlives the killed program: adopt it to wait for it.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    testing::SeededRandom random(7);
    int roundsWithLines = 0;
    for (int round = 0; round < 24; ++round) {
        const std::string path = dir + "/killed." + std::to_string(round);
        const pid_t pid = startWriting(path);
        ASSERT_GT(pid, 0);
        setpgid(pid, pid);
        usleep(static_cast<useconds_t>(2000 + random.below(40000)));
        // Half the rounds kill the program alone, half its whole group.
        kill(round % 2 == 0 ? pid : -pid, SIGKILL);
        reapAll();
        const std::string text = readWhole(path);
        if (text.empty()) continue;
        ++roundsWithLines;
        ASSERT_EQ(text.back(), '\n') << "round " << round << " ends mid-record " << text.size();
        const std::vector<std::string> written = lines(text);
        for (size_t n = 0; n < written.size(); ++n)
            ASSERT_EQ(written[n] + "\n", numberedLine(static_cast<int>(n))) << "round " << round;
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_GT(roundsWithLines, 0);
}

// What a killed program handed over is in the file at once; what it had
// not is not.
TEST_F(RecordFileTest, WhatWasHandedOverOutlivesAKill) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const std::string path = dir + "/handed";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        RecordFile file;
        std::string error;
        if (!file.open(path, error)) _exit(1);
        file.append("x @3 f f\n@90 q <up>\n");
        file.handOver();
        file.append("@91 not handed over\n");
        if (write(ready[1], "", 1) != 1) _exit(1);
        for (;;)
            pause();
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(readWhole(path), "x @3 f f\n@90 q <up>\n");
    kill(pid, SIGKILL);
    reapAll();
    EXPECT_EQ(readWhole(path), "x @3 f f\n@90 q <up>\n");
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(RecordFileTest, AFileAnotherSkyloomWritesIsRefusedAndLeftAsItIs) {
    RecordFile first;
    std::string error;
    ASSERT_TRUE(first.open(dir + "/shared", error)) << error;
    first.append("the first writer's\n");
    first.handOver();
    EXPECT_TRUE(lockedByAnother(dir + "/shared"));
    RecordFile second;
    EXPECT_FALSE(second.open(dir + "/shared", error));
    EXPECT_EQ(error, dir + "/shared is being written by another Skyloom");
    EXPECT_EQ(readWhole(dir + "/shared"), "the first writer's\n");
    ASSERT_TRUE(first.close(error)) << error;
    EXPECT_FALSE(lockedByAnother(dir + "/shared"));
    ASSERT_TRUE(second.open(dir + "/shared", error)) << error;
    EXPECT_TRUE(second.close(error));
    EXPECT_EQ(readWhole(dir + "/shared"), "");
}

// A record given up before its run removes only the file its open made:
// through a link to a file not there yet, that file, and never the link.
TEST_F(RecordFileTest, ADiscardedRecordRemovesOnlyTheFileItMade) {
    std::string error;
    ASSERT_EQ(symlink("later", (dir + "/link").c_str()), 0);
    RecordFile linked;
    ASSERT_TRUE(linked.open(dir + "/link", error)) << error;
    linked.discard();
    struct stat status {};
    EXPECT_EQ(lstat((dir + "/link").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_NE(access((dir + "/later").c_str(), F_OK), 0);

    RecordFile fresh;
    ASSERT_TRUE(fresh.open(dir + "/fresh", error)) << error;
    fresh.discard();
    EXPECT_NE(access((dir + "/fresh").c_str(), F_OK), 0);

    ASSERT_TRUE(fresh.open(dir + "/fresh", error)) << error;
    fresh.append("kept\n");
    ASSERT_TRUE(fresh.close(error)) << error;
    RecordFile older;
    ASSERT_TRUE(older.open(dir + "/fresh", error)) << error;
    older.discard();
    EXPECT_EQ(readWhole(dir + "/fresh"), "");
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
    for (int n = 0; n < 40 && !file.failed(); ++n)
        file.append(numberedLine(n));
    EXPECT_TRUE(file.failed());
    EXPECT_FALSE(file.close(error));
    EXPECT_EQ(error, "cannot write /dev/full: No space left on device");
}

}  // namespace
}  // namespace skyloom
