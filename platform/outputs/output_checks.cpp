/*
 * Decides whether the files a run is asked to write can be written and are all different ones.
 * checkOutputs first notes which files the key script, the standard streams and /dev/null are.
 * Each output then goes through followLinks and identify, and is compared with those and with the
 * outputs before it. The first problem ends the check with a message.
 */
#include "platform/outputs/output_checks.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/outputs/record_file.h"

namespace skyloom {

namespace {

// Which file a path names: the file itself when it exists, else the path
// made absolute through its folder's real path.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;
    bool operator==(const FileIdentity& other) const {
        // Device and inode match however the path is spelled. A missing file has neither, so its
        // path decides.
        if (exists != other.exists) return false;
        return exists ? device == other.device && inode == other.inode : path == other.path;
    }
};

bool identify(const std::string& path, FileIdentity& identity, std::string& error) {
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) {
        identity.exists = true;
        identity.device = status.st_dev;
        identity.inode = status.st_ino;
        if (S_ISDIR(status.st_mode)) {
            error = "cannot write " + path + ": it is a directory";
            return false;
        }
        if (access(path.c_str(), W_OK) != 0) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    // Only a missing file may go on, as it can still be created. A missing folder gives ENOENT too
    // and is caught by realpath below.
    if (errno != ENOENT) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const size_t slash = path.rfind('/');
    // The slash stays with the folder, so that "/a" gives "/" and not an empty name; "out/a" gives
    // "out/" and "a", and a bare "a" gives ".".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char real[PATH_MAX];
    if (realpath(folder.c_str(), real) == nullptr || access(real, W_OK) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // An empty path gets as far as this: stat finds nothing and its folder becomes ".".
    if (name.empty() || name.size() > NAME_MAX) {
        error = "cannot write " + path + ": " + std::strerror(name.empty() ? EISDIR : ENAMETOOLONG);
        return false;
    }
    identity.path = std::string(real) + "/" + name;
    return true;
}

}  // namespace

bool followLinks(const std::string& path, std::string& target, std::string& error) {
    target = path;
    // The limit ends links that lead in a circle. A chain of 39 still resolves; after the 40th the
    // answer is ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        // A target that can't be examined also ends the walk with success, so a link to a file not
        // yet there yields that file's path. identify reports any real trouble.
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
        char link[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), link, sizeof link);
        // readlink neither ends the text with a zero nor tells when it cuts it, so a full buffer
        // is taken as too long.
        if (length < 0 || static_cast<size_t>(length) == sizeof link) {
            error =
                "cannot write " + path + ": " + std::strerror(length < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        std::string next(link, static_cast<size_t>(length));
        const size_t slash = target.rfind('/');
        // A relative link counts from the folder it lies in: "out/a" leading to "b" becomes
        // "out/b".
        if (!next.empty() && next.front() != '/' && slash != std::string::npos) {
            next = target.substr(0, slash + 1) + next;
        }
        target = next;
    }
    error = "cannot write " + path + ": " + std::strerror(ELOOP);
    return false;
}

bool checkOutputs(const std::vector<NamedOutput>& named, const std::string& keysPath,
                  std::string& error) {
    struct Output {
        const NamedOutput& named;
        FileIdentity identity;
    };
    std::vector<Output> outputs;
    for (const NamedOutput& output : named)
        outputs.push_back({output, {}});
    // Left as it is, with no file and an empty path, an identity like this matches no output,
    // since identify gives a missing file a path that is never empty.
    FileIdentity keyFile;
    struct stat status {};
    if (!keysPath.empty() && stat(keysPath.c_str(), &status) == 0) {
        keyFile = {true, status.st_dev, status.st_ino, {}};
    }
    FileIdentity standardOutput;
    if (fstat(STDOUT_FILENO, &status) == 0) {
        standardOutput = {true, status.st_dev, status.st_ino, {}};
    }
    FileIdentity standardError;
    if (fstat(STDERR_FILENO, &status) == 0) {
        standardError = {true, status.st_dev, status.st_ino, {}};
    }
    // Any number of outputs may be thrown away.
    FileIdentity nowhere;
    if (stat("/dev/null", &status) == 0) nowhere = {true, status.st_dev, status.st_ino, {}};
    for (size_t i = 0; i < outputs.size(); ++i) {
        Output& output = outputs[i];
        const std::string name = output.named.option + " " + output.named.path;
        // A link is checked as the file it leads to, there or not yet.
        std::string target;
        if (!followLinks(output.named.path, target, error)) return false;
        if (!identify(target, output.identity, error)) {
            // The message names the file the link leads to; the user is shown the path as typed.
            if (target != output.named.path) {
                const size_t at = error.find(target);
                if (at != std::string::npos) error.replace(at, target.size(), output.named.path);
            }
            return false;
        }
        // This has to come before the other comparisons: with standard output sent to /dev/null,
        // an output there would otherwise be refused.
        if (output.identity == nowhere) continue;
        if (output.identity == keyFile) {
            error = name + " would overwrite the key script it reads";
            return false;
        }
        if (output.identity == standardOutput) {
            error = name + " is standard output, where the program writes its text screen";
            return false;
        }
        if (output.identity == standardError) {
            error = name + " is standard error, where the program writes its messages";
            return false;
        }
        if (output.identity.exists && lockedByAnother(target)) {
            error = name + " is being written by another Skyloom";
            return false;
        }
        // Only earlier outputs are compared, as the later ones have no identity yet; each pair
        // still meets once.
        for (size_t j = 0; j < i; ++j) {
            if (outputs[j].identity == output.identity) {
                error = outputs[j].named.option + " " + outputs[j].named.path + " and " + name +
                        " name the same file";
                return false;
            }
        }
    }
    return true;
}

}  // namespace skyloom
