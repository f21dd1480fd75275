/*
 * Keeps one line of text with the time it was shown, works out how opaque it is at a given moment,
 * and paints it into 32-bit pixels. The text is converted once to code page 437, so from then on
 * one byte is one glyph cell and sizes in bytes are sizes in columns. A painter takes a view, lays
 * its text out for the picture, and draws with both. The alpha it reports back through painted is
 * what needsPainting compares with.
 */
#include "platform/window/screen_note.h"

#include <algorithm>

#include "display/glyphs.h"
#include "platform/input/code_page_437.h"
#include "platform/input/utf8.h"

namespace skyloom {

void ScreenNote::show(std::string_view text, Clock::time_point now) {
    text_.clear();
    while (!text.empty()) {
        const char32_t character = nextUtf8Character(text);
        const uint8_t code = codePage437OfUnicode(character);
        // A code of 0 means the code page has no such character.
        text_ += code != 0 ? static_cast<char>(code) : '?';
    }
    shown_ = now;
    paintedAlpha_ = -1;  // a new text is painted even at the same alpha
}

// The view points into text_, so it must not be used after the next show.
NoteView ScreenNote::view(Clock::time_point now) const {
    if (text_.empty()) return {};
    const auto age = now - shown_;
    if (age < steadyTime) return {text_, opaque};
    const auto fading = age - steadyTime;
    if (fading >= fadeTime) return {};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(fadeTime - fading);
    // At an age of 2500 ms, 500 ms of the fade are left: 500 * 256 / 1000 gives an alpha of 128.
    return {text_, static_cast<int>(left.count() * opaque / fadeTime.count())};
}

namespace {

// The text in at most `columns` characters: its first word, "..." and as
// much of its end as fits.
std::string fitted(std::string_view text, size_t columns) {
    if (text.size() <= columns) return std::string(text);
    constexpr std::string_view cut = "...";
    if (columns <= cut.size() + 1) return std::string(text.substr(0, columns));
    // Without a space, find gives npos, and adding 1 wraps it to 0: no first word to keep.
    size_t head = text.find(' ') + 1;
    // A first word longer than a third of the room is dropped in favour of the end. In 30 columns
    // "Saved " (6) stays, which leaves 30 - 6 - 3 = 21 for the end.
    if (head == 0 || head > columns / 3) head = 0;
    const size_t tail = columns - head - cut.size();
    return std::string(text.substr(0, head)) + std::string(cut) +
           std::string(text.substr(text.size() - tail));
}

}  // namespace

NoteLayout layoutNote(std::string_view text, const PixelRect& picture) {
    NoteLayout layout;
    // The text screen's own glyphs at about the size the picture shows them.
    layout.glyphScale = std::max(1, picture.height / 480);
    layout.padding = 4 * layout.glyphScale;
    const int margin = 2 * layout.padding;
    const int glyph = glyphWidth * layout.glyphScale;
    // The margin and the padding are each taken off at both sides. A picture 960 high has scale 2,
    // padding 8 and margin 16, so 48 pixels go.
    const int room = picture.width - 2 * margin - 2 * layout.padding;
    if (room < glyph) return {};
    layout.text = fitted(text, static_cast<size_t>(room / glyph));
    const int width = static_cast<int>(layout.text.size()) * glyph;
    const int height = textGlyphHeight * layout.glyphScale;
    PixelRect& box = layout.box;
    box.width = width + 2 * layout.padding;
    // On a very low picture the box is cut short, and drawNote leaves out the glyph rows below it.
    box.height = std::min(height + 2 * layout.padding, picture.height - 2 * margin);
    if (box.height <= 0) return {};
    box.x = picture.x + margin;
    box.y = picture.y + picture.height - margin - box.height;
    return layout;
}

namespace {

uint32_t mix(uint32_t over, uint32_t under, int alpha) {
    const auto a = static_cast<uint32_t>(alpha);
    const uint32_t b = 256 - a;
    // Blends two 8-bit channels per multiplication, each with 16 bits to itself. The weights add
    // up to 256 and 0x80 rounds, so the largest sum is 255 * 256 + 128 = 65408 and nothing carries
    // into the neighbour.
    const uint32_t even = (over & 0x00FF00FFu) * a + (under & 0x00FF00FFu) * b + 0x00800080u;
    const uint32_t odd =
        ((over >> 8) & 0x00FF00FFu) * a + ((under >> 8) & 0x00FF00FFu) * b + 0x00800080u;
    return ((even >> 8) & 0x00FF00FFu) | (odd & 0xFF00FF00u);
}

}  // namespace

void drawNote(const NoteView& note, const NoteLayout& layout, uint32_t* pixels,
              std::ptrdiff_t pitch, uint32_t dark, uint32_t light) {
    if (note.alpha <= 0 || layout.box.width <= 0) return;
    const PixelRect& box = layout.box;
    const int backing = note.alpha * 3 / 4;
    const int scale = layout.glyphScale;
    for (int y = box.y; y < box.y + box.height; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + y * pitch);
        const int glyphRow = (y - box.y - layout.padding) / scale;
        // Division truncates towards zero, so the last lines of the top padding can give row 0
        // too; the first test keeps them out.
        const bool textRow = y - box.y >= layout.padding && glyphRow < textGlyphHeight;
        for (int x = box.x; x < box.x + box.width; ++x) {
            bool lit = false;
            const int along = x - box.x - layout.padding;
            if (textRow && along >= 0) {
                const size_t index = static_cast<size_t>(along / (glyphWidth * scale));
                const int column = along / scale % glyphWidth;
                if (index < layout.text.size()) {
                    // Codes from 128 up would be negative indexes where char is signed.
                    const auto code = static_cast<uint8_t>(layout.text[index]);
                    lit = (textGlyphs[code][glyphRow] & (0x80 >> column)) != 0;
                }
            }
            line[x] = lit ? mix(light, line[x], note.alpha) : mix(dark, line[x], backing);
        }
    }
}

}  // namespace skyloom
