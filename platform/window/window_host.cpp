// The window host: the emulated PC screen in an SDL window, the keyboard
// from the window's key events, the retrace and the timer on the real clock.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "display/host.h"
#include "display/machine.h"
#include "platform/hosts.h"
#include "platform/options/option_table.h"
#include "platform/options/options.h"
#include "platform/outputs/png_file.h"
#include "platform/picture/screen_image.h"
#include "platform/session/real_clock.h"
#include "platform/session/retrace_timer.h"
#include "platform/session/session.h"
#include "platform/window/app_icon.h"
#include "platform/window/capture_folders.h"
#include "platform/window/key_event_feed.h"
#include "platform/window/picture.h"
#include "platform/window/presenters.h"
#include "platform/window/screen_note.h"
#include "platform/window/sdl_gamepads.h"
#include "platform/window/sdl_key_press.h"
#include "platform/window/sdl_video.h"
#include "platform/window/virtual_gamepad.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_settings.h"
#include "platform/window/x11_display.h"

namespace skyloom {

namespace {

constexpr int promptWaitMs = 100;        // how often the start prompt looks at the signal flag
constexpr int fadeStepMs = 20;           // how often it paints a fading note
constexpr int padLookMs = 4;             // how often the host looks at plugged-in pads
constexpr uint32_t eventLookFrames = 8;  // in flight, how often SDL is asked for events
// The size of the picture as shown beside each screenshot: the first
// window's 2x, as sharp as the window shows it.
constexpr int shownWidth = 1280;
constexpr int shownHeight = 960;

struct WindowHandle {
    SDL_Window* window = nullptr;
    ~WindowHandle() {
        if (window != nullptr && !x11WindowLost()) SDL_DestroyWindow(window);
    }
};

// A message as a note shows it: "saved NAME" as "Saved NAME".
std::string sentenceCase(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 32);
    return text;
}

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

// The screen a window placed at (x, y) is on; the first when none is.
int displayAt(int x, int y) {
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
        if (x >= bounds.x && y >= bounds.y && x < bounds.x + bounds.w && y < bounds.y + bounds.h) {
            return i;
        }
    }
    return 0;
}

// The window's size and place on the screen it opens on, fitted to its
// usable area with the window manager's frame; the window is still hidden.
WindowPlan placeWindow(SDL_Window* window, const WindowRequest& request) {
    PixelRect usable{0, 0, 1280, 960};
    const int display = request.placed ? displayAt(request.x, request.y) : 0;
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(display, &bounds) == 0 ||
        SDL_GetDisplayBounds(display, &bounds) == 0) {
        usable = {bounds.x, bounds.y, bounds.w, bounds.h};
    }
    const WindowPlan plan = planWindow(request, usable, x11FrameExtents(window));
    SDL_SetWindowSize(window, plan.width, plan.height);
    SDL_SetWindowPosition(window, plan.x, plan.y);
    if (plan.scaleCut) {
        std::fprintf(stderr,
                     "skyloom: --scale %u does not fit the screen (%d x %d usable): the window "
                     "opens at %d x %d\n",
                     request.scale, usable.width, usable.height, plan.width, plan.height);
    }
    return plan;
}

class WindowHost final : public HostBase {
  public:
    WindowHost(const Options& options, Session& session, SDL_Window* window,
               std::unique_ptr<Presenter> presenter, const WindowSettings& settings,
               std::string captureDir)
        : HostBase(session),
          kept_(settings),
          window_(window),
          presenter_(std::move(presenter)),
          retraces_(clock_.start(), options.refreshHz),
          x11Wait_(window),
          captures_(std::move(captureDir)) {}

    // The settings to keep: the window's size and place as last seen while
    // it was neither full screen nor maximised, and whether it is full
    // screen now.
    WindowSettings settings() {
        if (!x11WindowLost()) noteGeometry();
        WindowSettings settings = kept_;
        settings.fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
        return settings;
    }

    // A note over the picture from the start.
    void showNote(std::string text) { note_.show(std::move(text), ScreenNote::Clock::now()); }

    // The test's pad, played as the frames go by.
    void playVirtualPad(std::unique_ptr<VirtualGamepad> pad) { virtualPad_ = std::move(pad); }

