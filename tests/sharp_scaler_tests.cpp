// The sharp scaler, measured from what it draws: every emulated pixel covers
// the same area at any size, edges blend over one output pixel at most, no
// one-pixel line vanishes below 1x, a changed area redrawn equals the whole
// picture redrawn, and nearest scaling gives pure colours.
#include "platform/picture/sharp_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace skyloom {
namespace {

struct Size {
    const char* name;
    int sourceWidth, sourceHeight;
    int outputWidth, outputHeight;  // the picture's 4:3 rectangle
};

// 1x, 1.37x and 2.13x of a 640 x 480 window, 1366 x 768 full screen (its
// letterbox), 2x, 4K full screen, 0.6x, and the text screen at 1.6x.
const Size sizes[] = {
    {"1x", 640, 350, 640, 480},
    {"1.37x", 640, 350, 877, 658},
    {"1.6x", 640, 350, 1024, 768},
    {"2.13x", 640, 350, 1363, 1022},
    {"1366x768", 640, 350, letterbox(1366, 768).width, letterbox(1366, 768).height},
    {"2x", 640, 350, 1280, 960},
    {"3840x2160", 640, 350, 2880, 2160},
    {"0.6x", 640, 350, 384, 288},
    {"text 1.6x", 640, 400, 1024, 768},
};

struct Output {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

Output render(const Size& size, const std::vector<uint8_t>& source, const uint32_t (&palette)[16],
              Scaling scaling = Scaling::sharp) {
    SharpScaler scaler;
    scaler.configure(size.sourceWidth, size.sourceHeight, size.outputWidth, size.outputHeight,
                     scaling);
    Output out;
    out.width = size.outputWidth;
    out.height = size.outputHeight;
    out.pixels.assign(static_cast<size_t>(out.width * out.height), 0xDEADBEEF);
    const Picture picture{source.data(), size.sourceWidth, size.sourceHeight, size.sourceWidth};
    scaler.scale(picture, palette, out.pixels.data(), static_cast<std::ptrdiff_t>(out.width) * 4);
    return out;
}

// The source pixels an output position's footprint can touch along one axis:
// [first, last].
void footprint(int i, int source, int output, int& first, int& last) {
    first = static_cast<int>(static_cast<int64_t>(i) * source / output);
    last = static_cast<int>((static_cast<int64_t>(i + 1) * source - 1) / output);
}

// Each source pixel's covered area, in output pixels, measured from renders.
// Source pixels fall into classes by (x mod kx, y mod ky), spaced so that no
// output pixel touches two of one class; each render lights four classes,
// each in a byte of its own, so that every byte of an output pixel belongs to
// one known source pixel. Also checks that, when scaling up, a source pixel's
// output is full colour everywhere but on its rectangle's border.
std::vector<double> measureCoverage(const Size& size, bool upscaling) {
    const int kx = (size.sourceWidth + size.outputWidth - 1) / size.outputWidth + 1;
    const int ky = (size.sourceHeight + size.outputHeight - 1) / size.outputHeight + 1;
    const int classes = kx * ky;
    std::vector<double> area(static_cast<size_t>(size.sourceWidth * size.sourceHeight), 0.0);
    std::vector<uint8_t> source(area.size());
    for (int group = 0; group * 4 < classes; ++group) {
        for (int y = 0; y < size.sourceHeight; ++y) {
            for (int x = 0; x < size.sourceWidth; ++x) {
                const int lane = (y % ky) * kx + x % kx - group * 4;
                source[static_cast<size_t>(y * size.sourceWidth + x)] =
                    static_cast<uint8_t>(lane >= 0 && lane < 4 ? lane : 4);
            }
        }
        uint32_t palette[16] = {0xFFu, 0xFF00u, 0xFF0000u, 0xFF000000u};
        const Output out = render(size, source, palette);
        for (int oy = 0; oy < out.height; ++oy) {
            int firstRow = 0;
            int lastRow = 0;
            footprint(oy, size.sourceHeight, size.outputHeight, firstRow, lastRow);
            for (int ox = 0; ox < out.width; ++ox) {
                int firstColumn = 0;
                int lastColumn = 0;
                footprint(ox, size.sourceWidth, size.outputWidth, firstColumn, lastColumn);
                for (int lane = 0; lane < 4; ++lane) {
                    const uint32_t value = (out.at(ox, oy) >> (8 * lane)) & 0xFF;
                    if (value == 0) continue;
                    const int cls = group * 4 + lane;
                    int sx = firstColumn;
                    while (sx <= lastColumn && sx % kx != cls % kx)
                        ++sx;
                    int sy = firstRow;
                    while (sy <= lastRow && sy % ky != cls / kx)
                        ++sy;
                    if (sx > lastColumn || sy > lastRow) {
                        ADD_FAILURE() << size.name << ": output (" << ox << ", " << oy
                                      << ") has colour from outside its footprint";
                        return area;
                    }
                    area[static_cast<size_t>(sy * size.sourceWidth + sx)] += value / 255.0;
                    if (!upscaling) continue;
                    // Full colour unless the neighbour output pixel on some
                    // side already lies outside this source pixel.
                    const bool inside =
                        ox > 0 && oy > 0 && ox + 1 < out.width && oy + 1 < out.height;
                    if (!inside) continue;
                    int a = 0;
                    int b = 0;
                    int c = 0;
                    int d = 0;
                    footprint(ox - 1, size.sourceWidth, size.outputWidth, a, b);
                    footprint(ox + 1, size.sourceWidth, size.outputWidth, c, d);
                    const bool columnInterior = b == sx && c == sx;
                    footprint(oy - 1, size.sourceHeight, size.outputHeight, a, b);
                    footprint(oy + 1, size.sourceHeight, size.outputHeight, c, d);
                    const bool rowInterior = b == sy && c == sy;
                    if (columnInterior && rowInterior && value != 255) {
                        ADD_FAILURE()
                            << size.name << ": output (" << ox << ", " << oy
                            << ") is blended inside source pixel (" << sx << ", " << sy << ")";
                        return area;
                    }
                }
            }
        }
    }
    return area;
}

TEST(SharpScalerTest, EveryEmulatedPixelCoversTheSameAreaAtEverySize) {
    for (const Size& size : sizes) {
        const bool upscaling =
            size.outputWidth >= size.sourceWidth && size.outputHeight >= size.sourceHeight;
        const std::vector<double> area = measureCoverage(size, upscaling);
        const double expected = static_cast<double>(size.outputWidth) * size.outputHeight /
                                (static_cast<double>(size.sourceWidth) * size.sourceHeight);
        const auto [smallest, largest] = std::minmax_element(area.begin(), area.end());
        EXPECT_NEAR(*smallest / expected, 1.0, 0.05) << size.name;
        EXPECT_NEAR(*largest / expected, 1.0, 0.05) << size.name;
    }
}

TEST(SharpScalerTest, AWholeAreaOfOneColourKeepsItExactly) {
    const uint32_t palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                  0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                  0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (const Size& size : sizes) {
        for (uint8_t colour : {uint8_t{7}, uint8_t{14}, uint8_t{15}}) {
            const std::vector<uint8_t> source(
                static_cast<size_t>(size.sourceWidth * size.sourceHeight), colour);
            const Output out = render(size, source, palette);
            const bool exact = std::all_of(out.pixels.begin(), out.pixels.end(),
                                           [&](uint32_t p) { return p == palette[colour]; });
            EXPECT_TRUE(exact) << size.name << ", colour " << int(colour);
        }
    }
}

// The brightest output of each of four lone lines of one source pixel, rows
// or columns first to first + 3, each drawn in a byte of its own: 0 to 255.
void lineBrightness(const Size& size, bool rows, int first, Scaling scaling, int (&peak)[4]) {
    std::vector<uint8_t> source(static_cast<size_t>(size.sourceWidth * size.sourceHeight), 4);
    for (int y = 0; y < size.sourceHeight; ++y) {
        for (int x = 0; x < size.sourceWidth; ++x) {
            const int lane = (rows ? y : x) - first;
            if (lane >= 0 && lane < 4) {
                source[static_cast<size_t>(y * size.sourceWidth + x)] = static_cast<uint8_t>(lane);
            }
        }
    }
    const uint32_t palette[16] = {0xFFu, 0xFF00u, 0xFF0000u, 0xFF000000u};
    const Output out = render(size, source, palette, scaling);
    for (int lane = 0; lane < 4; ++lane) {
        peak[lane] = 0;
        for (uint32_t pixel : out.pixels)
            peak[lane] = std::max(peak[lane], static_cast<int>((pixel >> (8 * lane)) & 0xFF));
    }
}

TEST(SharpScalerTest, NoOnePixelLineVanishesBelow1x) {
    const Size small = {"0.6x", 640, 350, 384, 288};
    int faintest = 255;
    int vanishedNearest = 0;
    for (bool rows : {true, false}) {
        const int count = rows ? small.sourceHeight : small.sourceWidth;
        for (int first = 0; first < count; first += 4) {
            int sharp[4];
            int nearest[4];
            lineBrightness(small, rows, first, Scaling::sharp, sharp);
            lineBrightness(small, rows, first, Scaling::nearest, nearest);
            for (int lane = 0; lane < 4 && first + lane < count; ++lane) {
                faintest = std::min(faintest, sharp[lane]);
                if (nearest[lane] == 0) ++vanishedNearest;
            }
        }
    }
    // A row covers 288 / 350 of an output row and a column 0.6 of a column:
    // split over two, at least 30% lands in one of them.
    EXPECT_GE(faintest, 255 * 30 / 100);
    // Nearest scaling loses lines at this size, so the measurement can fail.
    EXPECT_GT(vanishedNearest, 100);
}

// A whole number from 0 to n - 1.
int below(std::mt19937& random, int n) {
    return static_cast<int>(random() % static_cast<uint32_t>(n));
}

// A palette of random 32-bit colours, every byte of them in use.
void randomPalette(uint32_t (&palette)[16], std::mt19937& random) {
    for (uint32_t& colour : palette)
        colour = static_cast<uint32_t>(random());
}

// A rectangle anywhere in a width x height picture, at most maxHeight tall.
PixelRect randomArea(std::mt19937& random, int width, int height, int maxHeight) {
    PixelRect area;
    area.x = below(random, width);
    area.y = below(random, height);
    area.width = 1 + below(random, width - area.x);
    area.height = 1 + below(random, std::min(maxHeight, height - area.y));
    return area;
}

std::vector<uint8_t> randomPicture(int width, int height, std::mt19937& random) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height));
    for (uint8_t& p : pixels)
        p = static_cast<uint8_t>(random() & 15);
    return pixels;
}

