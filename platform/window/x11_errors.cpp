/*
 * Keeps the program running through X errors by putting noteError in place of Xlib's handler, and
 * remembers in one flag whether an error named a bad window or drawable.
 */
#include "platform/window/x11_errors.h"

#include <SDL_syswm.h>

#if defined(SKYLOOM_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#define SKYLOOM_WATCH_X11 1
#endif

namespace skyloom {

namespace {

bool lost = false;

#ifdef SKYLOOM_WATCH_X11
int noteError(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) lost = true;
    return 0;
}
#endif

}  // namespace

void watchX11Errors(SDL_Window* window) {
#ifdef SKYLOOM_WATCH_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        // Installed for the whole process, not for one display.
        XSetErrorHandler(noteError);
    }
#else
    static_cast<void>(window);
#endif
}

bool x11WindowLost() {
    return lost;
}

}  // namespace skyloom