    void awaitRetrace() override {
        if (virtualPad_) virtualPad_->playUpTo(session_.frame(), SDL_GetTicks());
        // Waiting on the display wakes for its events; SDL is asked for the
        // rest (a pad plugged in) every few frames only.
        const bool onDisplay = x11Wait_.available();
        if (!onDisplay || session_.frame() % eventLookFrames == 0) takeEvents();
        lookAround();
        const auto retrace = retraces_.nextRetrace(RetraceTimer::Clock::now());
        for (;;) {
            const auto left = retrace - RetraceTimer::Clock::now();
            if (left <= RetraceTimer::Clock::duration::zero()) break;
            if (onDisplay) {
                if (x11Wait_.until(retrace)) handleWaitingEvents();
                continue;
            }
            const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
            if (leftMs >= 2) {
                // Sleep in SDL's event wait, so that events are taken as they
                // come; the last millisecond is slept on the clock.
                SDL_Event event;
                if (waitEvent(event, static_cast<int>(leftMs - 1))) {
                    handleEvent(event);
                    handleWaitingEvents();
                }
                continue;
            }
            std::this_thread::sleep_until(retrace);
        }
        show();
        noteFrameShown();
        session_.screenShown(retraces_.lastRetrace());
        if (session_.paused()) waitWhilePaused();
    }

    // The longest time between two frames of the flight shown, for the
    // frame-gaps diagnostics; a pause is not counted.
    void noteFrameShown() {
        const auto now = RetraceTimer::Clock::now();
        if (framesShown_ > 0) longestGap_ = std::max(longestGap_, now - lastShown_);
        lastShown_ = now;
        ++framesShown_;
    }

    void reportFrameGaps(uint32_t refreshHz) const {
        const double gapMs = std::chrono::duration<double, std::milli>(longestGap_).count();
        std::fprintf(stderr,
                     "skyloom: %llu frames shown, the longest gap between two %.1f ms (a "
                     "retrace every %.1f ms)\n",
                     static_cast<unsigned long long>(framesShown_), gapMs,
                     refreshHz != 0 ? 1000.0 / refreshHz : 0.0);
    }

    // Pause: the picture stays, the window goes on taking its events, and
    // the next key (which goes nowhere) lets the frame go on.
    void waitWhilePaused() {
        showTitle();
        while (session_.paused()) {
            SDL_Event event;
            if (waitEvent(event, promptWaitMs)) handleEvent(event);
            handleWaitingEvents();
            show();
            session_.screenShown(retraces_.retraceAt(RetraceTimer::Clock::now()));
        }
        // The frame after the pause is not late.
        lastShown_ = RetraceTimer::Clock::now();
        showTitle();
    }

    // The title says the pause and a recording being written, or that the
    // last recording failed, until another starts.
    void showTitle() {
        titlePaused_ = session_.paused();
        titleRecording_ = session_.recording();
        std::string title = "Skyloom";
        const char* recording =
            titleRecording_ ? "recording" : (recordingFailed_ ? "video not saved" : nullptr);
        if (session_.paused() && recording != nullptr) {
            title += std::string(" (paused, ") + recording + ")";
        } else if (session_.paused()) {
            title += " (paused)";
        } else if (recording != nullptr) {
            title += std::string(" (") + recording + ")";
        }
        SDL_SetWindowTitle(window_, title.c_str());
    }

    void awaitKey() override {
        if (virtualPad_) virtualPad_->playUpTo(0, SDL_GetTicks());
        show();
        session_.screenShown(retraces_.retraceAt(RetraceTimer::Clock::now()));
        SDL_Event event;
        const bool fading = note_.view(ScreenNote::Clock::now()).alpha > 0;
        if (waitEvent(event, fading ? fadeStepMs : promptWaitMs)) {
            handleEvent(event);
        }
        handleWaitingEvents();
    }

    uint32_t tickCount() override { return clock_.ticks(); }

    [[noreturn]] void failProgram(std::string_view message) override {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
        throw ProgramEnded{1};
    }

