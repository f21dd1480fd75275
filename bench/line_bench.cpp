// Lines on a 640 x 350 page of colour indices: Skyloom's rasteriser against
// SDL2's software renderer (SDL_RenderDrawLine on an 8-bit surface) and a
// plain Bresenham that steps the whole unclipped line, on the same lines in
// the same run.
#ifdef SKYLOOM_BENCH_SDL_PEER
#include <SDL.h>
#endif
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "display/line_raster.h"
#include "display/machine.h"
#include "tests/whole_line_stepper.h"

namespace skyloom {
namespace {

struct Line {
    int32_t x1, y1, x2, y2;
};

constexpr int lineSetSize = 4096;
constexpr uint8_t lineColour = 14;

Page page;

int32_t between(std::mt19937& random, int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random);
}

int32_t clampToWord(int32_t v) {
    return v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
}

// Both end points on the page, uniformly.
std::vector<Line> onPageLines() {
    std::mt19937 random(1);
    std::vector<Line> lines;
    for (int i = 0; i < lineSetSize; ++i) {
        lines.push_back({between(random, 0, pageWidth - 1), between(random, 0, pageHeight - 1),
                         between(random, 0, pageWidth - 1), between(random, 0, pageHeight - 1)});
    }
    return lines;
}

// Both end points thousands of pixels off the page, the line through a
// random point of the page.
std::vector<Line> farOffCrossingLines() {
    std::mt19937 random(2);
    std::vector<Line> lines;
    while (static_cast<int>(lines.size()) < lineSetSize) {
        const int32_t px = between(random, 0, pageWidth - 1);
        const int32_t py = between(random, 0, pageHeight - 1);
        const int32_t ax = between(random, -32000, 32000);
        const int32_t ay = between(random, -32000, 32000);
        if (std::abs(ax - px) < 2000 && std::abs(ay - py) < 2000) continue;
        lines.push_back({ax, ay, clampToWord(2 * px - ax), clampToWord(2 * py - ay)});
    }
    return lines;
}

// Both end points far off and the whole segment off the page: the work is
// the clipping alone.
std::vector<Line> farOffMissingLines() {
    std::mt19937 random(3);
    std::vector<Line> lines;
    while (static_cast<int>(lines.size()) < lineSetSize) {
        const Line l{between(random, -32768, 32767), between(random, -32768, 32767),
                     between(random, -32768, 32767), between(random, -32768, 32767)};
        // Keep those that pass by the page: within 3000 of its centre at the
        // point of the line nearest to it, yet not on it.
        const double dx = l.x2 - l.x1, dy = l.y2 - l.y1;
        const double cx = 320 - l.x1, cy = 175 - l.y1;
        const double t = (dx * dx + dy * dy) > 0 ? (cx * dx + cy * dy) / (dx * dx + dy * dy) : 0;
        if (t <= 0 || t >= 1) continue;
        const double nx = l.x1 + t * dx - 320, ny = l.y1 + t * dy - 175;
        if (nx * nx + ny * ny > 3000.0 * 3000.0 || nx * nx + ny * ny < 1000.0 * 1000.0) continue;
        lines.push_back(l);
    }
    return lines;
}

int64_t pixelsOf(const std::vector<Line>& lines) {
    int64_t pixels = 0;
    for (const Line& l : lines) {
        pixels += std::max(std::abs(l.x2 - l.x1), std::abs(l.y2 - l.y1)) + 1;
    }
    return pixels;
}

// Seconds per unit (pixel or line), the units counted once for each iteration.
benchmark::Counter perUnit(double units) {
    return benchmark::Counter(
        units, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void drawSkyloom(const std::vector<Line>& lines) {
    for (const Line& l : lines)
        rasterLine(page, l.x1, l.y1, l.x2, l.y2, lineColour);
}

// The textbook loop over every step of the unclipped line, each pixel tested
// against the page.
void plainBresenham(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    stepWholeLine(x1, y1, x2, y2, [](int32_t, int32_t x, int32_t y) {
        if (x >= 0 && x < pageWidth && y >= 0 && y < pageHeight) page[y][x] = lineColour;
    });
}

#ifdef SKYLOOM_BENCH_SDL_PEER
// SDL_RenderDrawLine through the software renderer on an 8-bit surface, as
// an SDL program would draw on a page of colour indices.
class SdlPeer {
  public:
    SdlPeer() {
        if (SDL_Init(0) != 0) fail("SDL_Init");
        surface_ =
            SDL_CreateRGBSurfaceWithFormat(0, pageWidth, pageHeight, 8, SDL_PIXELFORMAT_INDEX8);
        if (surface_ == nullptr) fail("SDL_CreateRGBSurfaceWithFormat");
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        if (renderer_ == nullptr) fail("SDL_CreateSoftwareRenderer");
        SDL_SetRenderDrawColor(renderer_, 255, 255, 85, 255);
    }
    SdlPeer(const SdlPeer&) = delete;
    SdlPeer& operator=(const SdlPeer&) = delete;
    ~SdlPeer() {
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
        SDL_Quit();
    }

    void draw(const std::vector<Line>& lines) {
        for (const Line& l : lines)
            SDL_RenderDrawLine(renderer_, l.x1, l.y1, l.x2, l.y2);
        SDL_RenderFlush(renderer_);
    }

  private:
    [[noreturn]] static void fail(const char* what) {
        std::fprintf(stderr, "skyloom_bench: %s: %s\n", what, SDL_GetError());
        std::exit(1);
    }

    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

SdlPeer& sdlPeer() {
    static SdlPeer peer;
    return peer;
}
#endif

const std::vector<Line>& lineSet(int which) {
    static const std::vector<Line> sets[] = {onPageLines(), farOffCrossingLines(),
                                             farOffMissingLines()};
    return sets[which];
}

enum Set { onPage, farOffCrossing, farOffMissing };

void setCounters(benchmark::State& state, const std::vector<Line>& lines) {
    state.counters["pixel_time"] = perUnit(static_cast<double>(pixelsOf(lines)));
    state.counters["line_time"] = perUnit(static_cast<double>(lines.size()));
}

void BM_SkyloomLines(benchmark::State& state) {
    const std::vector<Line>& lines = lineSet(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        drawSkyloom(lines);
        benchmark::ClobberMemory();
    }
    setCounters(state, lines);
}

#ifdef SKYLOOM_BENCH_SDL_PEER
void BM_SdlLines(benchmark::State& state) {
    const std::vector<Line>& lines = lineSet(static_cast<int>(state.range(0)));
    SdlPeer& peer = sdlPeer();
    for (auto _ : state) {
        peer.draw(lines);
        benchmark::ClobberMemory();
    }
    setCounters(state, lines);
}
#endif

BENCHMARK(BM_SkyloomLines)->ArgName("set")->Arg(onPage)->Arg(farOffCrossing)->Arg(farOffMissing);
#ifdef SKYLOOM_BENCH_SDL_PEER
BENCHMARK(BM_SdlLines)->ArgName("set")->Arg(onPage)->Arg(farOffCrossing)->Arg(farOffMissing);
#endif

// One row across the page: 640 pixels between end points on the page, and
// the same pixels from end points 32,000 off either side.
constexpr Line pageRow{0, 100, 639, 100};
constexpr Line farOffRow{-32000, 100, 32000, 100};

void BM_SkyloomPageRow(benchmark::State& state) {
    for (auto _ : state) {
        rasterLine(page, pageRow.x1, pageRow.y1, pageRow.x2, pageRow.y2, lineColour);
        benchmark::ClobberMemory();
    }
    state.counters["line_time"] = perUnit(1);
}

void BM_SkyloomFarOffRow(benchmark::State& state) {
    for (auto _ : state) {
        rasterLine(page, farOffRow.x1, farOffRow.y1, farOffRow.x2, farOffRow.y2, lineColour);
        benchmark::ClobberMemory();
    }
    state.counters["line_time"] = perUnit(1);
}

void BM_PlainBresenhamFarOffRow(benchmark::State& state) {
    for (auto _ : state) {
        plainBresenham(farOffRow.x1, farOffRow.y1, farOffRow.x2, farOffRow.y2);
        benchmark::ClobberMemory();
    }
    state.counters["line_time"] = perUnit(1);
}

BENCHMARK(BM_SkyloomPageRow);
BENCHMARK(BM_SkyloomFarOffRow);
BENCHMARK(BM_PlainBresenhamFarOffRow);

}  // namespace
}  // namespace skyloom
