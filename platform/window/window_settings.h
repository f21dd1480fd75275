#pragma once
// The window as it was when it last closed, kept between runs in
// $XDG_CONFIG_HOME/skyloom/skyloom.conf (~/.config when that is not set): a
// small file of key = value lines, which the program writes whole at its end
// (a temporary file, renamed over the old one):
//
//   # comment
//   width = 1280        the window's inside, in pixels, 1 to 32767
//   height = 960
//   x = 320             where the desktop lets a program place its window:
//   y = 30              the frame's top-left corner, -32768 to 32767
//   fullscreen = no     yes or no
//   scaling = sharp     sharp or nearest
//
// Every key may be left out; x and y, and width and height, go in pairs.
#include <string>
#include <string_view>

#include "platform/picture/sharp_scaler.h"

namespace skyloom {

struct WindowSettings {
    int width = 0;  // 0: no size kept
    int height = 0;
    bool placed = false;  // a position kept
    int x = 0;
    int y = 0;
    bool fullscreen = false;
    Scaling scaling = Scaling::sharp;
};

// The settings file's path; empty without a home folder.
std::string windowSettingsPath();

// Reads settings from a file's text; false with the line and what is wrong
// with it, and the settings left as they were.
bool parseWindowSettings(std::string_view text, WindowSettings& settings, std::string& problem);
std::string formatWindowSettings(const WindowSettings& settings);

// The file's settings. A missing file gives the defaults; one that cannot be
// read or is broken gives the defaults and a one-line warning that says why.
WindowSettings readWindowSettings(const std::string& path, std::string& warning);
// Writes the file whole, making its folder when it is missing; false with a
// message.
bool writeWindowSettings(const std::string& path, const WindowSettings& settings,
                         std::string& error);

}  // namespace skyloom
