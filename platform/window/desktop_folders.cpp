/*
 * Works out where a user's settings, pictures and videos belong, from the environment, the
 * password database and the desktop's user-dirs.dirs, and makes folders on request. userFolder
 * ties the lookups together: it reads user-dirs.dirs in the configuration folder, has
 * userDirFromText pick the line, and otherwise falls back to a fixed name below home. An empty
 * string means no answer and is tested before a path is built on it. Nothing is cached, so a
 * changed environment or file shows at the next call.
 */
#include "platform/window/desktop_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/window/small_file.h"

namespace skyloom {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The quoted value of a user-dirs.dirs line, its backslashes taken as the
// shell takes them inside double quotes; false when it is not quoted whole.
bool unquoted(std::string_view value, std::string& out) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return false;
    value = value.substr(1, value.size() - 2);
    out.clear();
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '"') return false;
        // Stepping on to the escaped character here keeps the quote test above from seeing it;
        // only a bare quote inside the value refuses it.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out += value[i];
    }
    return true;
}

}  // namespace

std::string homeFolder() {
    std::string home = environment("HOME");
    if (!home.empty()) return home;
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
        home = user->pw_dir;
    }
    return home;
}

std::string configFolder() {
    const std::string named = environment("XDG_CONFIG_HOME");
    if (!named.empty() && named[0] == '/') return named;
    const std::string home = homeFolder();
    return home.empty() ? "" : home + "/.config";
}

std::string userDirFromText(std::string_view text, std::string_view name, const std::string& home) {
    const std::string key = "XDG_" + std::string(name) + "_DIR=";
    std::string found;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.substr(0, key.size()) != key) continue;
        std::string value;
        if (!unquoted(trimmed(line.substr(key.size())), value)) continue;
        // The slash in the test keeps out names such as $HOMES/x. substr(5) drops just $HOME, so
        // $HOME/Pics with the home /home/u becomes /home/u/Pics. Without a home the line is passed
        // over, and a folder found on an earlier line stands.
        if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
            if (home.empty()) continue;
            found = home + value.substr(5);
        } else if (!value.empty() && value[0] == '/') {
            found = value;
        }
    }
    // A trailing slash would double in the names below it.
    while (found.size() > 1 && found.back() == '/')
        found.pop_back();
    return found;
}

std::string userFolder(UserFolder folder) {
    const std::string home = homeFolder();
    const bool pictures = folder == UserFolder::pictures;
    const std::string config = configFolder();
    if (!config.empty()) {
        // A file that cannot be read names no folder.
        std::string text;
        std::string why;
        readSmallFile(config + "/user-dirs.dirs", 64 * 1024, text, why);
        const std::string named = userDirFromText(text, pictures ? "PICTURES" : "VIDEOS", home);
        if (!named.empty()) return named;
    }
    if (home.empty()) return {};
    return home + (pictures ? "/Pictures" : "/Videos");
}

bool makeFolders(const std::string& path, mode_t mode, std::string& error) {
    struct stat status {};
    // mkdir makes one level at a time, so the parents come first: /a/b gives /a, then /a/b.
    // Starting at 1 passes over the leading slash.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string folder = path.substr(0, at);
        if (stat(folder.c_str(), &status) == 0) {
            if (S_ISDIR(status.st_mode)) continue;
            error = "cannot make the folder " + path + ": " + folder + " is not a folder";
            return false;
        }
        // Another process may have made the folder since the stat, so EEXIST is no failure.
        if (mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace skyloom
