// Recorded flights of the real binary. Each fixture is a key script and the
// trace a headless run of it must write, byte for byte. Every trace is also
// replayed against the flight's rules: each line follows from the line before
// it and its key, the lines drawn included, so no fixture is merely whatever
// the program printed when it was recorded.
//
// To record a fixture again after a deliberate change of behaviour, run
//   skyloom --headless --keys-file NAME.keys --frames N --trace NAME.jsonl
// in tests/fixtures, then check its numbers before committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "model/model_table.h"
#include "shell/program.h"
#include "shell/screens.h"
#include "tests/key_command_table.h"
#include "tests/run_binary.h"
#include "tests/seeded_random.h"
#include "tests/trace_fields.h"

namespace skyloom {
namespace {

using testing::lines;
using testing::readWhole;
using testing::runSkyloom;

// ---------------------------------------------------------------------------
// One trace line, read with a parser just big enough for the trace's own form.

struct TraceRecord {
    int frame = 0;
    std::vector<int> key;
    int pitch = 0, yaw = 0, pitchRate = 0, yawRate = 0, speed = 0;
    std::array<int, 3> craft{}, viewer{}, viewerVel{};
    int autoCenter = 0, activePage = 0;
    std::vector<std::array<int, 4>> lines;
    bool quit = false;
};

// Every integer in a field's value, in order.
std::vector<int> numbers(const std::string& text) {
    std::vector<int> values;
    const char* c = text.c_str();
    while (*c != '\0') {
        if (*c == '-' || (*c >= '0' && *c <= '9')) {
            char* end = nullptr;
            values.push_back(static_cast<int>(std::strtol(c, &end, 10)));
            c = end;
        } else {
            ++c;
        }
    }
    return values;
}

int number(const std::string& line, const std::string& name) {
    const std::vector<int> values = numbers(testing::traceField(line, name));
    return values.size() == 1 ? values[0] : -99999;
}

std::array<int, 3> triple(const std::string& line, const std::string& name) {
    const std::vector<int> values = numbers(testing::traceField(line, name));
    if (values.size() != 3) return {-99999, -99999, -99999};
    return {values[0], values[1], values[2]};
}

TraceRecord parse(const std::string& text) {
    TraceRecord line;
    line.frame = number(text, "frame");
    line.key = numbers(testing::traceField(text, "key"));
    line.pitch = number(text, "pitch");
    line.yaw = number(text, "yaw");
    line.pitchRate = number(text, "pitchRate");
    line.yawRate = number(text, "yawRate");
    line.speed = number(text, "speed");
    line.craft = triple(text, "craft");
    line.viewer = triple(text, "viewer");
    line.viewerVel = triple(text, "viewerVel");
    line.autoCenter = number(text, "autoCenter");
    line.activePage = number(text, "activePage");
    const std::vector<int> ends = numbers(testing::traceField(text, "lines"));
    for (size_t i = 0; i + 3 < ends.size(); i += 4)
        line.lines.push_back({ends[i], ends[i + 1], ends[i + 2], ends[i + 3]});
    line.quit = testing::traceField(text, "quit") == "true";
    return line;
}

// ---------------------------------------------------------------------------
// The rules of the flight, worked out again from the trace's own numbers.

// A value reduced modulo 65536 into -32768..32767.
int32_t low16(int64_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFF));
}

int32_t limited(int32_t v) {
    return v > 32000 ? 32000 : (v < -32000 ? -32000 : v);
}

// Cosine and sine of whole degrees in 1/1024, worked out here at the exact
// angles, rounded half up, and then the four slots where the program's
// single-precision angle, accumulated degree by degree, crosses a rounding
// boundary: not read from the program's own tables, so that a fault there
// cannot cancel out.
struct RuleTrig {
    int32_t cos[360];
    int32_t sin[360];
};

const RuleTrig& ruleTrig() {
    static const RuleTrig trig = [] {
        RuleTrig t{};
        const double pi = std::acos(-1.0);
        for (int k = 0; k < 360; ++k) {
            t.cos[k] = static_cast<int32_t>(std::floor(1024 * std::cos(k * pi / 180) + 0.5));
            t.sin[k] = static_cast<int32_t>(std::floor(1024 * std::sin(k * pi / 180) + 0.5));
        }
        t.sin[156] = 417;
        t.cos[246] = -417;
        t.cos[278] = 142;
        t.sin[336] = -417;
        return t;
    }();
    return trig;
}

