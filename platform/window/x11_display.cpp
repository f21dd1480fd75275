/*
 * Reaches past SDL to Xlib for three things: noting errors, learning the size of the window's
 * frame, and sleeping on the display's connection. Each starts from x11DisplayOf, which gives null
 * on another display server. In that case, or in a build without X11, no handler is installed, the
 * frame extents keep their defaults and X11Wait is not available.
 */
#include "platform/window/x11_display.h"

#include <SDL_syswm.h>

#if defined(SKYLOOM_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <ctime>
#include <thread>
#define SKYLOOM_WATCH_X11 1
#endif

namespace skyloom {

namespace {

// Set by noteError and not cleared again, so a lost window stays lost.
bool lost = false;

#ifdef SKYLOOM_WATCH_X11
// Xlib calls this when it reads the error from the connection, which can be well after the failed
// request was made.
int noteError(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) lost = true;
    return 0;
}

Display* x11DisplayOf(SDL_Window* window, Window* xWindow = nullptr) {
    SDL_SysWMinfo info;
    // SDL wants the version filled in before the call, to know which layout of the struct it is
    // given.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return nullptr;
    }
    if (xWindow != nullptr) *xWindow = info.info.x11.window;
    return info.info.x11.display;
}

// Whether the window manager lists the atom among those it supports.
bool supported(Display* display, Atom atom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom list = XInternAtom(display, "_NET_SUPPORTED", False);
    // The length is in 32-bit units, so up to 4096 atoms are read. A property that does not exist
    // still returns Success, with data left null.
    if (XGetWindowProperty(display, DefaultRootWindow(display), list, 0, 4096, False, XA_ATOM,
                           &type, &format, &count, &after, &data) != Success ||
        data == nullptr) {
        return false;
    }
    bool found = false;
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !found; ++i)
        found = atoms[i] == atom;
    XFree(data);
    return found;
}

bool readFrameExtents(Display* display, Window window, Atom property, FrameExtents& extents) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success ||
        data == nullptr) {
        return false;
    }
    // Anything but four 32-bit items leaves extents alone, and the caller goes on polling.
    const bool whole = format == 32 && count == 4;
    if (whole) {
        // Xlib hands 32-bit items over as longs.
        const auto* values = reinterpret_cast<const long*>(data);
        extents = {static_cast<int>(values[0]), static_cast<int>(values[1]),
                   static_cast<int>(values[2]), static_cast<int>(values[3])};
    }
    XFree(data);
    return whole;
}
#endif

}  // namespace

void watchX11Errors(SDL_Window* window) {
#ifdef SKYLOOM_WATCH_X11
    // The handler belongs to the whole process, not to one display; the window only decides
    // whether it is installed.
    if (x11DisplayOf(window) != nullptr) XSetErrorHandler(noteError);
#else
    static_cast<void>(window);
#endif
}

FrameExtents x11FrameExtents(SDL_Window* window) {
    FrameExtents extents;
#ifdef SKYLOOM_WATCH_X11
    Window xWindow = None;
    Display* display = x11DisplayOf(window, &xWindow);
    if (display == nullptr) return extents;
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom property = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    // Without this check, a window manager that ignores the request would cost the start the full
    // 200 ms.
    if (!supported(display, request)) return extents;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xWindow;
    event.xclient.message_type = request;
    event.xclient.format = 32;
    // Sent to the root window, where the window manager listens through these masks; the event
    // itself names the window meant.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    // Window managers answer within a few milliseconds; one that takes
    // longer gets no more than a moment of the start.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    // The property is read before the clock, so an answer already there costs no sleep. At the
    // deadline extents still holds its defaults.
    while (!readFrameExtents(display, xWindow, property, extents) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
#else
    static_cast<void>(window);
#endif
    return extents;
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
    // Ask this before until, which uses display_ without checking it. Joysticks are counted anew
    // on each call, so the answer can change during a run.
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
    // Requests still in Xlib's buffer would bring no answer to wake the wait.
    XFlush(display);
    const auto left = deadline - Clock::now();
    // A negative timeout would make ppoll fail, and the failure would be taken for a wake-up.
    if (left <= Clock::duration::zero()) return false;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    // The nanoseconds must stay below a billion: 1.5 s is split into 1 and 500,000,000.
    const timespec timeout{static_cast<time_t>(ns / 1000000000),
                           static_cast<long>(ns % 1000000000)};
    // ppoll gives 0 only when the time runs out, 1 for the connection and -1 for a signal.
    pollfd connection{connection_, POLLIN, 0};
    // Readable, or interrupted by a signal: either way the host looks.
    return ppoll(&connection, 1, &timeout, nullptr) != 0;
#else
    static_cast<void>(deadline);
    return true;
#endif
}

}  // namespace skyloom
