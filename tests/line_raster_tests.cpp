#include "display/line_raster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "display/machine.h"
#include "tests/seeded_random.h"
#include "tests/whole_line_stepper.h"

namespace skyloom {
namespace {

struct Line {
    int32_t x1, y1, x2, y2;
};

struct Pixel {
    int32_t x, y;
};

bool onPage(int64_t x, int64_t y) {
    return x >= 0 && x < pageWidth && y >= 0 && y < pageHeight;
}

// The pixel rule of a line, stated directly: step i of n = max(|dx|, |dy|)
// lies i along the major axis from the first point, and
// offset(i) = floor((2 * i * minor + major) / (2 * major)) along the minor one.
Pixel closedFormPixel(const Line& l, int64_t i) {
    const int64_t dx = l.x2 - l.x1;
    const int64_t dy = l.y2 - l.y1;
    const int64_t ax = std::llabs(dx);
    const int64_t ay = std::llabs(dy);
    const int64_t sx = dx < 0 ? -1 : 1;
    const int64_t sy = dy < 0 ? -1 : 1;
    if (ax == 0 && ay == 0) return {l.x1, l.y1};
    if (ax >= ay) {
        const int64_t offset = (2 * i * ay + ax) / (2 * ax);
        return {static_cast<int32_t>(l.x1 + sx * i), static_cast<int32_t>(l.y1 + sy * offset)};
    }
    const int64_t offset = (2 * i * ax + ay) / (2 * ay);
    return {static_cast<int32_t>(l.x1 + sx * offset), static_cast<int32_t>(l.y1 + sy * i)};
}

// The same rule, stepped: tests/whole_line_stepper.h.
template <class Visit>
void stepWholeLine(const Line& l, Visit visit) {
    skyloom::stepWholeLine(l.x1, l.y1, l.x2, l.y2, visit);
}

std::vector<Pixel> referencePixels(const Line& l) {
    std::vector<Pixel> pixels;
    stepWholeLine(l, [&](int32_t, int32_t x, int32_t y) {
        if (onPage(x, y)) pixels.push_back({x, y});
    });
    return pixels;
}

std::string describe(const Line& l) {
    return "(" + std::to_string(l.x1) + ", " + std::to_string(l.y1) + ") to (" +
           std::to_string(l.x2) + ", " + std::to_string(l.y2) + ")";
}

class LineRasterTest : public ::testing::Test {
  protected:
    void SetUp() override { std::memset(page, 0, sizeof page); }

    static bool pageIsBlank() { return std::memcmp(page, blankPage, sizeof page) == 0; }

    void draw(const Line& l, uint8_t colour) { rasterLine(page, l.x1, l.y1, l.x2, l.y2, colour); }

    // Draws on a blank page and compares with the whole line stepped unclipped
    // and cut to the page: every reference pixel coloured, and nothing else.
    // Leaves the page blank again.
    ::testing::AssertionResult drawsReferencePixels(const Line& l) {
        draw(l, lineColour);
        int64_t missing = 0;
        stepWholeLine(l, [&](int32_t, int32_t x, int32_t y) {
            if (!onPage(x, y)) return;
            if (page[y][x] != lineColour) ++missing;
            page[y][x] = 0;
        });
        const bool extra = !pageIsBlank();
        if (missing == 0 && !extra) return ::testing::AssertionSuccess();
        std::memset(page, 0, sizeof page);
        return ::testing::AssertionFailure() << describe(l) << ": " << missing << " pixels missing"
                                             << (extra ? ", pixels off the line coloured" : "");
    }

