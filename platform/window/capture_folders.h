#pragma once
// Where the window's screenshots and videos go: into a Skyloom folder in
// the desktop's pictures folder and in its videos folder (desktop_folders),
// or into the one folder that --capture-dir names; each made when first
// needed. Captures are numbered: skyloom-0001.png and skyloom-0001-4x3.png,
// skyloom-0001.mp4, the first number whose names are free.
#include <string>

namespace skyloom {

// --capture-dir's folder as a whole path, a relative one taken from the
// working folder; false with a message when something other than a folder
// is in its place (a folder not there yet is made when first needed).
bool wholeCaptureFolder(std::string& path, std::string& error);

class CaptureFolders {
  public:
    // chosen: --capture-dir's folder, absolute; empty for the desktop's.
    explicit CaptureFolders(std::string chosen) : chosen_(std::move(chosen)) {}

    // The whole paths of the next screenshot: the exact screen and the
    // screen as shown. False with why not (the folder cannot be made).
    bool nextScreenshot(std::string& exact, std::string& shown, std::string& error);
    // The whole path of the next video; false with why not.
    bool nextVideo(std::string& path, std::string& error);

  private:
    bool folder(bool pictures, std::string& path, std::string& error) const;

    std::string chosen_;
    int nextShot_ = 1;
    int nextVideo_ = 1;
};

}  // namespace skyloom