  private:
    // Waits up to ms for an event. With a joystick plugged in SDL's own wait
    // looks every millisecond; then the host looks every few instead.
    static bool waitEvent(SDL_Event& event, int ms) {
        if (SDL_NumJoysticks() == 0) return SDL_WaitEventTimeout(&event, ms) != 0;
        if (SDL_PollEvent(&event) != 0) return true;
        SDL_Delay(static_cast<Uint32>(ms < padLookMs ? ms : padLookMs));
        return SDL_PollEvent(&event) != 0;
    }

    void handleWaitingEvents() {
        takeEvents();
        lookAround();
    }

    void takeEvents() {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0)
            handleEvent(event);
    }

    // What the host looks at after the events, whether or not it took any.
    void lookAround() {
        // Start held long enough quits; a held key or pad control repeats.
        KeyChanges changes;
        const uint32_t nowMs = SDL_GetTicks();
        pads_.tick(nowMs, changes);
        session_.keysChanged(changes, nowMs);
        session_.typeRepeats(nowMs);
        // A recording that failed as it went has stopped.
        if (titleRecording_ && !session_.recording()) {
            recordingFailed_ = true;
            note_.show("Video not saved", ScreenNote::Clock::now());
        }
        if (session_.paused() != titlePaused_ || session_.recording() != titleRecording_) {
            showTitle();
        }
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
            case SDL_TEXTINPUT: {
                KeyChanges changes;
                feed_.textTyped(event.text.text, changes);
                session_.keysChanged(changes, SDL_GetTicks());
                break;
            }
            case SDL_KEYUP: {
                KeyChanges changes;
                feed_.keyUp(heldKeyId(KeySource::keys, event.key.keysym.scancode), changes);
                session_.keysChanged(changes, SDL_GetTicks());
                break;
            }
            default: {
                KeyChanges changes;
                const uint32_t nowMs = SDL_GetTicks();
                if (pads_.handle(event, nowMs, changes)) session_.keysChanged(changes, nowMs);
                break;
            }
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
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESTORED:
                noteGeometry();
                [[fallthrough]];
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_EXPOSED:
                hidden_ = false;
                changes_.forget();
                break;
            case SDL_WINDOWEVENT_MOVED:
                noteGeometry();
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                feed_.otherEvent();
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                // The keys held go up in another window.
                feed_.otherEvent();
                session_.releaseKeys();
                break;
            default:
                break;
        }
    }

    void keyDown(const SDL_KeyboardEvent& event) {
        const SDL_Keysym& keysym = event.keysym;
        // The host's own keys never reach the program.
        const bool alt = (keysym.mod & KMOD_ALT) != 0;
        // The PC's BIOS kept Pause for itself; with Ctrl it is Break, which
        // this program never reads.
        if (keysym.scancode == SDL_SCANCODE_PAUSE) {
            feed_.otherEvent();
            if (event.repeat == 0 && (keysym.mod & KMOD_CTRL) == 0 && !session_.paused()) {
                session_.pause();
            }
            return;
        }
        if (keysym.scancode == SDL_SCANCODE_PRINTSCREEN || keysym.scancode == SDL_SCANCODE_F12) {
            feed_.otherEvent();
            if (event.repeat == 0 && (keysym.mod & KMOD_SHIFT) != 0) {
                toggleRecording();
            } else if (event.repeat == 0) {
                saveScreenshot();
            }
            return;
        }
        if (alt &&
            (keysym.scancode == SDL_SCANCODE_RETURN || keysym.scancode == SDL_SCANCODE_KP_ENTER)) {
            feed_.otherEvent();
            if (event.repeat == 0) toggleFullScreen();
            return;
        }
        KeyChanges changes;
        feed_.keyDown(heldKeyId(KeySource::keys, keysym.scancode), keyPressFromSdl(keysym),
                      event.repeat != 0, changes);
        session_.keysChanged(changes, SDL_GetTicks());
    }

    // The window's size, and the place of its frame where the desktop lets
    // a program place its window, while it is an ordinary window.
    void noteGeometry() {
        const Uint32 flags = SDL_GetWindowFlags(window_);
        if ((flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) != 0) {
            return;
        }
        SDL_GetWindowSize(window_, &kept_.width, &kept_.height);
        if (!kept_.placed) return;
        int x = 0;
        int y = 0;
        int top = 0;
        int left = 0;
        SDL_GetWindowPosition(window_, &x, &y);
        SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr);
        kept_.x = x - left;
        kept_.y = y - top;
    }

    void toggleFullScreen() {
        noteGeometry();
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        changes_.forget();
    }

    // The exact picture, and beside it the picture as the window shows it
    // at 4:3 (skyloom-0001.png and skyloom-0001-4x3.png), in the captures'
    // folder; a fading note over the picture gives the whole path.
    void saveScreenshot() {
        std::string name;
        std::string shown;
        std::string error;
        if (captures_.nextScreenshot(name, shown, error)) {
            captureShownScreen(image_);
            if (savePng(name, image_, error)) {
                if (writeShownPng(shown, image_, shownWidth, shownHeight, kept_.scaling, error)) {
                    std::fprintf(stderr, "skyloom: saved %s and %s\n", name.c_str(), shown.c_str());
                    note_.show("Saved " + name, ScreenNote::Clock::now());
                    return;
                }
                // Both or neither.
                std::remove(name.c_str());
            }
        }
        std::fprintf(stderr, "skyloom: %s\n", error.c_str());
        session_.captureFailed();
        note_.show("Screenshot not saved: " + error, ScreenNote::Clock::now());
    }

    // Shift+F12: a video in the captures' folder, skyloom-NNNN.mp4, until
    // the next Shift+F12 or the end; the title says so meanwhile, and a note
    // gives the whole path.
    void toggleRecording() {
        const bool wasRecording = session_.recording();
        std::string path;
        std::string message;
        bool done = false;
        if (wasRecording || captures_.nextVideo(path, message)) {
            done = session_.toggleRecording(path, message);
        } else {
            message = "cannot record a video: " + message;
            session_.captureFailed();
        }
        std::fprintf(stderr, "skyloom: %s\n", message.c_str());
        // The note says what became of it, the whole path or why not; a
        // failure stays in the title until the next recording.
        recordingFailed_ = !done;
        note_.show(sentenceCase(message), ScreenNote::Clock::now());
        showTitle();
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
        bool whole = false;
        const int count = changes_.update(picture, whole);
        const auto now = ScreenNote::Clock::now();
        if (!whole && count == 0 && presenter_->skipsUnchanged() && !note_.needsPainting(now)) {
            return;
        }
        const NoteView note = note_.view(now);
        presenter_->present(picture, changes_.rects(), count, whole, note);
        note_.painted(note.alpha);
    }

    WindowSettings kept_;  // placed only where windows are placed (not Wayland)
    SDL_Window* window_;
    std::unique_ptr<Presenter> presenter_;
    RealClock clock_;
    RetraceTimer retraces_;
    X11Wait x11Wait_;
    KeyEventFeed feed_;
    PictureChanges changes_;
    ScreenNote note_;
    SdlGamepads pads_;
    std::unique_ptr<VirtualGamepad> virtualPad_;
    ScreenImage image_;
    CaptureFolders captures_;
    bool hidden_ = false;
    bool closeRequested_ = false;
    bool windowLost_ = false;
    bool titlePaused_ = false;
    bool titleRecording_ = false;
    bool recordingFailed_ = false;  // the last recording asked for was not saved
    uint64_t framesShown_ = 0;
    RetraceTimer::Clock::time_point lastShown_{};
    RetraceTimer::Clock::duration longestGap_{};
};

