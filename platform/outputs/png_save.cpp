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

}  // namespace

bool savePng(const std::string& asked, const ScreenImage& image, std::string& error) {
    // A link is kept: the file it leads to is the one written.
    std::string path;
    if (!followLinks(asked, path, error)) return false;
    if (path != asked) {
        const bool saved = savePng(path, image, error);
        const size_t at = error.find(path);
        if (!saved && at != std::string::npos) error.replace(at, path.size(), asked);
        return saved;
    }
    struct stat existing {};
    const bool replaces = stat(path.c_str(), &existing) == 0;
    if (replaces && !S_ISREG(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode)) {
            error = "cannot write " + path + ": " + std::strerror(EISDIR);
            return false;
        }
        return writePng(path, image, error);
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string partial = folder + ".skyloom-png-XXXXXX";
    const int fd = mkstemp(partial.data());
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file for its owner only: give it the mode a file
    // created by name would have, or the one of the file it replaces.
    const mode_t mode = replaces ? existing.st_mode & 07777 : 0666 & ~creationMask();
    const int modeError = fchmod(fd, mode) == 0 ? 0 : errno;
    const int closeError = close(fd) == 0 ? 0 : errno;
    if (modeError != 0 || closeError != 0) {
        error =
            "cannot write " + path + ": " + std::strerror(modeError != 0 ? modeError : closeError);
        std::remove(partial.c_str());
        return false;
    }
    if (!writePng(partial, image, error)) {
        std::remove(partial.c_str());
        const size_t named = error.find(partial);
        if (named != std::string::npos) error.replace(named, partial.size(), path);
        return false;
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

}  // namespace skyloom
