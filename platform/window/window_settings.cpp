/*
 * Carries the window's settings between a WindowSettings and a small text file. On the way in,
 * parseWindowSettings cuts the text into lines and hands each pair to apply, which gathers values
 * in a Given; the caller's settings change only when the whole text has passed. On the way out,
 * formatWindowSettings builds the text and writeWindowSettings renames a finished temporary file
 * over the old one. Failures travel back as text in a string parameter.
 */
#include "platform/window/window_settings.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/input/decimal.h"
#include "platform/window/desktop_folders.h"
#include "platform/window/small_file.h"

namespace skyloom {

namespace {

constexpr size_t fileLimitBytes = 64 * 1024;
constexpr std::string_view header =
    "# Skyloom's window as it was when it last closed, written whole by the\n"
    "# program at its end (see skyloom(6), FILES). Options on the command line\n"
    "# win over it; skyloom --no-config neither reads nor writes it.\n";

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// Takes the sign off here and leaves the digits to parseDecimal, with a limit that depends on the
// sign: for -32768 to 32767 a minus allows a magnitude of 32768, no minus only 32767.
bool parseNumber(std::string_view text, int lowest, int highest, int& value) {
    const bool negative = !text.empty() && text[0] == '-';
    uint32_t magnitude = 0;
    // Widened before it is negated, because the lowest int has no positive counterpart among ints.
    const uint32_t limit =
        static_cast<uint32_t>(negative ? -static_cast<int64_t>(lowest) : highest);
    if (!parseDecimal(negative ? text.substr(1) : text, 0, limit, magnitude)) return false;
    value = negative ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
    // parseDecimal was given 0 as its lower bound, so a width of 0 gets this far and is refused
    // here.
    return value >= lowest;
}

// What the settings' lines gave, before their pairs are checked.
struct Given {
    WindowSettings settings;
    // The flags tell a key that was given from one left out; the value cannot, since x = 0 is a
    // real position.
    bool width = false;
    bool height = false;
    bool x = false;
    bool y = false;
};

// One key = value; false with what is wrong with it.
bool apply(std::string_view key, std::string_view value, Given& given, std::string& problem) {
    // A key given twice is no error: the later line overwrites the earlier one.
    WindowSettings& s = given.settings;
    if (key == "width" || key == "height") {
        int& size = key == "width" ? s.width : s.height;
        (key == "width" ? given.width : given.height) = true;
        if (parseNumber(value, 1, 32767, size)) return true;
        problem =
            std::string(key) + " takes a number of pixels from 1 to 32767, not " + quoted(value);
        return false;
    }
    if (key == "x" || key == "y") {
        (key == "x" ? given.x : given.y) = true;
        if (parseNumber(value, -32768, 32767, key == "x" ? s.x : s.y)) return true;
        problem = std::string(key) + " takes a position from -32768 to 32767, not " + quoted(value);
        return false;
    }
    if (key == "fullscreen") {
        if (value == "yes" || value == "no") {
            s.fullscreen = value == "yes";
            return true;
        }
        problem = "fullscreen takes yes or no, not " + quoted(value);
        return false;
    }
    if (key == "scaling") {
        if (value == "sharp" || value == "nearest") {
            s.scaling = value == "sharp" ? Scaling::sharp : Scaling::nearest;
            return true;
        }
        problem = "scaling takes sharp or nearest, not " + quoted(value);
        return false;
    }
    problem = "no setting is called " + quoted(key);
    return false;
}

}  // namespace

std::string windowSettingsPath() {
    const std::string config = configFolder();
    // Joined to an empty folder, the path would point at /skyloom in the root of the file system.
    return config.empty() ? "" : config + "/skyloom/skyloom.conf";
}

bool parseWindowSettings(std::string_view text, WindowSettings& settings, std::string& problem) {
    Given given;
    // The count goes up in the loop's header, so blank and comment lines count too and the number
    // in a message matches the file.
    for (int number = 1; !text.empty(); ++number) {
        const size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // On a last line without a newline, end + 1 would wrap to 0 and the same text would be
        // read forever.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line[0] == '#') continue;
        // The first equals sign splits the line; a later one belongs to the value.
        const size_t equals = line.find('=');
        std::string why;
        if (equals == std::string_view::npos) {
            why = quoted(line) + " is not key = value";
        } else if (apply(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)), given,
                         why)) {
            continue;
        }
        problem = "line " + std::to_string(number) + ": " + why;
        return false;
    }
    // Checked after the loop, so the two halves of a pair may stand in either order and apart.
    if (given.width != given.height) {
        problem = given.width ? "width without height" : "height without width";
        return false;
    }
    if (given.x != given.y) {
        problem = given.x ? "x without y" : "y without x";
        return false;
    }
    // Both flags are equal by now, so one answers for the pair.
    given.settings.placed = given.x;
    settings = given.settings;
    return true;
}

