/*
 * Finds where screenshots and videos go and picks names there that no file has yet. A folder given
 * by the user is first made absolute and checked; without one, captures go to a subfolder of the
 * user's pictures or videos folder. Each request settles the folder anew, then counts upward from
 * a number kept between calls. Failures return false with the reason in the error string.
 */
#include "platform/window/capture_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/window/desktop_folders.h"

namespace skyloom {

namespace {

constexpr int lastNumber = 9999;

bool unused(const std::string& path) {
    return access(path.c_str(), F_OK) != 0;
}

// The longest ending here, "-4x3.png", makes 21 characters plus the terminating zero, so the
// 32-byte buffer holds it; a longer ending must still fit.
std::string numbered(const std::string& folder, int number, const char* ending) {
    char name[32];
    std::snprintf(name, sizeof name, "/skyloom-%04d%s", number, ending);
    return folder + name;
}

}  // namespace

bool wholeCaptureFolder(std::string& path, std::string& error) {
    const std::string given = path;
    if (path[0] != '/') {
        // With a null buffer getcwd allocates the result itself, hence the free below.
        char* here = getcwd(nullptr, 0);
        if (here == nullptr) {
            error = "--capture-dir " + given + ": the working folder has no name";
            return false;
        }
        path = std::string(here) + "/" + path;
        std::free(here);
    }
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        error = "--capture-dir " + given + " is not a folder";
        return false;
    }
    // "/" alone keeps its slash; "/a/b//" becomes "/a/b", so the names appended later, which begin
    // with a slash, follow directly.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return true;
}

bool CaptureFolders::folder(bool pictures, std::string& path, std::string& error) const {
    path = chosen_;
    if (path.empty()) {
        const std::string desktop =
            userFolder(pictures ? UserFolder::pictures : UserFolder::videos);
        if (desktop.empty()) {
            error = std::string("no folder for ") + (pictures ? "pictures" : "videos") +
                    ": there is no home folder";
            return false;
        }
        path = desktop + "/Skyloom";
    }
    // Made again if it went away meanwhile.
    return makeFolders(path, 0777, error);
}

bool CaptureFolders::nextScreenshot(std::string& exact, std::string& shown, std::string& error) {
    std::string where;
    if (!folder(true, where, error)) return false;
    for (; nextShot_ <= lastNumber; ++nextShot_) {
        exact = numbered(where, nextShot_, ".png");
        shown = numbered(where, nextShot_, "-4x3.png");
        // Both pictures of a shot share one number, so if either name is taken the number is
        // skipped for both.
        if (unused(exact) && unused(shown)) {
            ++nextShot_;
            return true;
        }
    }
    error = "no free screenshot name left in " + where;
    return false;
}

bool CaptureFolders::nextVideo(std::string& path, std::string& error) {
    std::string where;
    if (!folder(false, where, error)) return false;
    for (; nextVideo_ <= lastNumber; ++nextVideo_) {
        path = numbered(where, nextVideo_, ".mp4");
        if (unused(path)) {
            // Moves on before returning, so the next call gives another name even if this file has
            // not been created yet.
            ++nextVideo_;
            return true;
        }
    }
    error = "no free video name left in " + where;
    return false;
}

}  // namespace skyloom
