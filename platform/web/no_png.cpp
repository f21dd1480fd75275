// The browser build has no libpng and writes no files: the headless host it
// runs for scripted flights is never asked for a screenshot there.
#include "platform/outputs/png_file.h"

namespace skyloom {

bool writePng(const std::string& path, const ScreenImage&, std::string& error) {
    error = "cannot write " + path + ": the browser writes no PNG files";
    return false;
}

}  // namespace skyloom
