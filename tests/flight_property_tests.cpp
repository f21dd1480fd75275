// Long seeded random flights through the real frame loop. After every frame
// the page it drew must equal a page drawn from nothing (black, the rate text,
// the frame's recorded lines), the page on display must not have changed, and
// the erase list must hold exactly the lines whose two points are visible.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "display/glyphs.h"
#include "display/host.h"
#include "display/line_raster.h"
#include "display/machine.h"
#include "lines/erase_lists.h"
#include "model/welding.h"
#include "motion/craft.h"
#include "motion/projection.h"
#include "motion/viewer.h"
#include "shell/program.h"
#include "shell/rate_meter.h"
#include "tests/seeded_random.h"

namespace skyloom {
namespace {

// Thrown from the host to end a flight after its last checked frame.
struct FlightOver {};
// The program ended or failed on its own, which no flight here asks for.
struct UnexpectedEnd {
    int status;
};

// How often the flights were in the states worth reaching.
struct Coverage {
    uint64_t frames = 0;
    uint64_t craftAtLimit = 0;      // a craft coordinate at -32000 or 32000
    uint64_t follow = 0;            // the frame's viewer step was in follow mode
    uint64_t viewerBeyond = 0;      // follow mode left the viewer outside -32000..32000
    uint64_t somePointsHidden = 0;  // lines drawn, but not all of them
    uint64_t nothingDrawn = 0;      // every line had a hidden point
    uint64_t farLines = 0;          // a recorded end point more than 4000 off the page
    uint64_t craftBehind = 0;       // the craft's origin behind the eye
    uint64_t tailFirst = 0;         // negative speed
    uint64_t fast = 0;              // speed of 1000 or more either way
    uint64_t turningBothWays = 0;   // pitch and yaw rates of opposite signs

    void add(const Coverage& other) {
        frames += other.frames;
        craftAtLimit += other.craftAtLimit;
        follow += other.follow;
        viewerBeyond += other.viewerBeyond;
        somePointsHidden += other.somePointsHidden;
        nothingDrawn += other.nothingDrawn;
        farLines += other.farLines;
        craftBehind += other.craftBehind;
        tailFirst += other.tailFirst;
        fast += other.fast;
        turningBothWays += other.turningBothWays;
    }
};

bool atLimit(int16_t v) {
    return v == worldLimit || v == -worldLimit;
}
bool beyondLimit(int16_t v) {
    return v > worldLimit || v < -worldLimit;
}
bool farOff(int16_t x, int16_t y) {
    return x < -4000 || x > pageWidth + 4000 || y < -4000 || y > pageHeight + 4000;
}

// Drives the frame loop and checks each frame when the next one begins to
// select its pages: by then the machine's active page is still the page the
// finished frame drew on, while pageFlip has already been swapped.
class CheckingHost : public Host {
  public:
    explicit CheckingHost(uint32_t frames) : frames_(frames), expected_(new Page[pageCount]()) {}

    void frameBegins() override {
        if (frame_ > 0 && failure_.empty()) failure_ = checkFrame();
        if (frame_ == frames_ || !failure_.empty()) throw FlightOver{};
        ++frame_;
        typeKeys(frame_);
    }

    // Between the motion and the drawing: what the frame prints and flies with.
    void awaitRetrace() override {
        printedRate_ = rateMeter.rateText;
        ticks_ += tickStep(frame_);
        noteMotion();
        meddle(frame_);
    }

    void awaitKey() override { throw UnexpectedEnd{-1}; }
    uint32_t tickCount() override { return ticks_; }
    [[noreturn]] void endProgram(int status) override { throw UnexpectedEnd{status}; }
    [[noreturn]] void failProgram(std::string_view) override { throw UnexpectedEnd{1}; }

    const std::string& failure() const { return failure_; }
    uint32_t failedFrame() const { return failure_.empty() ? 0 : frame_; }
    const Coverage& coverage() const { return coverage_; }

  protected:
    // Keys for frame `frame`, queued before its page selection.
    virtual void typeKeys(uint32_t frame) = 0;
    // The clock advances by this much at each retrace.
    virtual uint32_t tickStep(uint32_t frame) { return frame % 5 == 0 ? 1 : 0; }
    // A test's chance to break the machine on purpose, before a frame draws.
    virtual void meddle(uint32_t) {}

