/*
 * Reads a small regular file into a string, with a reason in words when it can't, and trims blanks
 * off a piece of text. The file is opened first and then examined through its descriptor, so the
 * checks and the reading concern the same file even if the path changes meanwhile.
 */
#include "platform/window/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace skyloom {

bool readSmallFile(const std::string& path, size_t limit, std::string& text, std::string& why) {
    text.clear();
    why.clear();
    // Not blocked by a pipe that has no writer: it is refused below.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A missing file returns false with why empty, which lets the caller tell it from a real
        // failure.
        if (errno != ENOENT) why = std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        why = S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a file";
    } else if (static_cast<uint64_t>(status.st_size) > limit) {
        why = "it is larger than the " + std::to_string(limit / 1024) + " KiB such a file holds";
    } else {
        text.resize(static_cast<size_t>(status.st_size));
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t got = read(fd, text.data() + done, text.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) why = std::strerror(errno);
            // A read of 0 means the file shrank after fstat; the text is then cut to what was
            // read.
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        text.resize(done);
    }
    close(fd);
    if (!why.empty()) text.clear();
    return why.empty();
}

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    // Can't be npos, since a character that is not blank was found above.
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace skyloom
