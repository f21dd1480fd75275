#pragma once
// The folders a desktop keeps a user's things in, as the XDG base directory
// and user directory rules name them: the configuration folder
// ($XDG_CONFIG_HOME, else ~/.config) and the pictures and videos folders
// (from user-dirs.dirs there, else ~/Pictures and ~/Videos).
#include <sys/types.h>

#include <string>
#include <string_view>

namespace skyloom {

// $HOME, else the user's home in the password database; empty when neither
// names one.
std::string homeFolder();

// $XDG_CONFIG_HOME where it is an absolute path, else ~/.config; empty
// without a home.
std::string configFolder();

enum class UserFolder { pictures, videos };

// The desktop's folder for pictures or videos; empty without a home.
std::string userFolder(UserFolder folder);

// The folder that a user-dirs.dirs text gives for XDG_<name>_DIR ("PICTURES",
// "VIDEOS"): "$HOME/..." below home, or an absolute path; the last line that
// names it wins, as in the shell. Empty when no line gives one.
std::string userDirFromText(std::string_view text, std::string_view name, const std::string& home);

// Makes the folder, and those above it that are missing, with the mode
// (less the umask); false with the folder that could not be made, and why.
bool makeFolders(const std::string& path, mode_t mode, std::string& error);

}  // namespace skyloom
