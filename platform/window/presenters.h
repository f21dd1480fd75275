#pragma once
// The ways the window host can put the emulated picture on the screen.
#include <SDL.h>

#include <memory>
#include <string>

#include "platform/common/options.h"
#include "platform/window/picture.h"

namespace skyloom {

class Presenter {
  public:
    virtual ~Presenter() = default;
    // Shows the picture. changed lists the rectangles that differ from the
    // picture shown last; whole asks for everything, the borders included.
    virtual void present(const Picture& picture, const PixelRect* changed, int count,
                         bool whole) = 0;
    // Whether unchanged pictures may be left out.
    virtual bool skipsUnchanged() const { return true; }
    virtual std::string description() const = 0;
};

// The presenter that the option asks for; with automatic, SDL's accelerated
// renderer when it runs on a real graphics processor, else the window's own
// pixels. Null with a message when none can be had.
std::unique_ptr<Presenter> choosePresenter(SDL_Window* window, Presentation how,
                                           std::string& error);

}  // namespace skyloom
