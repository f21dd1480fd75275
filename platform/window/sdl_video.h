#pragma once
// SDL's video, opened on the display the environment names (DISPLAY,
// WAYLAND_DISPLAY, SDL_VIDEODRIVER); when it cannot be, why not, with the
// display named: the X display that no server answers for, the Wayland
// compositor that is not there.
#include <string>

namespace skyloom {

// SDL's video for as long as it lives.
struct SdlVideo {
    bool up = false;
    SdlVideo() = default;
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
    ~SdlVideo();
};

// Opens SDL's video on a display that draws somewhere; false with why not.
bool openVideo(SdlVideo& video, std::string& whyNot);

// Whether the environment names a display or a video driver: then a window
// that cannot be opened is worth a word even where the program goes on
// without one.
bool displayAskedFor();

}  // namespace skyloom
