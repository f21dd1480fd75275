#pragma once
// A short line the window host shows over the picture, such as the name of a
// screenshot just saved. It stays for a moment, then fades out. It is drawn
// into the window's pixels only, never into the emulated screen, so that
// screenshots, traces and recordings never see it.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/picture/sharp_scaler.h"

namespace skyloom {

struct NoteView {
    std::string_view text;
    int alpha = 0;  // 0: not shown, 256: opaque
};

class ScreenNote {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr int opaque = 256;
    static constexpr std::chrono::milliseconds steadyTime{2000};
    static constexpr std::chrono::milliseconds fadeTime{1000};

    // The text in UTF-8; what the PC's glyphs cannot show comes out as '?'.
    void show(std::string_view text, Clock::time_point now);
    NoteView view(Clock::time_point now) const;
    // Whether the window must be painted again for the note: it faded a step
    // further, or went, since it was last painted.
    bool needsPainting(Clock::time_point now) const { return view(now).alpha != paintedAlpha_; }
    void painted(int alpha) { paintedAlpha_ = alpha; }

  private:
    std::string text_;
    Clock::time_point shown_{};
    int paintedAlpha_ = 0;
};

// Where a note goes in an output of width x height whose picture fills box:
// its bottom-left corner, the glyphs scaled by a whole number that keeps them
// readable at any size. A text too long for the picture keeps its first word
// and its end ("Saved .../Skyloom/skyloom-0001.png").
struct NoteLayout {
    PixelRect box;  // the note's background, in output pixels
    int glyphScale = 1;
    int padding = 0;
    std::string text;  // the text as it fits
};
NoteLayout layoutNote(std::string_view text, const PixelRect& picture);

// Draws the note over 32-bit pixels whose format the two colours are given
// in: its background in dark at three quarters of alpha, its text in light.
void drawNote(const NoteView& note, const NoteLayout& layout, uint32_t* pixels,
              std::ptrdiff_t pitch, uint32_t dark, uint32_t light);

}  // namespace skyloom