struct Flight {
    int32_t pitch = 0, yaw = 0, pitchRate = 0, yawRate = 0, speed = 0;
    int32_t craftX = 0, craftY = 0, craftZ = -260;
    int32_t viewerX = 0, viewerY = 0, viewerZ = 0;
    int32_t velX = 0, velY = 0, velZ = 0;
    int32_t autoCenter = 0;
    int32_t cosPitch = 1024, sinPitch = 0, cosYaw = 1024, sinYaw = 0;
};

void stepCraftByTheRules(Flight& f) {
    f.pitch = (f.pitch + f.pitchRate) % 360;  // % keeps the sum's sign
    f.yaw = (f.yaw + f.yawRate) % 360;
    if (f.pitch < 0) f.pitch += 360;
    if (f.yaw < 0) f.yaw += 360;
    f.cosPitch = ruleTrig().cos[f.pitch];
    f.sinPitch = ruleTrig().sin[f.pitch];
    f.cosYaw = ruleTrig().cos[f.yaw];
    f.sinYaw = ruleTrig().sin[f.yaw];
    const int32_t horizontal = low16(f.speed * f.cosPitch / 1024);
    const int32_t velY = low16(f.speed * f.sinPitch / 1024);
    const int32_t velX = low16(horizontal * f.cosYaw / 1024);
    const int32_t velZ = low16(horizontal * f.sinYaw / 1024);
    f.craftZ = limited(f.craftZ + velZ);
    f.craftX = limited(f.craftX + velX);
    f.craftY = limited(f.craftY + velY);
}

void stepViewerByTheRules(Flight& f) {
    if (f.autoCenter != 0) {
        f.viewerX = low16(f.viewerX + low16(f.craftX - f.viewerX) / 4);
        f.viewerY = low16(f.viewerY + low16(f.craftY - f.viewerY) / 4);
        f.viewerZ = low16(f.viewerZ + low16(low16(f.craftZ - f.viewerZ) + 200) / 4);
        return;
    }
    f.viewerZ = limited(f.viewerZ + f.velZ);
    f.viewerX = limited(f.viewerX + f.velX);
    f.viewerY = limited(f.viewerY + f.velY);
}

// Returns false for Q and Esc, which end the program.
bool applyKeyByTheRules(Flight& f, const std::vector<int>& key) {
    std::string bytes;
    for (int b : key)
        bytes += static_cast<char>(b);
    const bool quits = testing::applyKeyByTheTable<int32_t>(
        bytes, {&f.autoCenter, &f.velX, &f.velY, &f.velZ, &f.speed, &f.pitchRate, &f.yawRate,
                &f.pitch, &f.yaw});
    return !quits;
}

struct ScreenPoint {
    int32_t x, y;
    bool hidden;
};

ScreenPoint projectByTheRules(const Flight& f, int32_t px, int32_t py, int32_t pz) {
    const int64_t rotX = low16((px * f.cosPitch - py * f.sinPitch) / 1024);
    const int64_t rotY = (px * f.sinPitch + py * f.cosPitch) / 1024;
    const int64_t viewY = rotY - f.viewerY + f.craftY;
    const int64_t viewX = (rotX * f.cosYaw - pz * f.sinYaw) / 1024 - f.viewerX + f.craftX;
    const int32_t viewZ = low16((rotX * f.sinYaw + pz * f.cosYaw) / 1024 - f.viewerZ + f.craftZ);
    const int32_t depth = low16(0 - viewZ);
    if (depth < 15) return {-1, 0, true};
    const int64_t ratio = low16(low16(-250 - viewZ) * int64_t{1330} / depth);
    const int32_t x = low16(-viewX * ratio / 1330 + viewX + 320);
    const int32_t y = low16((-viewY * ratio / 1330 + viewY) * 8 / 10 + 175);
    return {x, y, x == -1};
}

