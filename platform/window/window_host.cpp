// The window host: the emulated PC screen in an SDL window, the keyboard
// from the window's key events, the retrace and the timer on the real clock.
#include <SDL.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "display/host.h"
#include "display/machine.h"
#include "platform/common/host_session.h"
#include "platform/common/hosts.h"
#include "platform/common/key_event_feed.h"
#include "platform/common/options.h"
#include "platform/common/real_clock.h"
#include "platform/common/retrace_timer.h"
#include "platform/common/screen_image.h"
#include "platform/window/app_icon.h"
#include "platform/window/picture.h"
#include "platform/window/presenters.h"
#include "platform/window/sdl_key_press.h"
#include "platform/window/x11_errors.h"

namespace skyloom {

namespace {

constexpr int baseWidth = 640;   // the first window: a whole multiple of
constexpr int baseHeight = 480;  // 640 x 480, the monitor's 4:3
constexpr int largestFirstScale = 2;
constexpr int promptWaitMs = 100;  // how often the start prompt looks at the signal flag

struct SdlVideo {
    bool up = false;
    ~SdlVideo() {
        // After the window was destroyed from outside, the display's last
        // requests about it would fail under Xlib's handler, which SDL puts
        // back as it closes: the process leaves the display as it ends.
        if (up && !x11WindowLost()) SDL_Quit();
    }
};

struct WindowHandle {
    SDL_Window* window = nullptr;
    ~WindowHandle() {
        if (window != nullptr && !x11WindowLost()) SDL_DestroyWindow(window);
    }
};

// The same wireframe icon as the desktop's menu entry.
void showAppIcon(SDL_Window* window) {
    const AppIcon icon = appIcon();
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon.rgba), icon.width, icon.height,
                                           32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

int firstWindowScale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    int scale = largestFirstScale;
    while (scale > 1 && (baseWidth * scale > usable.w || baseHeight * scale > usable.h))
        --scale;
    return scale;
}

class WindowHost final : public SessionHost {
  public:
    WindowHost(const Options& options, HostSession& session, SDL_Window* window,
               std::unique_ptr<Presenter> presenter)
        : SessionHost(session),
          window_(window),
          presenter_(std::move(presenter)),
          retraces_(clock_.start(), options.refreshHz) {}

    void awaitRetrace() override {
        handleWaitingEvents();
        const auto retrace = retraces_.nextRetrace(RetraceTimer::Clock::now());
        for (;;) {
            const auto left = retrace - RetraceTimer::Clock::now();
            if (left <= RetraceTimer::Clock::duration::zero()) break;
            const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
            if (leftMs >= 2) {
                // Sleep in SDL's event wait, so that events are taken as they
                // come; the last millisecond is slept on the clock.
                SDL_Event event;
                if (SDL_WaitEventTimeout(&event, static_cast<int>(leftMs - 1)) != 0) {
                    handleEvent(event);
                    handleWaitingEvents();
                }
                continue;
            }
            std::this_thread::sleep_until(retrace);
        }
        show();
    }