std::string formatWindowSettings(const WindowSettings& settings) {
    std::string text(header);
    // A size of 0 is left out because apply would refuse it on the next run, and the whole file
    // with it.
    if (settings.width > 0 && settings.height > 0) {
        text += "width = " + std::to_string(settings.width) + "\n";
        text += "height = " + std::to_string(settings.height) + "\n";
    }
    // The flag decides, not the numbers: 0, 0 is a position worth keeping.
    if (settings.placed) {
        text += "x = " + std::to_string(settings.x) + "\n";
        text += "y = " + std::to_string(settings.y) + "\n";
    }
    text += std::string("fullscreen = ") + (settings.fullscreen ? "yes" : "no") + "\n";
    text += std::string("scaling = ") +
            (settings.scaling == Scaling::nearest ? "nearest" : "sharp") + "\n";
    return text;
}

WindowSettings readWindowSettings(const std::string& path, std::string& warning) {
    WindowSettings settings;
    const std::string defaults = "; the window starts from its defaults";
    std::string text;
    std::string why;
    if (!readSmallFile(path, fileLimitBytes, text, why)) {
        // A failure without a reason passes in silence.
        if (!why.empty()) warning = "cannot read " + path + ": " + why + defaults;
        return settings;
    }
    std::string problem;
    // A failed parse has not touched settings, so the defaults are what is returned.
    if (!parseWindowSettings(text, settings, problem)) {
        warning = path + ", " + problem + defaults;
    }
    return settings;
}

bool writeWindowSettings(const std::string& path, const WindowSettings& settings,
                         std::string& error) {
    const std::string failed = "cannot keep the window's settings in " + path + ": ";
    const size_t slash = path.rfind('/');
    // The configuration folders are the user's alone, as the XDG rules ask.
    std::string why;
    // A bare file name, or one directly under the root, has no folder to make.
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash), 0700, why)) {
        error = failed + why;
        return false;
    }
    // In the same folder as the target, so that the rename stays within one file system. mkstemp
    // replaces the six X's in place, and temporary then holds the real name.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = failed + std::strerror(errno);
        return false;
    }
    const std::string text = formatWindowSettings(settings);
    size_t done = 0;
    int problem = 0;
    // write may take only part of the text, so done moves on by what it took. An interrupted call
    // is repeated; a return of 0 becomes EIO rather than an endless loop.
    while (done < text.size() && problem == 0) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) problem = wrote < 0 ? errno : EIO;
        if (wrote > 0) done += static_cast<size_t>(wrote);
    }
    // Closed after a failed write as well, but the first error is the one reported.
    if (close(fd) != 0 && problem == 0) problem = errno;
    // Reached with the text fully written and closed; until then the old file stays as it was.
    if (problem == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) problem = errno;
    if (problem == 0) return true;
    // unlink may change errno, which is why the cause was saved in problem.
    unlink(temporary.c_str());
    error = failed + std::strerror(problem);
    return false;
}

}  // namespace skyloom