// The lines drawn: both points visible, end point first, in model order. A
// line's points are its row's two corners, wherever welding filed them.
std::vector<std::array<int, 4>> linesByTheRules(const Flight& f) {
    std::vector<std::array<int, 4>> drawn;
    for (int row = 0; row < modelRowCount; ++row) {
        const ModelSegment& s = modelSegments[row];
        const ScreenPoint start = projectByTheRules(f, s.x1, s.y1, s.z1);
        const ScreenPoint end = projectByTheRules(f, s.x2, s.y2, s.z2);
        if (start.hidden || end.hidden) continue;
        drawn.push_back({end.x, end.y, start.x, start.y});
    }
    return drawn;
}

std::string show(const std::array<int, 4>& v) {
    std::ostringstream text;
    text << "[" << v[0] << "," << v[1] << "," << v[2] << "," << v[3] << "]";
    return text.str();
}

// The first line of the trace that disagrees with the rules, or "".
std::string disagreement(const std::vector<std::string>& trace) {
    resetProgramState();
    readModel();
    Flight f;
    for (size_t i = 0; i < trace.size(); ++i) {
        const TraceRecord line = parse(trace[i]);
        const auto wrong = [&](const std::string& what) {
            return "frame " + std::to_string(i + 1) + ": " + what + "\n  " + trace[i];
        };
        if (line.frame != static_cast<int>(i + 1)) return wrong("frame number");
        if (line.activePage != (line.frame % 2 == 1 ? 1 : 0)) return wrong("activePage");

        // Keys never move the craft or the viewer: their positions are the step's.
        stepCraftByTheRules(f);
        stepViewerByTheRules(f);
        if (line.craft != std::array<int, 3>{f.craftX, f.craftY, f.craftZ}) return wrong("craft");
        if (line.viewer != std::array<int, 3>{f.viewerX, f.viewerY, f.viewerZ})
            return wrong("viewer");
        const std::vector<std::array<int, 4>> drawn = linesByTheRules(f);
        if (line.lines.size() != drawn.size()) {
            return wrong(std::to_string(line.lines.size()) + " lines, the rules draw " +
                         std::to_string(drawn.size()));
        }
        for (size_t k = 0; k < drawn.size(); ++k) {
            if (line.lines[k] != drawn[k])
                return wrong("line " + std::to_string(k) + " is " + show(line.lines[k]) +
                             ", the rules give " + show(drawn[k]));
        }

        const bool goesOn = applyKeyByTheRules(f, line.key);
        if (line.quit == goesOn) return wrong("quit");
        if (line.quit && i + 1 != trace.size()) return wrong("lines after the quit");
        if (line.pitch != f.pitch || line.yaw != f.yaw) return wrong("pitch or yaw");
        if (line.pitchRate != f.pitchRate || line.yawRate != f.yawRate) return wrong("rates");
        if (line.speed != f.speed) return wrong("speed");
        if (line.viewerVel != std::array<int, 3>{f.velX, f.velY, f.velZ}) return wrong("viewerVel");
        if (line.autoCenter != f.autoCenter) return wrong("autoCenter");
    }
    return "";
}

// ---------------------------------------------------------------------------

const std::string fixtures = SKYLOOM_FIXTURES;

// The first trace line in which two traces differ, both versions.
std::string firstDifference(const std::string& actual, const std::string& expected) {
    const std::vector<std::string> a = lines(actual), e = lines(expected);
    for (size_t i = 0; i < std::max(a.size(), e.size()); ++i) {
        const std::string got = i < a.size() ? a[i] : "<none>";
        const std::string want = i < e.size() ? e[i] : "<none>";
        if (got != want)
            return "line " + std::to_string(i + 1) + "\n  is " + got + "\n  not " + want;
    }
    return "the line ends differ";
}
const std::string farewell = std::string(creditLine) + "\nSee ya later!\n";

class GoldenTrace : public testing::BinaryRunTest {
  protected:
    testing::RunResult fly(std::vector<std::string> args) {
        args.insert(args.begin(), {"--headless", "--trace", dir + "/t.jsonl"});
        return runSkyloom(args, dir);
    }
    std::string traceText() { return readWhole(dir + "/t.jsonl"); }
};