TEST(SharpScalerTest, NearestGivesTheSourcePixelUnderEachOutputCentre) {
    std::mt19937 random(7);
    const uint32_t palette[16] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                  0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
    for (const Size& size : sizes) {
        const std::vector<uint8_t> source =
            randomPicture(size.sourceWidth, size.sourceHeight, random);
        const Output out = render(size, source, palette, Scaling::nearest);
        int wrong = 0;
        for (int y = 0; y < out.height; ++y) {
            const int sy = static_cast<int>((2 * y + 1) * int64_t{size.sourceHeight} /
                                            (2 * int64_t{size.outputHeight}));
            for (int x = 0; x < out.width; ++x) {
                const int sx = static_cast<int>((2 * x + 1) * int64_t{size.sourceWidth} /
                                                (2 * int64_t{size.outputWidth}));
                const uint8_t index = source[static_cast<size_t>(sy * size.sourceWidth + sx)];
                if (out.at(x, y) != palette[index]) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << size.name;
    }
}

// The window redraws only what changed: after any change, scaling the
// changed rectangles over the old output gives the new picture's output.
TEST(SharpScalerTest, RedrawingAChangedAreaEqualsRedrawingTheWhole) {
    std::mt19937 random(11);
    uint32_t palette[16];
    randomPalette(palette, random);
    for (const Size& size : sizes) {
        for (Scaling scaling : {Scaling::sharp, Scaling::nearest}) {
            const int sw = size.sourceWidth;
            const int sh = size.sourceHeight;
            std::vector<uint8_t> source = randomPicture(sw, sh, random);
            SharpScaler scaler;
            scaler.configure(sw, sh, size.outputWidth, size.outputHeight, scaling);
            const std::ptrdiff_t pitch = (size.outputWidth + 3) * 4;
            std::vector<uint32_t> kept(static_cast<size_t>(pitch / 4 * size.outputHeight), 0);
            const Picture picture{source.data(), sw, sh, sw};
            scaler.scale(picture, palette, kept.data(), pitch);
            for (int change = 0; change < 6; ++change) {
                const PixelRect area = randomArea(random, sw, sh, 40);
                for (int y = area.y; y < area.y + area.height; ++y) {
                    for (int x = area.x; x < area.x + area.width; ++x)
                        source[static_cast<size_t>(y * sw + x)] =
                            static_cast<uint8_t>(random() & 15);
                }
                scaler.scaleArea(picture, palette, area, kept.data(), pitch);
                std::vector<uint32_t> whole(kept.size(), 0);
                scaler.scale(picture, palette, whole.data(), pitch);
                ASSERT_TRUE(kept == whole)
                    << size.name << (scaling == Scaling::sharp ? " sharp" : " nearest")
                    << ", change " << change;
            }
        }
    }
}

// What the window paints again under its own note: the source pixels an
// output rectangle takes from show at least that rectangle.
TEST(SharpScalerTest, TheSourceUnderAnOutputRectangleShowsAllOfIt) {
    std::mt19937 random(13);
    for (const Size& size : sizes) {
        for (Scaling scaling : {Scaling::sharp, Scaling::nearest}) {
            SharpScaler scaler;
            scaler.configure(size.sourceWidth, size.sourceHeight, size.outputWidth,
                             size.outputHeight, scaling);
            for (int i = 0; i < 50; ++i) {
                PixelRect output;
                output.x = below(random, size.outputWidth);
                output.y = below(random, size.outputHeight);
                output.width = 1 + below(random, size.outputWidth - output.x);
                output.height = 1 + below(random, size.outputHeight - output.y);
                const PixelRect shown = scaler.showing(scaler.takenBy(output));
                EXPECT_TRUE(shown.x <= output.x && shown.y <= output.y &&
                            shown.x + shown.width >= output.x + output.width &&
                            shown.y + shown.height >= output.y + output.height)
                    << size.name << ": " << output.x << "," << output.y << " " << output.width
                    << "x" << output.height;
            }
        }
    }
}

// A wireframe's picture is mostly black, which the scaler paints in blocks.
// Its twin, with black written as colour 16 (the same colour: only the low
// four bits count) in every other row, gives every pixel the slow way: the
// two must scale to the same output, at every size, wherever they are cut.
TEST(SharpScalerTest, AWireframeOnBlackScalesAsItsTwinWithNoBlackBlocks) {
    std::mt19937 random(17);
    uint32_t palette[16];
    randomPalette(palette, random);
    for (const Size& size : sizes) {
        for (Scaling scaling : {Scaling::sharp, Scaling::nearest}) {
            const int sw = size.sourceWidth;
            const int sh = size.sourceHeight;
            std::vector<uint8_t> sparse(static_cast<size_t>(sw * sh), 0);
            for (int line = 0; line < 40; ++line) {
                const int x = below(random, sw);
                const int y = below(random, sh);
                const int dx = below(random, 5) - 2;
                const int dy = below(random, 5) - 2;
                const auto colour = static_cast<uint8_t>(1 + below(random, 15));
                for (int t = 0; t < 60; ++t) {
                    const int px = x + t * dx;
                    const int py = y + t * dy;
                    if (px >= 0 && px < sw && py >= 0 && py < sh)
                        sparse[static_cast<size_t>(py * sw + px)] = colour;
                }
            }
            std::vector<uint8_t> twin = sparse;
            for (int y = 1; y < sh; y += 2) {
                for (int x = 0; x < sw; ++x) {
                    uint8_t& pixel = twin[static_cast<size_t>(y * sw + x)];
                    if (pixel == 0) pixel = 16;
                }
            }
            SharpScaler scaler;
            scaler.configure(sw, sh, size.outputWidth, size.outputHeight, scaling);
            const std::ptrdiff_t pitch = static_cast<std::ptrdiff_t>(size.outputWidth) * 4;
            std::vector<uint32_t> fromSparse(
                static_cast<size_t>(size.outputWidth * size.outputHeight));
            std::vector<uint32_t> fromTwin(fromSparse.size());
            const Picture sparsePicture{sparse.data(), sw, sh, sw};
            const Picture twinPicture{twin.data(), sw, sh, sw};
            scaler.scale(sparsePicture, palette, fromSparse.data(), pitch);
            scaler.scale(twinPicture, palette, fromTwin.data(), pitch);
            for (int i = 0; i < 20; ++i) {
                scaler.scaleArea(sparsePicture, palette, randomArea(random, sw, sh, sh),
                                 fromSparse.data(), pitch);
            }
            ASSERT_TRUE(fromSparse == fromTwin)
                << size.name << (scaling == Scaling::sharp ? " sharp" : " nearest");
        }
    }
}

}  // namespace
}  // namespace skyloom
