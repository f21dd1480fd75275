#pragma once
// Errors of the X display the window lives on. Xlib's own handler prints the
// failed request and ends the process, record and trace unfinished, when
// another client destroys the window; this one notes the error instead, and
// the host ends the flight by the quit path.
#include <SDL.h>

namespace skyloom {

// Takes over the X error handler of the window's display (nothing elsewhere).
void watchX11Errors(SDL_Window* window);
// Whether the display refused a request since the watch began (the window gone).
bool x11WindowLost();

}  // namespace skyloom