    static constexpr uint8_t lineColour = 14;
    static Page page;
    static const Page blankPage;
};

Page LineRasterTest::page;
const Page LineRasterTest::blankPage{};

TEST_F(LineRasterTest, BresenhamStepperFollowsTheClosedFormStepForStep) {
    testing::SeededRandom random(7);
    const auto coordinate = [&] { return random.between(-3000, 3000); };
    for (int n = 0; n < 2000; ++n) {
        const Line l{coordinate(), coordinate(), coordinate(), coordinate()};
        int64_t wrong = 0;
        stepWholeLine(l, [&](int32_t i, int32_t x, int32_t y) {
            const Pixel p = closedFormPixel(l, i);
            if (p.x != x || p.y != y) ++wrong;
        });
        ASSERT_EQ(wrong, 0) << describe(l);
    }
}

// Lines of every kind that matter for the clipping, 100,000 of them from a
// fixed seed, each compared pixel for pixel with the reference.
enum class LineKind {
    anywhere,         // both ends uniform over the 16-bit plane
    throughPage,      // both ends far off, the line through a point on or by the page
    oneEndOnPage,     // one end on the page, the other anywhere
    nearAxis,         // long, within three of horizontal or vertical, by the page
    diagonal,         // 45 degrees or one off it, crossing the page
    throughCorner,    // through a corner of the page or the pixel just outside it
    singlePoint,      // both ends equal
    shortByTheEdges,  // both ends within 20 of the page
};

struct KindCase {
    LineKind kind;
    int count;
    const char* name;
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class RandomLines {
  public:
    explicit RandomLines(uint32_t seed) : random_(seed) {}

    Line next(LineKind kind) {
        switch (kind) {
            case LineKind::anywhere:
                return {any(), any(), any(), any()};
            case LineKind::throughPage:
                return mirroredThrough(nearPage());
            case LineKind::oneEndOnPage: {
                const Pixel p = onPagePoint();
                return pick(2) ? Line{p.x, p.y, any(), any()} : Line{any(), any(), p.x, p.y};
            }
            case LineKind::nearAxis: {
                const Pixel p = nearPage();
                const int32_t along = between(1000, 32000);
                const int32_t back = between(1000, 32000);
                const int32_t drift = between(-3, 3);
                if (pick(2))
                    return ordered({clamp(p.x + along), p.y, clamp(p.x - back), p.y + drift});
                return ordered({p.x, clamp(p.y + along), p.x + drift, clamp(p.y - back)});
            }
            case LineKind::diagonal: {
                const Pixel p = nearPage();
                const int32_t sx = pick(2) ? 1 : -1;
                const int32_t sy = pick(2) ? 1 : -1;
                const int32_t t = between(0, 31000);
                const int32_t u = between(0, 31000);
                const int32_t skew = between(-1, 1);
                return {p.x - sx * t, p.y - sy * t, p.x + sx * u, p.y + sy * (u + skew)};
            }
            case LineKind::throughCorner: {
                static constexpr Pixel corners[] = {
                    {0, 0},    {639, 0},   {0, 349},   {639, 349}, {-1, -1}, {640, -1},
                    {-1, 350}, {640, 350}, {-1, 0},    {0, -1},    {640, 0}, {639, -1},
                    {-1, 349}, {0, 350},   {640, 349}, {639, 350},
                };
                const Pixel c = corners[pick(std::size(corners))];
                if (pick(4) == 0) return ordered({c.x, c.y, any(), any()});
                return mirroredThrough(c);
            }
            case LineKind::singlePoint: {
                const Pixel p = pick(4) == 0 ? Pixel{any(), any()} : nearPage(5);
                return {p.x, p.y, p.x, p.y};
            }
            case LineKind::shortByTheEdges:
                return {between(-20, 659), between(-20, 369), between(-20, 659), between(-20, 369)};
        }
        return {};
    }

  private:
    int32_t between(int32_t low, int32_t high) { return random_.between(low, high); }
    int32_t any() { return between(-32768, 32767); }
    size_t pick(size_t n) { return static_cast<size_t>(between(0, static_cast<int32_t>(n) - 1)); }
    static int32_t clamp(int32_t v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }
    Pixel onPagePoint() { return {between(0, pageWidth - 1), between(0, pageHeight - 1)}; }
    Pixel nearPage(int32_t margin = 2) {
        return {between(-margin, pageWidth - 1 + margin),
                between(-margin, pageHeight - 1 + margin)};
    }
    // A far end and its mirror image through p, so the line passes through p
    // (or next to it, where the mirror image had to be held to the word range).
    Line mirroredThrough(Pixel p) {
        const int32_t ax = between(-32000, 32000);
        const int32_t ay = between(-32000, 32000);
        return ordered({ax, ay, clamp(2 * p.x - ax), clamp(2 * p.y - ay)});
    }
    Line ordered(Line l) { return pick(2) ? l : Line{l.x2, l.y2, l.x1, l.y1}; }

    testing::SeededRandom random_;
};

class RandomLineTest : public LineRasterTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(RandomLineTest, ColoursExactlyTheUnclippedLineCutToThePage) {
    const KindCase& c = GetParam();
    RandomLines lines(static_cast<uint32_t>(c.kind) + 1000);
    int failures = 0;
    for (int n = 0; n < c.count && failures < 5; ++n) {
        const ::testing::AssertionResult same = drawsReferencePixels(lines.next(c.kind));
        if (!same) ++failures;
        EXPECT_TRUE(same);
    }
}

// 100,000 lines in all.
INSTANTIATE_TEST_SUITE_P(
    HundredThousandLines, RandomLineTest,
    ::testing::Values(KindCase{LineKind::anywhere, 20000, "Anywhere"},
                      KindCase{LineKind::throughPage, 20000, "ThroughPage"},
                      KindCase{LineKind::oneEndOnPage, 15000, "OneEndOnPage"},
                      KindCase{LineKind::nearAxis, 10000, "NearAxis"},
                      KindCase{LineKind::diagonal, 10000, "Diagonal"},
                      KindCase{LineKind::throughCorner, 5000, "ThroughCorner"},
                      KindCase{LineKind::singlePoint, 5000, "SinglePoint"},
                      KindCase{LineKind::shortByTheEdges, 15000, "ShortByTheEdges"}),
    [](const ::testing::TestParamInfo<KindCase>& param) { return std::string(param.param.name); });

// Lines whose clipping is decided by a single step at an edge or a corner,
// or whose arithmetic runs to the ends of the word range.
TEST_F(LineRasterTest, ColoursTheReferencePixelsAtTheLimits) {
    const Line cases[] = {
        {-32768, -32768, 32767, 32767},
        {32767, 32767, -32768, -32768},
        {-32768, 32767, 32767, -32768},
        {32767, -32768, -32768, 32767},
        {-32768, 0, 32767, 1},
        {0, -32768, 1, 32767},
        {-32768, 349, 32767, 350},
        {-32768, 350, 32767, 349},
        {639, -32768, 640, 32767},
        {640, -32768, 639, 32767},
        {-1, -1, 640, 350},
        {640, 350, -1, -1},
        {-1, 350, 640, -1},
        {-2, 0, 640, 321},
        {0, 0, 639, 349},
        {639, 349, 0, 0},
        {0, 349, 639, 0},
        {-1, 0, 639, 1},
        {0, 0, 0, 0},
        {639, 0, 639, 0},
        {0, 349, 0, 349},
        {-1, -1, -1, -1},
        {640, 349, 640, 349},
        {639, 350, 639, 350},
        {100, 100, 103, 101},
        {103, 101, 100, 100},
        {100, 100, 101, 103},
        {101, 103, 100, 100},
        {5, 5, 6, 6},
        {20, 10, 10, 20},
    };
    for (const Line& l : cases)
        EXPECT_TRUE(drawsReferencePixels(l));
}

TEST_F(LineRasterTest, FarOffRowColoursTheWholePageRowAndNothingElse) {
    draw({-32000, 100, 32000, 100}, lineColour);
    for (int x = 0; x < pageWidth; ++x)
        ASSERT_EQ(page[100][x], lineColour) << "x " << x;
    std::memset(page[100], 0, sizeof page[100]);
    EXPECT_TRUE(pageIsBlank());
}

TEST_F(LineRasterTest, SegmentWhollyLeftOfThePageColoursNothing) {
    draw({-32000, -32000, -10, 32000}, lineColour);
    EXPECT_TRUE(pageIsBlank());
}

TEST_F(LineRasterTest, LineLeavingThroughTheTopStartsAtItsFirstPoint) {
    const Line l{320, 175, 32000, -32000};
    draw(l, lineColour);
    EXPECT_EQ(page[175][320], lineColour);
    bool reachesTop = false;
    for (int y = 0; y < pageHeight; ++y) {
        for (int x = 0; x < pageWidth; ++x) {
            if (page[y][x] == 0) continue;
            EXPECT_TRUE(y <= 175 && x >= 320) << "(" << x << ", " << y << ")";
            if (y == 0) reachesTop = true;
        }
    }
    EXPECT_TRUE(reachesTop);
    std::memset(page, 0, sizeof page);
    EXPECT_TRUE(drawsReferencePixels(l));
}

TEST_F(LineRasterTest, EqualPointsAtTheCornerColourOnePixel) {
    draw({639, 349, 639, 349}, lineColour);
    EXPECT_EQ(page[349][639], lineColour);
    page[349][639] = 0;
    EXPECT_TRUE(pageIsBlank());
}

TEST_F(LineRasterTest, TheDirectionDecidesTheHalfSteps) {
    // Two columns per row: each half step rounds away from the first point.
    const std::vector<Pixel> forward = referencePixels({0, 0, 4, 2});
    const std::vector<Pixel> backward = referencePixels({4, 2, 0, 0});
    ASSERT_EQ(forward.size(), 5u);
    EXPECT_EQ(forward[1].y, 1);   // (1, 0.5) rounds to row 1
    EXPECT_EQ(backward[3].y, 0);  // (1, 0.5) from the other end rounds to row 0
    EXPECT_TRUE(drawsReferencePixels({0, 0, 4, 2}));
    EXPECT_TRUE(drawsReferencePixels({4, 2, 0, 0}));
}

TEST_F(LineRasterTest, RedrawingInBlackRemovesEveryPixel) {
    // Overlapping lines drawn one after another, then erased in the same
    // order with the same calls: crossings and shared pixels included.
    RandomLines lines(99);
    const LineKind kinds[] = {LineKind::throughPage,     LineKind::oneEndOnPage,
                              LineKind::shortByTheEdges, LineKind::diagonal,
                              LineKind::nearAxis,        LineKind::throughCorner};
    for (int round = 0; round < 100; ++round) {
        std::vector<Line> drawn;
        for (int n = 0; n < 45; ++n)
            drawn.push_back(lines.next(kinds[(round + n) % 6]));
        for (const Line& l : drawn)
            draw(l, lineColour);
        for (const Line& l : drawn)
            draw(l, 0);
        ASSERT_TRUE(pageIsBlank()) << "round " << round;
    }
}

}  // namespace
}  // namespace skyloom