TEST_F(GoldenTrace, FixturesReplayByteForByteAndFollowTheRules) {
    struct Fixture {
        const char* name;
        int frames;
    };
    const Fixture all[] = {
        {"follow_start", 12},
        {"viewer_passes_craft", 60},
        {"tail_first_turning", 50},
        {"far_follow", 200},
    };
    for (const Fixture& fixture : all) {
        const std::string base = fixtures + "/" + fixture.name;
        const auto result =
            fly({"--keys-file", base + ".keys", "--frames", std::to_string(fixture.frames)});
        EXPECT_EQ(result.status, 0) << fixture.name << ": " << result.err;
        const std::string expected = readWhole(base + ".jsonl");
        ASSERT_FALSE(expected.empty()) << base << ".jsonl";
        const std::string actual = traceText();
        EXPECT_TRUE(actual == expected)
            << fixture.name << ": " << firstDifference(actual, expected);
        EXPECT_EQ(lines(expected).size(), static_cast<size_t>(fixture.frames)) << fixture.name;
        EXPECT_EQ(disagreement(lines(expected)), "") << fixture.name;
    }
}

// The first frames of "x @2 f f <up> @5 a", worked out by hand from the
// tables (cos 1 deg 1024, sin 18; cos 2 deg 1023, sin 36; ... cos 6 deg 1018,
// sin 107) and the motion and follow rules: the keys queued at frame 2 are
// read one a frame, each changes the motion from the next frame on.
TEST_F(GoldenTrace, FirstFramesAgreeWithNumbersWorkedOutByHand) {
    const std::vector<std::string> trace = lines(readWhole(fixtures + "/follow_start.jsonl"));
    ASSERT_EQ(trace.size(), 12u);
    struct Expected {
        std::vector<int> key;
        int pitch, pitchRate, speed;
        std::array<int, 3> craft, viewer;
        int autoCenter;
    };
    const Expected frames[] = {
        /*  1 */ {{}, 0, 0, 0, {0, 0, -260}, {0, 0, 0}, 0},
        /*  2 */ {{'F'}, 0, 0, 5, {0, 0, -260}, {0, 0, 0}, 0},
        /*  3 */ {{'F'}, 0, 0, 10, {5, 0, -260}, {0, 0, 0}, 0},
        /*  4 */ {{0, 72}, 0, 1, 10, {15, 0, -260}, {0, 0, 0}, 0},
        /*  5 */ {{'A'}, 1, 1, 10, {25, 0, -260}, {0, 0, 0}, -1},
        /*  6 */ {{}, 2, 1, 10, {34, 0, -260}, {8, 0, -15}, -1},
        /*  7 */ {{}, 3, 1, 10, {43, 0, -260}, {16, 0, -26}, -1},
        /*  8 */ {{}, 4, 1, 10, {52, 0, -260}, {25, 0, -34}, -1},
        /*  9 */ {{}, 5, 1, 10, {61, 0, -260}, {34, 0, -40}, -1},
        /* 10 */ {{}, 6, 1, 10, {70, 1, -260}, {43, 0, -45}, -1},
        /* 11 */ {{}, 7, 1, 10, {79, 2, -260}, {52, 0, -48}, -1},
        /* 12 */ {{}, 8, 1, 10, {88, 3, -260}, {61, 0, -51}, -1},
    };
    for (size_t i = 0; i < trace.size(); ++i) {
        const TraceRecord line = parse(trace[i]);
        const Expected& e = frames[i];
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        EXPECT_EQ(line.frame, static_cast<int>(i + 1));
        EXPECT_EQ(line.key, e.key);
        EXPECT_EQ(line.pitch, e.pitch);
        EXPECT_EQ(line.yaw, 0);
        EXPECT_EQ(line.pitchRate, e.pitchRate);
        EXPECT_EQ(line.yawRate, 0);
        EXPECT_EQ(line.speed, e.speed);
        EXPECT_EQ(line.craft, e.craft);
        EXPECT_EQ(line.viewer, e.viewer);
        EXPECT_EQ(line.autoCenter, e.autoCenter);
        EXPECT_EQ(line.viewerVel, (std::array<int, 3>{0, 0, 0}));
    }

    // Frame 1 at rest: (193, 12, 39) lands at (538, 185) and (113, -38, 39) at
    // (447, 142); line 3 joins them and is drawn from its end point. Line 9
    // runs from (-157, -18, -56) at (195, 163) to (-157, -18, 39) at (143, 159).
    const TraceRecord first = parse(trace[0]);
    ASSERT_EQ(first.lines.size(), 45u);
    EXPECT_EQ(first.lines[3], (std::array<int, 4>{538, 185, 447, 142}));
    EXPECT_EQ(first.lines[9], (std::array<int, 4>{143, 159, 195, 163}));
    EXPECT_EQ(first.activePage, 1);
    EXPECT_EQ(parse(trace[1]).lines, first.lines);
}

