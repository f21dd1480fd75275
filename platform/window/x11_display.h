#pragma once
// The X display the window lives on, where there is one.
//
// Errors: Xlib's own handler prints the failed request and ends the process,
// record and trace unfinished, when another client destroys the window; this
// one notes the error instead, and the host ends the flight by the quit path.
//
// Frames: a window manager tells the size of its frame before the window
// is shown, so that the window can be made to fit the screen frame and all.
//
// Waiting: between two frames the host sleeps until the next retrace or
// until the display sends something, in one wait on the display's
// connection, rather than in SDL's event wait, which looks at the display
// several times around a wait of whole milliseconds.
#include <SDL.h>

#include <chrono>

#include "platform/window/window_geometry.h"

namespace skyloom {

// Takes over the X error handler of the window's display (nothing elsewhere).
void watchX11Errors(SDL_Window* window);
// Whether the display refused a request since the watch began (the window gone).
bool x11WindowLost();

// The frame the window manager will put around the window, asked of it
// before the window is shown; none without a window manager that answers
// such a request, or when it does not answer at once.
FrameExtents x11FrameExtents(SDL_Window* window);

class X11Wait {
  public:
    using Clock = std::chrono::steady_clock;

    // Finds the window's X connection; none on another display server.
    explicit X11Wait(SDL_Window* window);
    // Whether a wait can be had here: on an X display, with no joystick
    // plugged in (SDL looks at joysticks only when it takes events).
    bool available() const;
    // Sleeps until the deadline, or until the display has sent events or a
    // signal came (true: take the events now).
    bool until(Clock::time_point deadline) const;

  private:
    void* display_ = nullptr;
    int connection_ = -1;
};

}  // namespace skyloom
