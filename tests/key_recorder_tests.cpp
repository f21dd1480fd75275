// The key recorder: every key at the frame in which the program read it, in
// lines a person can read, that parse back into the same keys and replay the
// same flight.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/host.h"
#include "display/machine.h"
#include "platform/input/key_script.h"
#include "platform/outputs/key_recorder.h"
#include "platform/session/run_system.h"
#include "platform/session/session.h"
#include "tests/run_binary.h"
#include "tests/seeded_random.h"
#include "tests/trace_fields.h"

namespace skyloom {
namespace {

using testing::lines;
using testing::readWhole;

constexpr size_t lineLimit = 72;

// Any key a host can queue: a character code other than 0, or 0 and a scan
// code; the characters the script writes by name (@, <, space, Esc) included.
KeyString randomKey(testing::SeededRandom& random) {
    if (random.below(4) == 0) return scanKey(static_cast<uint8_t>(random.below(256)));
    return characterKey(static_cast<uint8_t>(1 + random.below(255)));
}

// What a recording is checked against: each key and the frame that read it.
struct ReadKey {
    uint32_t frame;
    KeyString key;
};

class KeyRecorderTest : public testing::BinaryRunTest {
  protected:
    std::string path() const { return dir + "/r.keys"; }

    std::string record(const std::vector<ReadKey>& expected) {
        KeyRecorder recorder;
        std::string error;
        EXPECT_TRUE(recorder.open(path(), error)) << error;
        // The keys of a frame go in, the program reads them, the frame ends.
        uint32_t frame = expected.empty() ? 0 : expected.front().frame;
        for (const ReadKey& k : expected) {
            while (frame < k.frame)
                recorder.frameEnded(frame++, 0);
            recorder.keyQueued(k.key);
        }
        recorder.frameEnded(frame, 0);
        EXPECT_TRUE(recorder.close(error)) << error;
        return readWhole(path());
    }
};

TEST_F(KeyRecorderTest, KeysAreWrittenAtTheFramesThatReadThemAndWaitingKeysAtTheirOwn) {
    KeyRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.open(path(), error)) << error;
    recorder.keyQueued(characterKey('x'));  // the start prompt's key
    recorder.frameEnded(0, 0);
    recorder.frameEnded(1, 0);
    // Three keys at once: the program reads one a frame, the rest wait.
    recorder.keyQueued(characterKey('f'));
    recorder.keyQueued(characterKey('@'));
    recorder.keyQueued(scanKey(72));
    recorder.frameEnded(2, 2);
    recorder.frameEnded(3, 1);
    recorder.frameEnded(4, 0);
    recorder.frameEnded(5, 0);
    recorder.keyQueued(characterKey('<'));
    recorder.keyQueued(characterKey(' '));
    recorder.frameEnded(9, 0);  // two keys read by the quitting frame
    ASSERT_TRUE(recorder.close(error)) << error;
    EXPECT_EQ(readWhole(path()), "x @2 f @3 <at> @4 <up> @9 <lt> <space>\n");
}

TEST_F(KeyRecorderTest, NothingReadIsAnEmptyScript) {
    EXPECT_EQ(record({}), "");
}

TEST_F(KeyRecorderTest, LinesAreFilledUpTo72Columns) {
    // One key a frame from frame 10: each "@N f" token is 5 columns, so
    // twelve of them and their spaces make 71, and the thirteenth wraps.
    std::vector<ReadKey> keys;
    for (uint32_t frame = 10; frame < 50; ++frame)
        keys.push_back({frame, characterKey('f')});
    const std::vector<std::string> written = lines(record(keys));
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[0],
              "@10 f @11 f @12 f @13 f @14 f @15 f @16 f @17 f @18 f @19 f @20 f @21 f");
    EXPECT_EQ(written[3], "@46 f @47 f @48 f @49 f");
}

// Random keys, several read in one frame now and then, frames skipped: the
// script parses back into exactly the keys and frames recorded, and every
// line is as full as 72 columns allow.
TEST_F(KeyRecorderTest, RandomRecordingsParseBackIntoTheSameKeysInFullLines) {
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        testing::SeededRandom random(seed);
        std::vector<ReadKey> expected;
        uint32_t frame = random.below(2);  // some recordings start at the prompt
        for (int n = 0; n < 400; ++n) {
            expected.push_back({frame, randomKey(random)});
            if (random.below(4) != 0) frame += 1 + (random.below(5) == 0 ? random.below(5000) : 0);
        }
        const std::string text = record(expected);

        KeyScript script;
        std::string error;
        ASSERT_TRUE(parseKeyScript(text, script, error)) << "seed " << seed << ": " << error;
        ASSERT_EQ(script.keys.size(), expected.size()) << "seed " << seed;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(script.keys[i].frame, expected[i].frame) << "seed " << seed << " key " << i;
            EXPECT_EQ(script.keys[i].key.view(), expected[i].key.view())
                << "seed " << seed << " key " << i;
        }

        const std::vector<std::string> written = lines(text);
        for (size_t i = 0; i < written.size(); ++i) {
            EXPECT_LE(written[i].size(), lineLimit) << "seed " << seed << " line " << i;
            if (i + 1 == written.size()) continue;
            const std::string& after = written[i + 1];
            // A frame mark and its first key are one token.
            const size_t mark = after[0] == '@' ? after.find(' ') + 1 : 0;
            const std::string next = after.substr(0, after.find(' ', mark));
            EXPECT_GT(written[i].size() + 1 + next.size(), lineLimit)
                << "seed " << seed << " line " << i << " had room for " << next;
        }
    }
}

