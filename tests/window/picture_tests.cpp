// The window's picture: where the 4:3 shape sits, and that every changed
// pixel is inside a rectangle that gets drawn again.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/window/picture.h"
#include "tests/seeded_random.h"

namespace skyloom {
namespace {

// Two parts of the picture code are tested. letterbox() is given window sizes and must return the
// centred 4:3 rectangle. PictureChanges is given one picture after another and compares each with
// the one before: update() either sets whole, or returns how many entries of rects() hold the
// changes. So a test makes a first update() to set the starting picture before it changes pixels.
TEST(LetterboxTest, FitsTheLargest4By3RectangleCentred) {
    struct Case {
        int width, height;
        PixelRect box;
    };
    // Fractions are dropped: 1000 x 400 gives a width of 400 * 4 / 3 = 533 and a left edge of
    // (1000 - 533) / 2 = 233. In 700 x 700 the height is 525 and the top (700 - 525) / 2 = 87. A
    // window without width gives an all-zero box.
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1280, 960, {0, 0, 1280, 960}},
        {1000, 400, {233, 0, 533, 400}},
        {700, 700, {0, 87, 700, 525}},
        {1920, 1080, {240, 0, 1440, 1080}},
        {1280, 1024, {0, 32, 1280, 960}},
        {0, 480, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const PixelRect box = letterbox(c.width, c.height);
        EXPECT_EQ(box.x, c.box.x) << c.width << "x" << c.height;
        EXPECT_EQ(box.y, c.box.y) << c.width << "x" << c.height;
        EXPECT_EQ(box.width, c.box.width) << c.width << "x" << c.height;
        EXPECT_EQ(box.height, c.box.height) << c.width << "x" << c.height;
    }
}

class PictureChangesTest : public ::testing::Test {
  protected:
    static constexpr int width = 640;
    static constexpr int height = 350;

    // A view of pixels, not a copy: tests write into pixels and the next update() sees it. The
    // last value is the distance between rows, here the width.
    Picture picture() const { return {pixels.data(), width, height, width}; }
    int update(bool& whole) { return changes->update(picture(), whole); }
    const PixelRect* rects() const { return changes->rects(); }

    std::vector<uint8_t> pixels = std::vector<uint8_t>(width * height, 0);
    std::unique_ptr<PictureChanges> changes = std::make_unique<PictureChanges>();
};

TEST_F(PictureChangesTest, TheFirstPictureAndANewSizeAreWhole) {
    bool whole = false;
    EXPECT_EQ(update(whole), 0);
    EXPECT_TRUE(whole);
    EXPECT_EQ(update(whole), 0);
    EXPECT_FALSE(whole);
    // The same bytes read as 300 rows: only the size differs, and that alone makes the picture
    // whole.
    const Picture text{pixels.data(), width, 300, width};
    changes->update(text, whole);
    EXPECT_TRUE(whole);
    // Without this the next call would find an unchanged picture and leave whole false, as the
    // second update() above does.
    changes->forget();
    changes->update(text, whole);
    EXPECT_TRUE(whole);
}

TEST_F(PictureChangesTest, EveryChangedPixelIsInARectangleAndNothingElseIsReported) {
    bool whole = false;
    update(whole);
    testing::SeededRandom random(7);
    std::vector<uint8_t> before = pixels;
    for (int round = 0; round < 300; ++round) {
        // A few lines' worth of pixels, some rounds none at all.
        const uint32_t changed = random.below(4) == 0 ? 0 : random.below(400);
        for (uint32_t i = 0; i < changed; ++i) {
            // A pixel may be picked twice in a round and flip back to its old colour. That is why
            // real changes are found below by comparing with before, not by trusting the number
            // picked.
            const size_t at = random.below(width * height);
            pixels[at] = static_cast<uint8_t>(pixels[at] == 14 ? 0 : 14);
        }
        const int count = update(whole);
        ASSERT_FALSE(whole);
        std::vector<bool> covered(pixels.size(), false);
        for (int r = 0; r < count; ++r) {
            const PixelRect& rect = rects()[r];
            // The bounds use ASSERT so that a rectangle outside the picture ends the test before
            // covered is indexed with it.
            ASSERT_GE(rect.x, 0);
            ASSERT_GE(rect.y, 0);
            ASSERT_LE(rect.x + rect.width, width);
            ASSERT_LE(rect.y + rect.height, height);
            for (int y = rect.y; y < rect.y + rect.height; ++y) {
                for (int x = rect.x; x < rect.x + rect.width; ++x)
                    covered[y * width + x] = true;
            }
        }
        bool anyChange = false;
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (pixels[i] == before[i]) continue;
            anyChange = true;
            ASSERT_TRUE(covered[i])
                << "round " << round << ", pixel " << i % width << "," << i / width;
        }
        // A rectangle may take in unchanged pixels, but a round without a change must give none.
        EXPECT_EQ(count > 0, anyChange) << "round " << round;
        before = pixels;
    }
}

TEST_F(PictureChangesTest, APixelChangedAndChangedBackIsNoChange) {
    bool whole = false;
    update(whole);
    pixels[100 * width + 200] = 14;
    EXPECT_EQ(update(whole), 1);
    EXPECT_EQ(rects()[0].x, 200);
    EXPECT_EQ(rects()[0].width, 1);
    pixels[100 * width + 200] = 0;
    // Changing back is itself a change, as the comparison is with the last picture given, not the
    // first. Only the third call finds nothing.
    EXPECT_EQ(update(whole), 1);
    EXPECT_EQ(update(whole), 0);
}

// Two short lines at the two ends of one band are two small rectangles, not
// one across the page.
TEST_F(PictureChangesTest, ChangesFarApartInABandAreRectanglesOfTheirOwn) {
    bool whole = false;
    update(whole);
    for (int x = 10; x < 20; ++x)
        pixels[static_cast<size_t>(101 * width + x)] = 14;
    for (int x = 600; x < 610; ++x)
        pixels[static_cast<size_t>(102 * width + x)] = 14;
    // ASSERT, because rects()[1] is read below and means nothing with fewer than two rectangles.
    ASSERT_EQ(update(whole), 2);
    EXPECT_EQ(rects()[0].x, 10);
    EXPECT_EQ(rects()[0].width, 10);
    EXPECT_EQ(rects()[1].x, 600);
    EXPECT_EQ(rects()[1].width, 10);
}

}  // namespace
}  // namespace skyloom