  private:
    void noteMotion() {
        ++coverage_.frames;
        if (atLimit(craft.craftX) || atLimit(craft.craftY) || atLimit(craft.craftZ))
            ++coverage_.craftAtLimit;
        if (viewer.autoCenter != 0) ++coverage_.follow;
        if (beyondLimit(viewer.viewerX) || beyondLimit(viewer.viewerY) ||
            beyondLimit(viewer.viewerZ))
            ++coverage_.viewerBeyond;
        if (craft.craftZ - viewer.viewerZ > 0) ++coverage_.craftBehind;
        if (craft.speed < 0) ++coverage_.tailFirst;
        if (craft.speed >= 1000 || craft.speed <= -1000) ++coverage_.fast;
        if (craft.pitchRate * craft.yawRate < 0) ++coverage_.turningBothWays;
    }

    std::string checkFrame() {
        const int page = screen.activePage;
        const int other = 1 - page;
        std::ostringstream fault;
        fault << "frame " << frame_ << ": ";
        if (page != (frame_ % 2 == 1 ? 1 : 0) || pageFlip.activePage != other) {
            fault << "drew on page " << page << ", pageFlip.activePage now " << pageFlip.activePage;
            return fault.str();
        }
        if (std::memcmp(screen.pages[other], expected_[other], sizeof(Page)) != 0) {
            fault << "the page on display (" << other << ") changed";
            return fault.str();
        }
        if (std::string wrong = checkEraseList(page); !wrong.empty()) return fault.str() + wrong;
        drawExpectedPage(page);
        if (std::memcmp(screen.pages[page], expected_[page], sizeof(Page)) != 0) {
            fault << "page " << page << " differs from the page drawn afresh";
            for (int y = 0; y < pageHeight; ++y) {
                for (int x = 0; x < pageWidth; ++x) {
                    if (screen.pages[page][y][x] == expected_[page][y][x]) continue;
                    fault << ", first at (" << x << ", " << y
                          << "): " << int{screen.pages[page][y][x]} << " for "
                          << int{expected_[page][y][x]};
                    return fault.str();
                }
            }
        }
        return "";
    }

    // Lines with both points visible, end point first, in model line order,
    // as this frame's projection left them.
    std::string checkEraseList(int page) {
        const EraseList& list = eraseLists.page[page];
        int expected = 0;
        bool farLine = false;
        for (int line = 0; line < lineTable.lineCount; ++line) {
            const int16_t s = lineTable.lineStart[line];
            const int16_t e = lineTable.lineEnd[line];
            if (screenPoints.screenX[s] == -1 || screenPoints.screenX[e] == -1) continue;
            const int16_t want[4] = {screenPoints.screenX[e], screenPoints.screenY[e],
                                     screenPoints.screenX[s], screenPoints.screenY[s]};
            const int16_t got[4] = {list.eraseX1[expected], list.eraseY1[expected],
                                    list.eraseX2[expected], list.eraseY2[expected]};
            if (std::memcmp(want, got, sizeof want) != 0) {
                std::ostringstream fault;
                fault << "erase entry " << expected << " is [" << got[0] << "," << got[1] << ","
                      << got[2] << "," << got[3] << "], model line " << line << " was drawn as ["
                      << want[0] << "," << want[1] << "," << want[2] << "," << want[3] << "]";
                return fault.str();
            }
            farLine = farLine || farOff(want[0], want[1]) || farOff(want[2], want[3]);
            ++expected;
        }
        if (eraseLists.eraseCount[page] != expected) {
            return "erase count " + std::to_string(eraseLists.eraseCount[page]) + ", " +
                   std::to_string(expected) + " lines drawn";
        }
        if (expected == 0) ++coverage_.nothingDrawn;
        if (expected > 0 && expected < lineTable.lineCount) ++coverage_.somePointsHidden;
        if (farLine) ++coverage_.farLines;
        return "";
    }

    // Black, then the rate text's cells at row 1, then the recorded lines.
    void drawExpectedPage(int page) {
        Page& fresh = expected_[page];
        std::memset(fresh, 0, sizeof(Page));
        for (int column = 0; column < printedRate_.length; ++column) {
            const uint8_t* glyph = graphicsGlyphs[printedRate_.byte(column)];
            for (int y = 0; y < graphicsGlyphHeight; ++y) {
                for (int x = 0; x < glyphWidth; ++x)
                    fresh[y][column * glyphWidth + x] = (glyph[y] & (0x80 >> x)) ? 15 : 0;
            }
        }
        const EraseList& list = eraseLists.page[page];
        for (int i = 0; i < eraseLists.eraseCount[page]; ++i)
            rasterLine(fresh, list.eraseX1[i], list.eraseY1[i], list.eraseX2[i], list.eraseY2[i],
                       14);
    }

