#include "platform/window/x11_display.h"

#include <SDL_syswm.h>

#if defined(SKYLOOM_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <poll.h>

#include <ctime>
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

Display* x11DisplayOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return nullptr;
    }
    return info.info.x11.display;
}
#endif

}  // namespace

void watchX11Errors(SDL_Window* window) {
#ifdef SKYLOOM_WATCH_X11
    if (x11DisplayOf(window) != nullptr) XSetErrorHandler(noteError);
#else
    static_cast<void>(window);
#endif
}

bool x11WindowLost() {
    return lost;
}

X11Wait::X11Wait(SDL_Window* window) {
#ifdef SKYLOOM_WATCH_X11
    if (Display* display = x11DisplayOf(window)) {
        display_ = display;
        connection_ = ConnectionNumber(display);
    }
#else
    static_cast<void>(window);
#endif
}

bool X11Wait::available() const {
    return display_ != nullptr && SDL_NumJoysticks() == 0;
}

bool X11Wait::until(Clock::time_point deadline) const {
#ifdef SKYLOOM_WATCH_X11
    auto* display = static_cast<Display*>(display_);
    // Events already read off the connection, into Xlib's queue or SDL's,
    // would not wake the wait.
    if (XEventsQueued(display, QueuedAlready) > 0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
        return true;
    }
    XFlush(display);
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(ns / 1000000000),
                           static_cast<long>(ns % 1000000000)};
    pollfd connection{connection_, POLLIN, 0};
    // Readable, or interrupted by a signal: either way the host looks.
    return ppoll(&connection, 1, &timeout, nullptr) != 0;
#else
    static_cast<void>(deadline);
    return true;
#endif
}

}  // namespace skyloom
