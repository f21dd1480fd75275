#include "platform/window/sdl_video.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/window/x11_display.h"

namespace skyloom {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// SDL falls back on drivers that draw nowhere (offscreen, dummy); they count
// only when asked for by name.
bool drawsNowhere(const char* driver) {
    return driver == nullptr ||
           ((std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
            environment("SDL_VIDEODRIVER").empty());
}

// The socket Wayland's client library connects to: WAYLAND_DISPLAY (default
// wayland-0) in XDG_RUNTIME_DIR, or WAYLAND_DISPLAY itself when absolute;
// empty when neither gives a whole path.
std::string waylandSocket() {
    std::string display = environment("WAYLAND_DISPLAY");
    if (display.empty()) display = "wayland-0";
    if (display[0] == '/') return display;
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    return runtime.empty() || runtime[0] != '/' ? "" : runtime + "/" + display;
}

// Why no Wayland compositor could be reached, as far as can be told.
std::string waylandFailure() {
    const std::string socket = waylandSocket();
    if (socket.empty()) return "no Wayland compositor can be reached: XDG_RUNTIME_DIR is not set";
    if (access(socket.c_str(), F_OK) != 0) return "there is no Wayland compositor at " + socket;
    return "the Wayland compositor at " + socket + " refused the connection";
}

// Why the X display that DISPLAY names could not be opened, as far as can be
// told: a local display (":N", ":N.S", "unix:N") is a socket in
// /tmp/.X11-unix, there while its server runs.
std::string xFailure() {
    const std::string display = environment("DISPLAY");
    if (display.empty()) return "there is no X display (DISPLAY is not set)";
    const std::string named = "the X display " + display + " cannot be opened";
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos) return named;
    const std::string host = display.substr(0, colon);
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    const bool local = (host.empty() || host == "unix") && !number.empty() &&
                       number.find_first_not_of("0123456789") == std::string::npos;
    if (!local) return named;
    if (access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) != 0) {
        return named + ": no X server is running there";
    }
    return named + ": its X server refused the connection, or is gone";
}

// Why SDL opened no display, from what the environment asked for.
std::string whyNoDisplay(const std::string& sdlError) {
    const std::string asked = environment("SDL_VIDEODRIVER");
    if (asked == "x11") return "SDL_VIDEODRIVER asks for x11: " + xFailure();
    if (asked == "wayland") return "SDL_VIDEODRIVER asks for wayland: " + waylandFailure();
    if (!asked.empty()) return "SDL_VIDEODRIVER asks for " + asked + ": " + sdlError;
    const bool x = !environment("DISPLAY").empty();
    const bool wayland = !environment("WAYLAND_DISPLAY").empty();
    if (x && wayland) return xFailure() + ", and " + waylandFailure();
    if (x) return xFailure();
    if (wayland) return waylandFailure();
    return sdlError;
}

// Wayland's client library finds the compositor's socket through
// XDG_RUNTIME_DIR (or an absolute WAYLAND_DISPLAY). Without either it cannot
// connect, and says so on stderr when SDL tries, as SDL does whenever X11
// fails. Then SDL is given every other driver it has that draws somewhere, in
// its own order.
void leaveOutWaylandWhereItCannotConnect() {
    if (!waylandSocket().empty()) return;
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (name == nullptr || std::strcmp(name, "wayland") == 0 || drawsNowhere(name)) continue;
        if (!drivers.empty()) drivers += ',';
        drivers += name;
    }
    // A driver named in the environment still wins over this hint.
    if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

}  // namespace

SdlVideo::~SdlVideo() {
    // After the window was destroyed from outside, the display's last
    // requests about it would fail under Xlib's handler, which SDL puts
    // back as it closes: the process leaves the display as it ends.
    if (up && !x11WindowLost()) SDL_Quit();
}

bool displayAskedFor() {
    return !environment("SDL_VIDEODRIVER").empty() || !environment("DISPLAY").empty() ||
           !environment("WAYLAND_DISPLAY").empty();
}

bool openVideo(SdlVideo& video, std::string& whyNot) {
    // Nothing to try: no X or Wayland display and no graphics device of the
    // console (and SDL's attempts would print their complaints).
    if (!displayAskedFor() && access("/dev/dri", F_OK) != 0) {
        whyNot = "no graphical display (DISPLAY and WAYLAND_DISPLAY are not set)";
        return false;
    }
    // Wayland asked for by name where no compositor is: said before the
    // client library says it its own way.
    if (environment("SDL_VIDEODRIVER") == "wayland" &&
        (waylandSocket().empty() || access(waylandSocket().c_str(), F_OK) != 0)) {
        whyNot = whyNoDisplay("");
        return false;
    }
    // The host session takes SIGINT, SIGTERM and SIGHUP itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    leaveOutWaylandWhereItCannotConnect();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        whyNot = whyNoDisplay(SDL_GetError());
        return false;
    }
    video.up = true;
    if (drawsNowhere(SDL_GetCurrentVideoDriver())) {
        whyNot = whyNoDisplay("no graphical display could be opened");
        return false;
    }
    return true;
}

}  // namespace skyloom
