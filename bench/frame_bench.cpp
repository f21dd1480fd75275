// The work of one frame of the flight, without the retrace wait: the real
// frame loop on a host that never waits, and the frame's stages called one
// by one, once with the erase lists and once with the page cleared by memset
// in their place. All three fly the same flight from a seeded key stream.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "base/scan_codes.h"
#include "controls/key_commands.h"
#include "display/host.h"
#include "display/machine.h"
#include "display/services.h"
#include "lines/erase_lists.h"
#include "motion/craft.h"
#include "motion/projection.h"
#include "motion/viewer.h"
#include "platform/session/run_system.h"
#include "shell/program.h"
#include "shell/rate_meter.h"

namespace skyloom {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t flightFrames = 50000;
constexpr uint32_t flightSeed = 20240;
// Frames 1 and 2 switch the mode and have nothing to erase.
constexpr uint32_t firstTimedFrame = 3;

// Three flights. Following, auto-centre is on from the start and the viewer
// stays close behind the craft, which fills much of the screen. Free, the
// viewer stays put and the craft flies off into the distance and turns there.
// Demonstration, the README's flight over and over: speed up and pitch, follow
// the craft for 280 frames, turn, level and stop, every 700 frames.
enum class Flight { free, following, demonstration };

// A pilot at the keyboard: now and then a turn, a change of speed or a stop,
// never Q or Esc.
class FlightKeys {
  public:
    FlightKeys(uint32_t seed, Flight flight) : random_(seed), flight_(flight) {}

    void typeFor(uint32_t frame) {
        if (flight_ == Flight::demonstration) {
            typeDemonstration((frame - 1) % 700 + 1);
            return;
        }
        if (frame == 1) {
            if (flight_ == Flight::following) queueKey(characterKey('A'));
            return;
        }
        if (random_() % 8 != 0) return;
        queueKey(pick());
    }

  private:
    // "@3 f f f <up> <up> @120 a @400 a <left> @600 v", one lap.
    static void typeDemonstration(uint32_t lapFrame) {
        switch (lapFrame) {
            case 3:
                for (int i = 0; i < 3; ++i)
                    queueKey(characterKey('F'));
                queueKey(scanKey(scan::up));
                queueKey(scanKey(scan::up));
                break;
            case 120:
                queueKey(characterKey('A'));
                break;
            case 400:
                queueKey(characterKey('A'));
                queueKey(scanKey(scan::left));
                break;
            case 600:
                queueKey(characterKey('V'));
                break;
            default:
                break;
        }
    }

    KeyString pick() {
        const auto choice = static_cast<uint32_t>(random_() % 18);
        if (choice < 12) {
            static constexpr uint8_t arrows[] = {scan::up, scan::down, scan::left, scan::right};
            return scanKey(arrows[choice % 4]);
        }
        static constexpr char others[] = {'F', 'F', 'B', 'C', 'S', 'V'};
        return characterKey(static_cast<uint8_t>(others[choice - 12]));
    }

    std::mt19937 random_;
    Flight flight_;
};

// Never waits: no retrace, a clock that runs at 70 frames a second, keys
// from the pilot. With a frame limit it stamps the start of every frame and
// ends the run when the limit is reached.
class BenchHost final : public Host {
  public:
    BenchHost(uint32_t seed, Flight flight, uint32_t frameLimit)
        : keys_(seed, flight), frameLimit_(frameLimit) {
        if (frameLimit_ != 0) frameStarts_.resize(frameLimit_ + 1);
    }

    void poweredOn() override { queueKey(characterKey(' ')); }
    void frameBegins() override {
        if (frameLimit_ != 0) {
            frameStarts_[frame_] = Clock::now();
            if (frame_ == frameLimit_) throw ProgramEnded{0};
        }
        ++frame_;
        keys_.typeFor(frame_);
    }
    void awaitRetrace() override {}
    void awaitKey() override { throw ProgramEnded{2, false}; }
    uint32_t tickCount() override { return frame_ * 13 / 50; }  // 18.2 ticks over 70 frames
    [[noreturn]] void endProgram(int status) override { throw ProgramEnded{status}; }
    [[noreturn]] void failProgram(std::string_view) override { throw ProgramEnded{1, false}; }