    void awaitKey() override {
        show();
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, promptWaitMs) != 0) handleEvent(event);
        handleWaitingEvents();
    }

    uint32_t tickCount() override { return clock_.ticks(); }

    [[noreturn]] void failProgram(std::string_view message) override {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
        throw ProgramEnded{1};
    }

  private:
    void queue(const FedKeys& fed) {
        for (int i = 0; i < fed.count; ++i)
            session_.type(fed.keys[i]);
    }

    void handleWaitingEvents() {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0)
            handleEvent(event);
        if (x11WindowLost() && !windowLost_) {
            windowLost_ = true;
            std::fputs("skyloom: the window was destroyed by another program\n", stderr);
        }
        if (session_.quitSignalled() || closeRequested_ || windowLost_) session_.quitFlight();
    }

    void handleEvent(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT:
                closeRequested_ = true;
                break;
            case SDL_WINDOWEVENT:
                windowEvent(event.window);
                break;
            case SDL_KEYDOWN:
                keyDown(event.key);
                break;
            case SDL_TEXTINPUT:
                queue(feed_.textTyped(event.text.text));
                break;
            case SDL_KEYUP:
                feed_.otherEvent();
                break;
            default:
                break;
        }
    }

    void windowEvent(const SDL_WindowEvent& event) {
        switch (event.event) {
            case SDL_WINDOWEVENT_CLOSE:
                closeRequested_ = true;
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN:
                hidden_ = true;
                break;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                hidden_ = false;
                changes_.forget();
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_FOCUS_LOST:
                feed_.otherEvent();
                break;
            default:
                break;
        }
    }

    void keyDown(const SDL_KeyboardEvent& event) {
        const SDL_Keysym& keysym = event.keysym;
        // The host's own keys never reach the program.
        const bool alt = (keysym.mod & KMOD_ALT) != 0;
        if (keysym.scancode == SDL_SCANCODE_PRINTSCREEN || keysym.scancode == SDL_SCANCODE_F12) {
            feed_.otherEvent();
            if (event.repeat == 0) saveScreenshot();
            return;
        }
        if (alt &&
            (keysym.scancode == SDL_SCANCODE_RETURN || keysym.scancode == SDL_SCANCODE_KP_ENTER)) {
            feed_.otherEvent();
            if (event.repeat == 0) toggleFullScreen();
            return;
        }
        queue(feed_.keyDown(keyPressFromSdl(keysym)));
    }

    void toggleFullScreen() {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        changes_.forget();
    }

    void saveScreenshot() {
        char name[32];
        for (; nextShot_ <= 9999; ++nextShot_) {
            std::snprintf(name, sizeof name, "skyloom-%04d.png", nextShot_);
            if (access(name, F_OK) != 0) break;
        }
        if (nextShot_ > 9999) {
            std::fputs("skyloom: no free screenshot name left\n", stderr);
            return;
        }
        ++nextShot_;
        captureShownScreen(image_);
        std::string error;
        if (writePng(name, image_, error)) {
            std::fprintf(stderr, "skyloom: saved %s\n", name);
        } else {
            std::fprintf(stderr, "skyloom: %s\n", error.c_str());
        }
    }

    // Puts what the monitor shows now into the window: the text screen drawn
    // from its cells, or the visible page. Nothing goes to the desktop while
    // the window is hidden, and an unchanged picture is not sent again.
    void show() {
        if (hidden_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0) {
            changes_.forget();
            return;
        }
        Picture picture;
        if (screen.mode == ScreenMode::text) {
            captureTextScreen(image_);
            picture = {&image_.pixels[0][0], image_.width, image_.height, pageWidth};
        } else {
            picture = {&shownPage()[0][0], pageWidth, pageHeight, pageWidth};
        }
        PixelRect changed[PictureChanges::maxRects];
        bool whole = false;
        const int count = changes_.update(picture, changed, whole);
        if (!whole && count == 0 && presenter_->skipsUnchanged()) return;
        presenter_->present(picture, changed, count, whole);
    }

    SDL_Window* window_;
    std::unique_ptr<Presenter> presenter_;
    RealClock clock_;
    RetraceTimer retraces_;
    KeyEventFeed feed_;
    PictureChanges changes_;
    ScreenImage image_;
    int nextShot_ = 1;
    bool hidden_ = false;
    bool closeRequested_ = false;
    bool windowLost_ = false;
};

bool environmentNames(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// SDL falls back on drivers that draw nowhere (offscreen, dummy); they count
// only when asked for by name.
bool drawsNowhere(const char* driver) {
    return driver == nullptr ||
           ((std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
            !environmentNames("SDL_VIDEODRIVER"));
}

bool openVideo(SdlVideo& video, std::string& whyNot) {
    // Nothing to try: no X or Wayland display and no graphics device of the
    // console (and SDL's attempts would print their complaints).
    if (!environmentNames("SDL_VIDEODRIVER") && !environmentNames("DISPLAY") &&
        !environmentNames("WAYLAND_DISPLAY") && access("/dev/dri", F_OK) != 0) {
        whyNot = "no graphical display (DISPLAY and WAYLAND_DISPLAY are not set)";
        return false;
    }
    // The host session takes SIGINT, SIGTERM and SIGHUP itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        whyNot = SDL_GetError();
        return false;
    }
    video.up = true;
    if (drawsNowhere(SDL_GetCurrentVideoDriver())) {
        whyNot = "no graphical display could be opened";
        return false;
    }
    return true;
}

}  // namespace

int runWindowHost(const Options& options, std::string& whyNot) {
    SdlVideo video;
    if (!openVideo(video, whyNot)) return hostUnavailable;
    const int scale = firstWindowScale();
    WindowHandle handle;
    handle.window = SDL_CreateWindow("Skyloom", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     baseWidth * scale, baseHeight * scale,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (handle.window == nullptr) {
        whyNot = SDL_GetError();
        return hostUnavailable;
    }
    showAppIcon(handle.window);
    watchX11Errors(handle.window);
    std::unique_ptr<Presenter> presenter = choosePresenter(handle.window, options.present, whyNot);
    if (!presenter) return hostUnavailable;
    if (options.showPresenter) {
        std::fprintf(stderr, "skyloom: presenting through %s\n", presenter->description().c_str());
    }

    // Before the outputs: the session's quit signals replace the defaults.
    auto session = std::make_unique<HostSession>(options, 0);
    std::string error;
    if (!session->openOutputs(error)) {
        std::fprintf(stderr, "skyloom: %s\n", error.c_str());
        return 1;
    }
    ProgramEnded ended{0};
    {
        SDL_StartTextInput();
        // The host holds whole screen images: keep it off the stack.
        auto host =
            std::make_unique<WindowHost>(options, *session, handle.window, std::move(presenter));
        ended = runSystem(*host);
        SDL_StopTextInput();
    }
    if (!x11WindowLost()) SDL_DestroyWindow(handle.window);
    handle.window = nullptr;
    return session->finish(ended);
}

}  // namespace skyloom