    uint32_t frames_;
    uint32_t frame_ = 0;
    uint32_t ticks_ = 0;
    RateText printedRate_;
    std::unique_ptr<Page[]> expected_;  // what each page must hold
    std::string failure_;
    Coverage coverage_;
};

// Runs the program from power-on with this start key until the host ends it.
void fly(CheckingHost& host, const KeyString& startKey) {
    resetMachine();
    resetProgramState();
    attachHost(host);
    queueKey(startKey);
    try {
        runProgram();
    } catch (const FlightOver&) {
    }
}

// ---------------------------------------------------------------------------
// Random flights

KeyString key(char c) {
    return characterKey(static_cast<uint8_t>(c));
}

enum Kind : uint8_t {
    noKey,
    turn,
    faster,
    slower,
    halt,   // C or S
    level,  // V
    follow,
    drift,
    driftStop,
    junkByte,
    junkScan,
    letter,
    kindCount
};

// Key weights of one stretch of flight.
struct Profile {
    const char* name;
    uint8_t weight[kindCount];
};

// clang-format off
constexpr Profile profiles[] = {
    //             none turn  F   B  C/S  V   A  drift 5 junk scan letter
    {"cruise",    {20,   3,  30,  2,  0,  0,  1,  1,  0,  2,  1,  1}},
    {"reverse",   {20,   3,   2, 30,  0,  0,  1,  1,  0,  2,  1,  1}},
    {"tumble",    {20,  30,   3,  3,  2,  0,  1,  0,  0,  1,  1,  1}},
    {"drift",     {20,   2,   1,  1,  0,  0,  3, 25,  2,  3,  1,  1}},
    {"quiet",     {40,   0,   0,  0,  0,  0,  1,  0,  0, 10,  5, 10}},
    {"settle",    {20,   1,   1,  1,  5,  5,  5,  1,  5,  1,  1,  1}},
};
// clang-format on

class RandomFlightHost : public CheckingHost {
  public:
    RandomFlightHost(uint64_t seed, uint32_t frames) : CheckingHost(frames), random_(seed) {}

    KeyString randomStartKey() {
        return random_.below(8) == 0 ? scanKey(static_cast<uint8_t>(random_.below(256)))
                                     : characterKey(static_cast<uint8_t>(1 + random_.below(255)));
    }

  protected:
    void typeKeys(uint32_t) override {
        if (phaseLeft_ == 0) {
            profile_ = &profiles[random_.below(static_cast<uint32_t>(std::size(profiles)))];
            phaseLeft_ = 20 + random_.below(1500);
        }
        --phaseLeft_;
        // Now and then several keys in one frame; they wait in the queue.
        const uint32_t count = random_.below(20) == 0 ? 2 + random_.below(3) : 1;
        for (uint32_t i = 0; i < count && keyboard.count < 10; ++i) {
            const KeyString k = randomKey();
            if (k.length != 0) queueKey(k);
        }
    }

    uint32_t tickStep(uint32_t) override { return random_.below(3) == 0 ? random_.below(4) : 0; }

  private:
    KeyString pick(const char* choices) {
        return key(choices[random_.below(static_cast<uint32_t>(std::strlen(choices)))]);
    }

    KeyString randomKey() {
        uint32_t total = 0;
        for (uint8_t w : profile_->weight)
            total += w;
        uint32_t roll = random_.below(total);
        int kind = 0;
        while (roll >= profile_->weight[kind])
            roll -= profile_->weight[kind++];
        switch (kind) {
            case turn: {
                // The arrows, and the Alt+F keys whose scan codes upper-case into them.
                static constexpr uint8_t codes[] = {72, 80, 75, 77, 104, 112, 107, 109};
                return scanKey(codes[random_.below(static_cast<uint32_t>(std::size(codes)))]);
            }
            case faster:
                return pick("Ff");
            case slower:
                return pick("Bb");
            case halt:
                return pick("CcSs");
            case level:
                return pick("Vv");
            case follow:
                return pick("Aa");
            case drift:
                return pick("+-4682");
            case driftStop:
                return key('5');
            case junkByte: {
                uint8_t b = 0;
                do {
                    b = static_cast<uint8_t>(1 + random_.below(255));
                } while (b == 27 || b == 'Q' || b == 'q');
                return characterKey(b);
            }
            case junkScan:
                return scanKey(static_cast<uint8_t>(random_.below(256)));
            case letter: {
                char c = 0;
                do {
                    c = static_cast<char>((random_.below(2) ? 'a' : 'A') + random_.below(26));
                } while (c == 'q' || c == 'Q');
                return key(c);
            }
            default:
                return {};
        }
    }