// ---------------------------------------------------------------------------
// A recorded flight replays to the same flight. The recording host types its
// keys as a person does, at the start prompt and during the retrace waits,
// several at once now and then so that some wait in the queue; it writes the
// trace of what it flew. Now and then it holds an arrow down, which repeats.
// The headless binary then flies the recorded script, and its trace must be
// the same, byte for byte.

class RecordingHost final : public HostBase {
  public:
    RecordingHost(uint64_t seed, Session& session) : HostBase(session), random_(seed) {}

    void awaitRetrace() override {
        // Now and then an arrow goes down or up, and a held one repeats as
        // the time of the retraces passes: the repeats are keys typed too.
        nowMs_ += 14;
        if (random_.below(40) == 0) {
            static constexpr uint8_t arrows[] = {72, 80, 75, 77};
            const uint8_t code = arrows[random_.below(4)];
            session_.keyChanged(
                {heldKeyId(KeySource::keys, code), scanKey(code), random_.below(2) == 0, true},
                nowMs_);
        }
        session_.typeRepeats(nowMs_);
        if (random_.below(3) != 0) return;
        const uint32_t count = random_.below(10) == 0 ? 2 + random_.below(20) : 1;
        // A full queue loses the key, and the recording must not hold it.
        for (uint32_t i = 0; i < count; ++i)
            session_.type(flightKey());
    }

    void awaitKey() override {
        if (typedAtPrompt_) throw ProgramEnded{3};
        typedAtPrompt_ = true;
        session_.type(characterKey('x'));
    }

    uint32_t tickCount() override { return 0; }
    [[noreturn]] void failProgram(std::string_view) override { throw ProgramEnded{1}; }

  private:
    // Every command key, lower and upper case, and keys without a command;
    // never one that quits.
    KeyString flightKey() {
        static constexpr char commands[] = "aAfFbBcCsSvV+-5468 2x";
        if (random_.below(5) == 0) {
            static constexpr uint8_t codes[] = {72, 80, 75, 77, 59, 104, 1};
            return scanKey(codes[random_.below(sizeof codes)]);
        }
        return characterKey(static_cast<uint8_t>(commands[random_.below(sizeof commands - 1)]));
    }

    testing::SeededRandom random_;
    bool typedAtPrompt_ = false;
    uint32_t nowMs_ = 0;
};

TEST_F(KeyRecorderTest, ARecordedFlightReplaysHeadlessToTheSameTrace) {
    constexpr uint32_t frames = 3000;
    for (uint64_t seed : {1u, 2u, 3u}) {
        const std::string recordedTrace = dir + "/recorded.jsonl";
        Options options;
        options.frames = frames;
        options.tracePath = recordedTrace;
        options.recordPath = path();
        auto session = std::make_unique<Session>(options, 0);
        std::string error;
        ASSERT_TRUE(session->openOutputs(error)) << error;
        auto host = std::make_unique<RecordingHost>(seed, *session);
        const ProgramEnded ended = runSystem(*host);
        EXPECT_EQ(ended.status, 0);
        EXPECT_EQ(session->finish(ProgramEnded{ended.status, false}), 0);

        const auto replay =
            testing::runSkyloom({"--headless", "--refresh", "0", "--keys-file", path(), "--frames",
                                 std::to_string(frames), "--trace", "replayed.jsonl"},
                                dir);
        ASSERT_EQ(replay.status, 0) << replay.err;
        const std::vector<std::string> recorded = lines(readWhole(recordedTrace));
        const std::vector<std::string> replayed = lines(readWhole(dir + "/replayed.jsonl"));
        ASSERT_EQ(recorded.size(), frames) << "seed " << seed;
        ASSERT_EQ(replayed.size(), frames) << "seed " << seed;
        size_t keysRead = 0;
        for (size_t i = 0; i < frames; ++i) {
            ASSERT_EQ(replayed[i], recorded[i]) << "seed " << seed << ", frame " << i + 1;
            if (testing::traceField(recorded[i], "key") != "[]") ++keysRead;
        }
        EXPECT_GT(keysRead, frames / 4) << "seed " << seed;
    }
}

// The headless host records the keys of --keys, and the recording flies the
// same flight again.
TEST_F(KeyRecorderTest, HeadlessRecordingOfScriptedKeysReplaysToTheSameTrace) {
    const std::string keys = "x @2 f f f <up> <up> <right> @40 a @41 + + 4 @200 a s @201 v";
    const auto first = testing::runSkyloom({"--headless", "--keys", keys, "--frames", "300",
                                            "--trace", "a.jsonl", "--record", "r.keys"},
                                           dir);
    ASSERT_EQ(first.status, 0) << first.err;
    const auto second = testing::runSkyloom(
        {"--headless", "--keys-file", "r.keys", "--frames", "300", "--trace", "b.jsonl"}, dir);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(readWhole(dir + "/b.jsonl"), readWhole(dir + "/a.jsonl"));
    // Each key at the frame that read it: the queued ones one a frame.
    EXPECT_EQ(readWhole(path()),
              "x @2 f @3 f @4 f @5 <up> @6 <up> @7 <right> @40 a @41 + @42 + @43 4\n"
              "@200 a @201 s @202 v\n");
}

}  // namespace
}  // namespace skyloom
