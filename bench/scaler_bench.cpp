// The sharp scaler on a 640 x 350 page against SDL2's own software scalers,
// SDL_SoftStretchLinear (bilinear) and SDL_SoftStretch (nearest), each given
// the page already in 32-bit colours, at the window's and the video's sizes.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "display/machine.h"
#include "platform/picture/sharp_scaler.h"

namespace skyloom {
namespace {

// Times the conversion of a page of colour indices into 32-bit output at four sizes, for
// SharpScaler and for SDL's software stretch. Each benchmark takes its size by index, builds the
// same seeded page, sets up its output buffers before the timed loop and then repeats only the
// scaling work. Full-picture, row-band and small-area runs all report time per output pixel, so
// their figures can be compared although they cover very different amounts of the picture.
struct OutputSize {
    int width, height;
};
// 1x and 2x of a 640 x 480 window (the video's 1280 x 960), 1366 x 768 full
// screen and 3840 x 2160 full screen, each its 4:3 rectangle.
constexpr OutputSize outputSizes[] = {{640, 480}, {1280, 960}, {1024, 768}, {2880, 2160}};

// A page with lines and text-like detail: every row differs.
std::vector<uint8_t> testPage() {
    // One byte a pixel, with no padding between rows.
    std::vector<uint8_t> page(static_cast<size_t>(pageWidth * pageHeight), 0);
    // The fixed seed gives every benchmark the same page, so differences in time come from the
    // scaler and not from the content.
    std::mt19937 random(5);
    // About one pixel in eight gets index 14 and the rest stay 0.
    for (uint8_t& pixel : page)
        pixel = (random() % 8 == 0) ? 14 : 0;
    return page;
}

// The pixel count is per iteration; the library multiplies it by the iterations, divides by the
// time and inverts the result. At 640 x 480 that is 307,200 pixels, so an iteration of 3.072 ms
// reads as 10 ns a pixel.
void setCounters(benchmark::State& state, const OutputSize& size) {
    const double pixels = static_cast<double>(size.width) * size.height;
    state.counters["pixel_time"] = benchmark::Counter(
        pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void scaleWith(benchmark::State& state, Scaling scaling) {
    const OutputSize size = outputSizes[state.range(0)];
    const std::vector<uint8_t> page = testPage();
    std::vector<uint32_t> out(static_cast<size_t>(size.width * size.height));
    SharpScaler scaler;
    // Configured once ahead of the loop, so the set-up cost stays out of the measured time.
    scaler.configure(pageWidth, pageHeight, size.width, size.height, scaling);
    const Picture picture{page.data(), pageWidth, pageHeight, pageWidth};
    for (auto _ : state) {
        // The last argument is the output's row length in bytes: four a pixel, 2560 for a width of
        // 640.
        scaler.scale(picture, egaPalette, out.data(), size.width * 4);
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state, size);
}

void BM_SharpScale(benchmark::State& state) {
    scaleWith(state, Scaling::sharp);
}
void BM_NearestScale(benchmark::State& state) {
    scaleWith(state, Scaling::nearest);
}

// A band of 16 changed rows, as the window redraws while the craft flies.
void BM_SharpScaleBand(benchmark::State& state) {
    const OutputSize size = outputSizes[state.range(0)];
    const std::vector<uint8_t> page = testPage();
    std::vector<uint32_t> out(static_cast<size_t>(size.width * size.height));
    SharpScaler scaler;
    scaler.configure(pageWidth, pageHeight, size.width, size.height);
    const Picture picture{page.data(), pageWidth, pageHeight, pageWidth};
    for (auto _ : state) {
        // The row range is half open: 160 up to but not including 176, which matches the 16 rows
        // counted below.
        scaler.scaleRows(picture, egaPalette, 160, 176, out.data(), size.width * 4);
        benchmark::DoNotOptimize(out.data());
    }
    // Only the output pixels that show the band are counted. Dividing by the whole output would
    // make the time per pixel look far too small.
    const PixelRect band = scaler.showing({0, 160, pageWidth, 16});
    setCounters(state, {band.width, band.height});
}

// Many small rectangles, as a wireframe's lines change: 24 x 8 pixels each,
// spread over the page.
void BM_SharpScaleSmallAreas(benchmark::State& state) {
    const OutputSize size = outputSizes[state.range(0)];
    const std::vector<uint8_t> page = testPage();
    std::vector<uint32_t> out(static_cast<size_t>(size.width * size.height));
    SharpScaler scaler;
    scaler.configure(pageWidth, pageHeight, size.width, size.height);
    const Picture picture{page.data(), pageWidth, pageHeight, pageWidth};
    std::vector<PixelRect> areas;
    // Each row of areas starts 8 pixels further right than the one above, so the areas meet
    // different columns. The starts run from 0 at y = 0 to 80 at y = 320; the first eight rows
    // hold 8 areas and the last three hold 7, 85 in all.
    for (int y = 0; y + 8 <= pageHeight; y += 32) {
        for (int x = (y / 32) * 8; x + 24 <= pageWidth; x += 80)
            areas.push_back({x, y, 24, 8});
    }
    // Summed from what each area covers in the output, outside the timed loop.
    long pixels = 0;
    for (const PixelRect& area : areas) {
        const PixelRect shown = scaler.showing(area);
        pixels += static_cast<long>(shown.width) * shown.height;
    }
    for (auto _ : state) {
        for (const PixelRect& area : areas)
            scaler.scaleArea(picture, egaPalette, area, out.data(), size.width * 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["pixel_time"] = benchmark::Counter(
        static_cast<double>(pixels),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["areas"] = static_cast<double>(areas.size());
}

void sdlStretch(benchmark::State& state, bool linear) {
    const OutputSize size = outputSizes[state.range(0)];
    const std::vector<uint8_t> page = testPage();
    // Both surfaces share one 32-bit format, which SDL's soft stretch functions need.
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormat(0, pageWidth, pageHeight, 32, SDL_PIXELFORMAT_XRGB8888);
    SDL_Surface* target =
        SDL_CreateRGBSurfaceWithFormat(0, size.width, size.height, 32, SDL_PIXELFORMAT_XRGB8888);
    if (source == nullptr || target == nullptr) {
        state.SkipWithError("no SDL surface");
        return;
    }
    // The palette lookup is repeated in every iteration, so the reported time covers it together
    // with the stretch.
    for (auto _ : state) {
        // The colour indices become colours first, as the window would have
        // to do for SDL.
        for (int y = 0; y < pageHeight; ++y) {
            // The pitch is in bytes and may exceed the width times four, so the row is found
            // through a byte pointer before the cast.
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(source->pixels) +
                                                    y * source->pitch);
            for (int x = 0; x < pageWidth; ++x)
                row[x] = egaPalette[page[static_cast<size_t>(y * pageWidth + x)]];
        }
        if (linear) {
            SDL_SoftStretchLinear(source, nullptr, target, nullptr);
        } else {
            SDL_SoftStretch(source, nullptr, target, nullptr);
        }
        benchmark::DoNotOptimize(target->pixels);
    }
    SDL_FreeSurface(source);
    SDL_FreeSurface(target);
    setCounters(state, size);
}

void BM_SdlStretchLinear(benchmark::State& state) {
    sdlStretch(state, true);
}
void BM_SdlStretchNearest(benchmark::State& state) {
    sdlStretch(state, false);
}

// The arguments 0 to 3 index outputSizes directly; a change in that table's length needs the same
// change in all six ranges.
BENCHMARK(BM_SharpScale)->DenseRange(0, 3)->ArgName("size");
BENCHMARK(BM_NearestScale)->DenseRange(0, 3)->ArgName("size");
BENCHMARK(BM_SharpScaleBand)->DenseRange(0, 3)->ArgName("size");
BENCHMARK(BM_SharpScaleSmallAreas)->DenseRange(0, 3)->ArgName("size");
BENCHMARK(BM_SdlStretchLinear)->DenseRange(0, 3)->ArgName("size");
BENCHMARK(BM_SdlStretchNearest)->DenseRange(0, 3)->ArgName("size");

}  // namespace
}  // namespace skyloom
