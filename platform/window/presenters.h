#pragma once
// The ways the window host can put the emulated picture on the screen.
#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/options/options.h"
#include "platform/picture/sharp_scaler.h"
#include "platform/window/screen_note.h"

namespace skyloom {

class Presenter {
  public:
    virtual ~Presenter() = default;
    // Shows the picture with the host's note over it. changed lists the
    // rectangles that differ from the picture shown last; whole asks for
    // everything, the borders included.
    virtual void present(const Picture& picture, const PixelRect* changed, int count, bool whole,
                         const NoteView& note) = 0;
    // Whether unchanged pictures may be left out.
    virtual bool skipsUnchanged() const { return true; }
    virtual std::string description() const = 0;
};

// The picture scaled into 32-bit pixels of the output's size, letterboxed,
// with the note over it: only what changed is painted again.
class Canvas {
  public:
    explicit Canvas(Scaling scaling) : scaling_(scaling) {}
    // Paints into pixels (width x height, pitch bytes a row, in the format of
    // the palette) and returns the rectangles of the output that changed.
    const std::vector<PixelRect>& paint(const Picture& picture, const PixelRect* changed, int count,
                                        bool whole, const NoteView& note, uint32_t* pixels,
                                        std::ptrdiff_t pitch, int width, int height,
                                        const uint32_t (&palette)[16]);

  private:
    void add(const PixelRect& rect) {
        if (rect.width > 0 && rect.height > 0) dirty_.push_back(rect);
    }

    Scaling scaling_;
    SharpScaler scaler_;
    int width_ = 0;
    int height_ = 0;
    PixelRect box_;
    PixelRect noteBox_;  // where the note was painted last; empty if nowhere
    std::vector<PixelRect> dirty_;
};

// The presenter that the option asks for; with automatic, SDL's accelerated
// renderer when it runs on a real graphics processor, else the window's own
// pixels. Null with a message when none can be had.
std::unique_ptr<Presenter> choosePresenter(SDL_Window* window, Presentation how, Scaling scaling,
                                           std::string& error);

}  // namespace skyloom
