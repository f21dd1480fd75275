#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/outputs/output_checks.h"
#include "platform/outputs/png_file.h"

namespace skyloom {

namespace {

// The process's umask, read once: reading it means setting it for a moment.
mode_t creationMask() {
    static const mode_t mask = [] {
        const mode_t current = umask(022);
        umask(current);
        return current;
    }();
    return mask;
}

// writePng, its message naming the file asked for rather than the one
// written.
bool writePngAs(const std::string& file, const std::string& asked, const ScreenImage& image,
                std::string& error) {
    if (writePng(file, image, error)) return true;
    const size_t at = error.find(file);
    if (at != std::string::npos) error.replace(at, file.size(), asked);
    return false;
}

}  // namespace

bool savePng(const std::string& asked, const ScreenImage& image, std::string& error) {
    // A link is kept: the file it leads to is the one written.
    std::string path;
    if (!followLinks(asked, path, error)) return false;
    const std::string failed = "cannot write " + asked + ": ";
    struct stat existing {};
    const bool replaces = stat(path.c_str(), &existing) == 0;
    if (replaces && !S_ISREG(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode)) {
            error = failed + std::strerror(EISDIR);
            return false;
        }
        return writePngAs(path, asked, image, error);
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string partial = folder + ".skyloom-png-XXXXXX";
    const int fd = mkstemp(partial.data());
    if (fd < 0) {
        error = failed + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file for its owner only: give it the mode a file
    // created by name would have, or the one of the file it replaces.
    const mode_t mode = replaces ? existing.st_mode & 07777 : 0666 & ~creationMask();
    const int modeError = fchmod(fd, mode) == 0 ? 0 : errno;
    const int closeError = close(fd) == 0 ? 0 : errno;
    if (modeError != 0 || closeError != 0) {
        error = failed + std::strerror(modeError != 0 ? modeError : closeError);
        std::remove(partial.c_str());
        return false;
    }
    if (!writePngAs(partial, asked, image, error)) {
        std::remove(partial.c_str());
        return false;
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        error = failed + std::strerror(errno);
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

}  // namespace skyloom