    // Frame k runs from frameStarts[k - 1] to frameStarts[k].
    const std::vector<Clock::time_point>& frameStarts() const { return frameStarts_; }

  private:
    FlightKeys keys_;
    uint32_t frameLimit_;
    uint32_t frame_ = 0;
    std::vector<Clock::time_point> frameStarts_;
};

double medianMicroseconds(std::vector<double>& nanoseconds) {
    std::nth_element(nanoseconds.begin(), nanoseconds.begin() + nanoseconds.size() / 2,
                     nanoseconds.end());
    return nanoseconds[nanoseconds.size() / 2] / 1000.0;
}

double nanosecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::nano>(to - from).count();
}

void BM_FrameLoop(benchmark::State& state) {
    const auto flight = static_cast<Flight>(state.range(0));
    std::vector<double> frames;
    for (auto _ : state) {
        auto host = std::make_unique<BenchHost>(flightSeed, flight, flightFrames);
        runSystem(*host);
        const auto& starts = host->frameStarts();
        for (uint32_t k = firstTimedFrame; k <= flightFrames; ++k) {
            frames.push_back(nanosecondsBetween(starts[k - 1], starts[k]));
        }
    }
    state.counters["frame_median_us"] = medianMicroseconds(frames);
}

// The start-up of the program up to the first frame, on this host.
void startFlight(BenchHost& host) {
    resetMachine();
    resetProgramState();
    attachHost(host);
    host.poweredOn();
    runStartUp();
}

enum class PageCleanup { eraseLists, memsetClear };

// The frame's stages in the frame loop's order, without the retrace wait.
void runStages(PageCleanup cleanup) {
    flipPages();
    stepCraft();
    stepViewer();
    if (cleanup == PageCleanup::eraseLists) {
        eraseOldLines();
    } else {
        std::memset(screen.pages[screen.activePage], 0, sizeof(Page));
    }
    locateText(1, 1);
    printLine(rateMeter.rateText.view());
    projectPoints();
    drawModelLines();
    keyText = upperCased(readKeyNow());
    if (keyText.length != 0) static_cast<void>(applyKey(keyText));
    sampleRate();
}

void BM_FrameStages(benchmark::State& state) {
    const auto flight = static_cast<Flight>(state.range(0));
    const auto cleanup = static_cast<PageCleanup>(state.range(1));
    std::vector<double> frames;
    double linesDrawn = 0;
    for (auto _ : state) {
        auto host = std::make_unique<BenchHost>(flightSeed, flight, 0);
        startFlight(*host);
        for (uint32_t k = 1; k <= flightFrames; ++k) {
            const Clock::time_point start = Clock::now();
            runStages(cleanup);
            const Clock::time_point end = Clock::now();
            if (k < firstTimedFrame) continue;
            frames.push_back(nanosecondsBetween(start, end));
            linesDrawn += eraseLists.eraseCount[screen.activePage];
        }
    }
    state.counters["lines_drawn"] = linesDrawn / static_cast<double>(frames.size());
    state.counters["frame_median_us"] = medianMicroseconds(frames);
}

BENCHMARK(BM_FrameLoop)
    ->ArgName("flight")
    ->Arg(static_cast<int>(Flight::free))
    ->Arg(static_cast<int>(Flight::following))
    ->Arg(static_cast<int>(Flight::demonstration))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameStages)
    ->ArgNames({"flight", "memset"})
    ->ArgsProduct({{static_cast<int>(Flight::free), static_cast<int>(Flight::following),
                    static_cast<int>(Flight::demonstration)},
                   {static_cast<int>(PageCleanup::eraseLists),
                    static_cast<int>(PageCleanup::memsetClear)}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace skyloom
