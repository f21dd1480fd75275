// The note over the picture: the PC's glyphs for its text, and a text too
// long for the picture cut in the middle, never at its end.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/screen_note.h"

namespace skyloom {
namespace {

std::string noted(std::string_view text) {
    ScreenNote note;
    const auto now = ScreenNote::Clock::now();
    note.show(text, now);
    return std::string(note.view(now).text);
}

TEST(ScreenNoteTest, ShowsItsTextInThePcsGlyphs) {
    EXPECT_EQ(noted("Saved /home/ada/Bilder/skyloom-0001.png"),
              "Saved /home/ada/Bilder/skyloom-0001.png");
    // é is code 130 of the PC's character set; € has none.
    EXPECT_EQ(noted("/home/ren\xc3\xa9/\xe2\x82\xac"), "/home/ren\x82/?");
}

TEST(ScreenNoteTest, ATextTooLongKeepsItsFirstWordAndItsEnd) {
    const std::string path =
        "Saved /home/someone.with.a.long.name/Pictures/Skyloom/skyloom-0001.png";
    // 400 pixels wide: 47 glyphs of 8 fit beside the margins.
    const NoteLayout small = layoutNote(path, {0, 0, 400, 300});
    EXPECT_EQ(small.text, "Saved ...name/Pictures/Skyloom/skyloom-0001.png");
    EXPECT_EQ(small.box.width, 47 * 8 + 2 * 4);
    EXPECT_LE(small.box.x + small.box.width, 400);
    // Where it fits it is whole, its glyphs twice as large at 960 rows.
    const NoteLayout large = layoutNote(path, {0, 0, 1280, 960});
    EXPECT_EQ(large.text, path);
    EXPECT_EQ(large.glyphScale, 2);
    EXPECT_EQ(large.box.width, static_cast<int>(path.size()) * 16 + 2 * 8);
    // A text of one word keeps its end.
    EXPECT_EQ(layoutNote(std::string(60, 'a') + "end", {0, 0, 400, 300}).text,
              "..." + std::string(41, 'a') + "end");
}

}  // namespace
}  // namespace skyloom