    testing::SeededRandom random_;
    const Profile* profile_ = nullptr;
    uint32_t phaseLeft_ = 0;
};

TEST(FlightProperty, EveryFrameOfLongRandomFlightsLeavesExactlyItsOwnImage) {
    constexpr uint64_t seeds[] = {1, 2, 3, 4, 5, 6, 7, 8};
    constexpr uint32_t framesPerFlight = 25000;
    Coverage total;
    for (uint64_t seed : seeds) {
        auto host = std::make_unique<RandomFlightHost>(seed, framesPerFlight);
        fly(*host, host->randomStartKey());
        EXPECT_EQ(host->failure(), "") << "seed " << seed;
        EXPECT_EQ(host->coverage().frames, framesPerFlight) << "seed " << seed;
        total.add(host->coverage());
    }
    // The flights must keep reaching the states that matter, or the test
    // would pass on easy flights alone.
    const uint64_t enough = total.frames / 200;
    EXPECT_GE(total.frames, 100000u);
    EXPECT_GT(total.craftAtLimit, enough);
    EXPECT_GT(total.follow, enough);
    EXPECT_GT(total.viewerBeyond, 0u);
    EXPECT_GT(total.somePointsHidden, enough);
    EXPECT_GT(total.nothingDrawn, enough);
    EXPECT_GT(total.farLines, enough);
    EXPECT_GT(total.craftBehind, enough);
    EXPECT_GT(total.tailFirst, enough);
    EXPECT_GT(total.fast, enough);
    EXPECT_GT(total.turningBothWays, enough);
    std::cout << "frames " << total.frames << ", craft at a limit " << total.craftAtLimit
              << ", follow " << total.follow << ", viewer beyond the limits " << total.viewerBeyond
              << ", some points hidden " << total.somePointsHidden << ", nothing drawn "
              << total.nothingDrawn << ", far-off lines " << total.farLines << ", craft behind "
              << total.craftBehind << ", tail first " << total.tailFirst << ", fast " << total.fast
              << ", turning both ways " << total.turningBothWays << "\n";
}

// ---------------------------------------------------------------------------
// The checks have teeth: a machine broken on purpose is caught in the frame.

enum class Fault { none, eraseMissesALine, eraseForgotten, strayPixelOnShownPage };

// The craft speeds up and turns, so every frame's image differs from the
// image two frames earlier.
class BrokenMachineHost : public CheckingHost {
  public:
    BrokenMachineHost(Fault fault, uint32_t frame) : CheckingHost(60), fault_(fault), at_(frame) {}

  protected:
    void typeKeys(uint32_t frame) override {
        if (frame == 2) {
            for (const KeyString& k : {key('F'), key('F'), scanKey(72), scanKey(77), key('F')})
                queueKey(k);
        }
    }

    void meddle(uint32_t frame) override {
        if (frame != at_) return;
        const int page = screen.activePage;
        switch (fault_) {
            case Fault::none:
                break;
            case Fault::eraseMissesALine:
                ++eraseLists.page[page].eraseX1[0];
                break;
            case Fault::eraseForgotten:
                eraseLists.eraseCount[page] = 0;
                break;
            case Fault::strayPixelOnShownPage:
                screen.pages[screen.visiblePage][300][20] = 14;
                break;
        }
    }

  private:
    Fault fault_;
    uint32_t at_;
};

TEST(FlightProperty, ChecksCatchAnEraseThatMissesAndAPageChangedWhileShown) {
    struct Case {
        Fault fault;
        const char* what;
    };
    const Case cases[] = {
        {Fault::eraseMissesALine, "differs from the page drawn afresh"},
        {Fault::eraseForgotten, "differs from the page drawn afresh"},
        {Fault::strayPixelOnShownPage, "the page on display"},
    };
    auto clean = std::make_unique<BrokenMachineHost>(Fault::none, 0);
    fly(*clean, key('x'));
    EXPECT_EQ(clean->failure(), "");
    for (const Case& c : cases) {
        auto host = std::make_unique<BrokenMachineHost>(c.fault, 30);
        fly(*host, key('x'));
        EXPECT_EQ(host->failedFrame(), 30u) << host->failure();
        EXPECT_NE(host->failure().find(c.what), std::string::npos) << host->failure();
    }
}

}  // namespace
}  // namespace skyloom
