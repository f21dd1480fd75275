// End-to-end runs of the real binary on the headless host.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display/machine.h"
#include "platform/outputs/png_file.h"
#include "shell/screens.h"
#include "tests/run_binary.h"
#include "tests/test_host.h"
#include "tests/trace_fields.h"

namespace skyloom {
namespace {

using testing::lines;
using testing::readWhole;
using testing::runSkyloom;

// The value comes back as raw trace text: a string keeps its quotes and escapes, so x reads as "x"
// with the quotes, and a line without a quit mark gives an empty string.
std::string field(const std::string& line, const std::string& name) {
    return testing::traceField(line, name);
}

const std::string farewell = std::string(creditLine) + "\nSee ya later!\n";

// Each run writes into dir, and trace() reads back t.jsonl from there, so a test must pass --trace
// t.jsonl first. A second run in the same test replaces that file, so its lines have to be fetched
// before the next run.
class Headless : public testing::BinaryRunTest {
  protected:
    testing::RunResult run(std::vector<std::string> args) {
        args.insert(args.begin(), "--headless");
        return runSkyloom(args, dir);
    }
    std::vector<std::string> trace() { return lines(readWhole(dir + "/t.jsonl")); }
};

TEST_F(Headless, StartKeyIsTheRateTextUntilTheFirstSampleThenTheRate) {
    const auto result = run({"--keys", "x @30 q", "--trace", "t.jsonl", "--screenshot",
                             "0:title.png", "--screenshot", "25:f25.png"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, farewell);
    EXPECT_EQ(result.err, "");
    const auto t = trace();
    ASSERT_EQ(t.size(), 30u);
    for (int frame = 1; frame <= 30; ++frame) {
        const std::string& line = t[frame - 1];
        EXPECT_EQ(field(line, "frame"), std::to_string(frame));
        // The two blanks after the number are part of the text. Frame 20 is the first to show a
        // rate in place of the start key.
        EXPECT_EQ(field(line, "rateText"), frame < 20 ? "\"x\"" : "\"72.80  \"") << line;
        EXPECT_EQ(field(line, "activePage"), frame % 2 ? "1" : "0");
        EXPECT_EQ(field(line, "quit"), frame == 30 ? "true" : "");
        // The script types a small q, but the trace holds 81, the capital, since flight keys are
        // recorded in upper case.
        EXPECT_EQ(field(line, "key"), frame == 30 ? "[81]" : "[]");
    }
    EXPECT_TRUE(std::filesystem::exists(dir + "/f25.png"));

    // The start-prompt screenshot is the title screen as the system prints it.
    TestHost host;
    // Builds the expected picture in this process, by the same steps in the same order: power on,
    // title, prompt, capture. The files are then compared whole, so the same picture must also
    // encode to the same bytes.
    powerOn(host);
    showTitleScreen();
    showStartPrompt();
    static ScreenImage expected;
    captureTextScreen(expected);
    std::string error;
    ASSERT_TRUE(writePng(dir + "/expected.png", expected, error)) << error;
    EXPECT_EQ(readWhole(dir + "/title.png"), readWhole(dir + "/expected.png"));
}

// The quitting frame's line holds what that frame drew, on its own page: the
// same as the line of a run switched off after that frame, but for the key
// and the quit mark.
TEST_F(Headless, QuitKeysEndTheFlightInTheirFrameWithItsOwnPageAndLines) {
    // The four keys queued at frame 2 are read one a frame, in frames 2 to 5, so the queue is
    // empty again before the earliest quit at frame 7. The trailing blank keeps the appended @
    // token separate.
    const std::string flight = "x @2 f f <up> <left> ";
    // Each quit key is tried at one odd and one even frame, so it ends the flight once on either
    // page.
    for (const auto& [quit, frame] : {std::pair<std::string, int>{"q", 7},
                                      {"Q", 8},
                                      {"<esc>", 9},
                                      {"<esc>", 10},
                                      {"Q", 11},
                                      {"q", 12}}) {
        const std::string at = "@" + std::to_string(frame) + " ";
        auto result = run({"--keys", flight + at + quit, "--trace", "t.jsonl"});
        EXPECT_EQ(result.status, 0) << quit;
        EXPECT_EQ(result.out, farewell) << quit;
        // Taken before the second run, which writes its own t.jsonl over this one.
        const auto quitting = trace();
        result = run({"--keys", flight, "--frames", std::to_string(frame), "--trace", "t.jsonl"});
        const auto switchedOff = trace();
        ASSERT_EQ(quitting.size(), static_cast<size_t>(frame)) << quit;
        ASSERT_EQ(switchedOff.size(), static_cast<size_t>(frame)) << quit;
        const std::string& last = quitting.back();
        EXPECT_EQ(field(last, "quit"), "true");
        EXPECT_EQ(field(last, "key"), quit == "<esc>" ? "[27]" : "[81]");
        EXPECT_EQ(field(last, "activePage"), frame % 2 ? "1" : "0") << quit << " at " << frame;
        // These fields are settled before the frame's key is applied, so the quit cannot alter
        // them.
        for (const char* name : {"activePage", "lines", "craft", "viewer", "rateText"}) {
            EXPECT_EQ(field(last, name), field(switchedOff.back(), name))
                << name << " for " << quit << " at " << frame;
        }
    }
}

// Q and Esc quit only once the flight is running. At the prompt they are start keys like any other
// and appear as the first rate text, Esc in its JSON escape.
TEST_F(Headless, QuitKeysAtTheStartPromptStartTheFlight) {
    for (const auto& [start, shown] :
         {std::pair<std::string, std::string>{"Q", "\"Q\""}, {"<esc>", "\"\\u001b\""}}) {
        const auto result = run({"--keys", start + " @4 q", "--trace", "t.jsonl"});
        EXPECT_EQ(result.status, 0);
        const auto t = trace();
        ASSERT_EQ(t.size(), 4u) << start;
        EXPECT_EQ(field(t[0], "rateText"), shown);
        // Index 2 is frame 3, the last one before the quit.
        EXPECT_EQ(field(t[2], "quit"), "");
    }
}

TEST_F(Headless, KeysTypedInOneFrameAreTakenOnePerFrame) {
    const auto result = run({"--keys", "x @5 f F f a @12 q", "--trace", "t.jsonl"});
    EXPECT_EQ(result.status, 0);
    const auto t = trace();
    ASSERT_EQ(t.size(), 12u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"[70]", "5"}, {"[70]", "10"}, {"[70]", "15"}, {"[65]", "15"}, {"[]", "15"}};
    // Index 4 + i is frame 5 + i. The four keys are read in frames 5 to 8, the speed rising by 5
    // with each F, and frame 9 finds the queue empty.
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(field(t[4 + i], "key"), expected[i].first) << "frame " << 5 + i;
        EXPECT_EQ(field(t[4 + i], "speed"), expected[i].second) << "frame " << 5 + i;
    }
    // A inverts all the bits, so 0 becomes -1, and frame 9 still shows it after the key itself has
    // gone.
    EXPECT_EQ(field(t[8], "autoCenter"), "-1");
}

// Unlike a quit key, the limit leaves standard output empty and the last line without a quit mark,
// though the status is still 0.
TEST_F(Headless, FrameLimitSwitchesTheMachineOffWithoutAFarewell) {
    const auto result = run({"--keys", "x", "--frames", "10", "--trace", "t.jsonl"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(trace().size(), 10u);
    EXPECT_EQ(field(trace().back(), "quit"), "");
}

TEST_F(Headless, UncappedClockShowsARateAboveWhatTicksCanTell) {
    // Twenty frames are just enough, because the rate text first replaces the start key at frame
    // 20.
    const auto result =
        run({"--keys", "x", "--refresh", "0", "--frames", "20", "--trace", "t.jsonl"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(field(trace().back(), "rateText"), "\">364.00  \"");
}

TEST_F(Headless, ScriptWithoutAStartKeyFails) {
    const auto result = run({"--keys", "@3 q", "--trace", "t.jsonl"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(lines(result.err).size(), 1u);
    EXPECT_NE(result.err.find("start"), std::string::npos);
}

TEST_F(Headless, BadInputGetsOneLineAndStatusTwoAndNothingDone) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--keys"},
        {"--keys", "x @3 <nope>"},
        {"--keys", "x @5 q @3 f"},
        {"--keys", "x ab"},
        {"--keys-file", "missing.keys"},
        {"--frames", "0"},
        {"--refresh", "fast"},
        {"--screenshot", "5"},
        {"--screenshot", "later:x.png"},
        {"--trace", "no/such/folder/t.jsonl"},
        {"--screenshot", "3:no/such/folder/x.png"},
    };
    for (auto args : cases) {
        // Every case but the bad trace path also asks for a trace, so a leftover t.jsonl would
        // show that work began before the input was refused.
        args.insert(args.end(), {"--trace", "t.jsonl"});
        // Drops the pair just added, so the unusable path stays the only trace asked for.
        if (args[0] == "--trace") args.resize(2);
        const auto result = run(args);
        EXPECT_EQ(result.status, 2) << args[0];
        EXPECT_EQ(result.out, "") << args[0];
        EXPECT_EQ(lines(result.err).size(), 1u) << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir + "/t.jsonl")) << args[0];
    }
}

TEST_F(Headless, MalformedKeyScriptNamesTheTokenAndItsPlace) {
    const auto result = run({"--keys", "x @3 <nope> q"});
    EXPECT_EQ(result.status, 2);
    // Frame marks count as tokens, and characters count from 1: x is 1, @3 starts at 3 and <nope>
    // at 6.
    EXPECT_NE(result.err.find("token 3 '<nope>' (character 6)"), std::string::npos) << result.err;
}

TEST_F(Headless, KeyScriptFileDrivesTheRun) {
    // The temporary stream closes at the end of this statement, so the script is fully on disk
    // before the run reads it. Line breaks separate tokens just as blanks do.
    std::ofstream(dir + "/flight.keys") << "x\n@2 f\n@4 q\n";
    const auto result = run({"--keys-file", "flight.keys", "--trace", "t.jsonl"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(trace().size(), 4u);
}

TEST_F(Headless, HelpAndVersion) {
    // Calls runSkyloom directly, since run() would put --headless in front.
    auto result = runSkyloom({"--help"}, dir);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("--headless"), std::string::npos);
    result = runSkyloom({"--version"}, dir);
    EXPECT_EQ(result.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check.
    EXPECT_EQ(result.out.rfind("skyloom ", 0), 0u);
}

}  // namespace
}  // namespace skyloom