// far_follow by hand: nine right arrows at frame 2 raise the yaw rate to 9 by
// frame 11 (yaw 1 + 2 + ... + 9 = 45), C at frame 16 holds the yaw at 90, so
// the nose points along +Z; 120 F presses fly the craft into the limit at
// craftZ 32000. Follow mode then closes on 32200 from 0: 8050, 14087, 18615,
// and rests 3 short at 32197, outside the free range; the first free step
// after A brings it back to 32000.
TEST_F(GoldenTrace, FarFollowRestsBeyondTheLimitAndTheFirstFreeStepBringsItBack) {
    const std::vector<std::string> trace = lines(readWhole(fixtures + "/far_follow.jsonl"));
    ASSERT_EQ(trace.size(), 200u);
    const auto at = [&](size_t frame) { return parse(trace[frame - 1]); };
    EXPECT_EQ(at(5).yaw, 6);
    EXPECT_EQ(at(11).yaw, 45);
    EXPECT_EQ(at(16).yaw, 90);
    EXPECT_EQ(at(16).yawRate, 0);
    EXPECT_EQ(at(20).yaw, 90);
    EXPECT_EQ(at(130).craft, (std::array<int, 3>{0, 0, 31945}));
    EXPECT_EQ(at(130).speed, 570);
    EXPECT_EQ(at(131).craft, (std::array<int, 3>{0, 0, 32000}));
    EXPECT_EQ(at(150).autoCenter, -1);
    EXPECT_EQ(at(150).viewer, (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(at(151).viewer[2], 8050);
    EXPECT_EQ(at(152).viewer[2], 14087);
    EXPECT_EQ(at(153).viewer[2], 18615);
    EXPECT_EQ(at(189).viewer[2], 32197);
    EXPECT_EQ(at(190).autoCenter, 0);
    EXPECT_EQ(at(191).viewer[2], 32000);
    EXPECT_EQ(at(200).viewer[2], 32000);
    EXPECT_TRUE(at(100).lines.empty());  // the craft is behind the viewer
    EXPECT_FALSE(at(189).lines.empty());
}

// Three F, two up arrows, follow mode on and off, a turn, V and the quit.
TEST_F(GoldenTrace, SpeedPitchFollowTurnAndLevelThenQuitAtFrame700FollowTheRules) {
    const auto result = fly({"--keys", "x @3 f f f <up> <up> @120 a @400 a <left> @600 v @700 q",
                             "--screenshot", "1:first.png"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, farewell);
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> trace = lines(traceText());
    ASSERT_EQ(trace.size(), 700u);
    const TraceRecord last = parse(trace.back());
    EXPECT_EQ(last.frame, 700);
    EXPECT_TRUE(last.quit);
    EXPECT_EQ(last.key, std::vector<int>{'Q'});
    EXPECT_EQ(disagreement(trace), "");
    EXPECT_TRUE(std::filesystem::exists(dir + "/first.png"));
}

// The rule check itself notices a trace that strays by one unit.
TEST_F(GoldenTrace, RuleCheckNoticesATraceThatStraysByOneUnit) {
    const std::vector<std::string> trace = lines(readWhole(fixtures + "/follow_start.jsonl"));
    ASSERT_EQ(trace.size(), 12u);
    struct Change {
        size_t frame;
        std::string from, to, complaint;
    };
    const Change changes[] = {
        {7, "\"viewer\":[16,0,-26]", "\"viewer\":[16,0,-27]", "frame 7: viewer"},
        {3, "\"craft\":[5,0,-260]", "\"craft\":[6,0,-260]", "frame 3: craft"},
        {1, "[538,185,447,142]", "[538,185,447,143]", "frame 1: line 3"},
        {4, "\"pitchRate\":1", "\"pitchRate\":2", "frame 4: rates"},
        {12, "\"autoCenter\":-1", "\"autoCenter\":0", "frame 12: autoCenter"},
    };
    for (const Change& change : changes) {
        std::vector<std::string> altered = trace;
        std::string& line = altered[change.frame - 1];
        const size_t at = line.find(change.from);
        ASSERT_NE(at, std::string::npos) << change.from;
        line.replace(at, change.from.size(), change.to);
        EXPECT_EQ(disagreement(altered).rfind(change.complaint, 0), 0u) << disagreement(altered);
    }
}

// A key script of stretches that speed up, slow down, turn, drift or fiddle,
// with junk keys throughout and never a key that quits.
std::string randomFlightScript(uint64_t seed, uint32_t frames) {
    static const std::vector<std::vector<std::string>> stretches = {
        {"f", "F", "f", "F", "<right>", "a"},
        {"b", "B", "b", "B", "<up>", "a"},
        {"<up>", "<down>", "<left>", "<right>", "<scan:104>", "<scan:109>", "c"},
        {"+", "-", "4", "6", "8", "2", "-", "-", "a", "5"},
        {"a", "A", "v", "V", "c", "s", "S", "5", "z", "k", "<f1>", "<enter>"},
    };
    testing::SeededRandom random(seed);
    std::string script = "x";
    const std::vector<std::string>* stretch = &stretches[0];
    uint32_t left = 0;
    for (uint32_t frame = 2; frame <= frames; ++frame) {
        if (left-- == 0) {
            stretch = &stretches[random.below(static_cast<uint32_t>(stretches.size()))];
            left = 20 + random.below(800);
        }
        if (random.below(3) != 0) continue;
        script += " @" + std::to_string(frame) + " ";
        if (random.below(10) == 0) {
            uint32_t b = 0;
            do {
                b = 1 + random.below(255);
            } while (b == 27 || b == 'Q' || b == 'q');
            script += random.below(2) ? "<byte:" + std::to_string(b) + ">"
                                      : "<scan:" + std::to_string(b) + ">";
        } else {
            script += (*stretch)[random.below(static_cast<uint32_t>(stretch->size()))];
        }
    }
    return script;
}

// Long random flights of the real binary, replayed against the rules: far
// flights to the limits, follow mode from a distance beyond a word's range,
// the craft behind the viewer.
TEST_F(GoldenTrace, LongRandomFlightsOfTheBinaryFollowTheRules) {
    constexpr uint32_t frames = 20000;
    int atLimit = 0, followBeyond = 0, followWrapped = 0, hidden = 0;
    for (uint64_t seed : {11u, 12u, 13u}) {
        const auto result =
            fly({"--keys", randomFlightScript(seed, frames), "--frames", std::to_string(frames)});
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<std::string> trace = lines(traceText());
        ASSERT_EQ(trace.size(), frames);
        EXPECT_EQ(disagreement(trace), "") << "seed " << seed;
        for (const std::string& text : trace) {
            const TraceRecord line = parse(text);
            for (int axis = 0; axis < 3; ++axis) {
                if (std::abs(line.craft[axis]) == 32000) ++atLimit;
                if (line.autoCenter != 0 && std::abs(line.viewer[axis]) > 32000) ++followBeyond;
                if (line.autoCenter != 0 && std::abs(line.craft[axis] - line.viewer[axis]) > 32767)
                    ++followWrapped;
            }
            if (line.lines.size() < modelRowCount) ++hidden;
        }
    }
    EXPECT_GT(atLimit, 100);
    EXPECT_GT(followBeyond, 10);
    EXPECT_GT(followWrapped, 0);
    EXPECT_GT(hidden, 100);
    std::cout << "craft at a limit " << atLimit << ", follow beyond the limits " << followBeyond
              << ", follow across a word's range " << followWrapped << ", lines hidden " << hidden
              << "\n";
}

}  // namespace
}  // namespace skyloom