bool given(const Options& options, std::string_view name) {
    for (const OptionRow* row : options.given) {
        if (row->name == name) return true;
    }
    return false;
}

}  // namespace

namespace {

int runWindow(const Options& options, std::string& whyNot) {
    std::string captureDir = options.captureDir;
    if (!captureDir.empty()) {
        std::string error;
        if (!wholeCaptureFolder(captureDir, error)) {
            std::fprintf(stderr, "skyloom: %s\n", error.c_str());
            return 2;
        }
    }
    SdlVideo video;
    if (!openVideo(video, whyNot)) return hostUnavailable;
    WindowHandle handle;
    handle.window =
        SDL_CreateWindow("Skyloom", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                         SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (handle.window == nullptr) {
        whyNot = SDL_GetError();
        return hostUnavailable;
    }
    showAppIcon(handle.window);
    watchX11Errors(handle.window);
    // The window as the last run left it, where the command line does not
    // say otherwise.
    const std::string settingsPath = options.noConfig ? "" : windowSettingsPath();
    WindowSettings settings;
    if (!settingsPath.empty()) {
        std::string warning;
        settings = readWindowSettings(settingsPath, warning);
        if (!warning.empty()) std::fprintf(stderr, "skyloom: %s\n", warning.c_str());
    }
    if (given(options, "--scaling")) settings.scaling = options.scaling;
    settings.fullscreen = settings.fullscreen || options.fullscreen;
    // Wayland leaves the place of a window to the compositor alone.
    const bool placesWindows = std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") != 0;
    WindowRequest request;
    request.scale = options.windowScale;
    request.width = settings.width;
    request.height = settings.height;
    request.placed = settings.placed && placesWindows;
    request.x = settings.x;
    request.y = settings.y;
    const WindowPlan plan = placeWindow(handle.window, request);
    settings.width = plan.width;
    settings.height = plan.height;
    settings.placed = placesWindows;
    settings.x = plan.x;
    settings.y = plan.y;
    // The minimum size first: SDL gives it to the window manager only for a
    // window that is not full screen, and then keeps it for when it leaves.
    SDL_SetWindowMinimumSize(handle.window, plan.minimumWidth, plan.minimumHeight);
    SDL_ShowWindow(handle.window);
    if (settings.fullscreen) SDL_SetWindowFullscreen(handle.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    std::unique_ptr<Presenter> presenter =
        choosePresenter(handle.window, options.present, settings.scaling, whyNot);
    if (!presenter) return hostUnavailable;
    if (options.showPresenter) {
        std::fprintf(stderr, "skyloom: presenting through %s\n", presenter->description().c_str());
    }

    // Gamepads are a bonus: without SDL's game controllers the window runs
    // on the keyboard alone.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    std::unique_ptr<VirtualGamepad> virtualPad;
    if (const char* script = std::getenv("SKYLOOM_VIRTUAL_GAMEPAD")) {
        // The test window may not have the focus SDL wants for pad events.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        virtualPad = std::make_unique<VirtualGamepad>();
        std::string error;
        if (!virtualPad->parse(script, error) || !virtualPad->plug(error)) {
            std::fprintf(stderr, "skyloom: SKYLOOM_VIRTUAL_GAMEPAD: %s\n", error.c_str());
            return 2;
        }
    }

    // Before the outputs: the session's quit signals replace the defaults.
    auto session = std::make_unique<Session>(options, 0);
    std::string error;
    if (!session->openOutputs(error)) {
        std::fprintf(stderr, "skyloom: %s\n", error.c_str());
        return 1;
    }
    ProgramEnded ended{0};
    {
        SDL_StartTextInput();
        // The host holds whole screen images: keep it off the stack.
        auto host = std::make_unique<WindowHost>(options, *session, handle.window,
                                                 std::move(presenter), settings, captureDir);
        if (virtualPad) host->playVirtualPad(std::move(virtualPad));
        if (plan.scaleCut) {
            host->showNote("--scale " + std::to_string(options.windowScale) + " does not fit: " +
                           std::to_string(plan.width) + " x " + std::to_string(plan.height));
        }
        ended = runSystem(*host);
        SDL_StopTextInput();
        if (options.reportFrameGaps) host->reportFrameGaps(options.refreshHz);
        // Not keeping them is no failure of the run.
        std::string keepError;
        if (!settingsPath.empty() &&
            !writeWindowSettings(settingsPath, host->settings(), keepError)) {
            std::fprintf(stderr, "skyloom: %s\n", keepError.c_str());
        }
    }
    if (!x11WindowLost()) SDL_DestroyWindow(handle.window);
    handle.window = nullptr;
    return session->finish(ended);
}

}  // namespace

int runWindowHost(const Options& options, std::string& whyNot) {
    const int status = runWindow(options, whyNot);
    // Without --window the program goes on without one: a display that the
    // environment asked for and that failed is said first.
    if (status == hostUnavailable && options.host == HostChoice::automatic && displayAskedFor()) {
        std::fprintf(stderr, "skyloom: cannot open a window: %s; going on without one\n",
                     whyNot.c_str());
    }
    return status;
}

}  // namespace skyloom
