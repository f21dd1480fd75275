#pragma once
// The X display the window lives on, where there is one.
//
// Errors: Xlib's own handler prints the failed request and ends the process,
// record and trace unfinished, when another client destroys the window; this
// one notes the error instead, and the host ends the flight by the quit path.
//
// Waiting: between two frames the host sleeps until the next retrace or
// until the display sends something, in one wait on the display's
// connection, rather than in SDL's event wait, which looks at the display
// several times around a wait of whole milliseconds.
#include <SDL.h>

#include <chrono>

namespace skyloom {

// Takes over the X error handler of the window's display (nothing elsewhere).
void watchX11Errors(SDL_Window* window);
// Whether the display refused a request since the watch began (the window gone).
bool x11WindowLost();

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
