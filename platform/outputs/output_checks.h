#pragma once
// The files a run will write, checked before anything runs and without
// creating anything.
#include <string>
#include <vector>

namespace skyloom {

// An output and the option that names it ("--trace", say).
struct NamedOutput {
    std::string option;
    std::string path;
};

// Whether every output can be written, and no two outputs, and no output and
// the key file, standard output or standard error, are the same file, once
// every symbolic link is followed; and that no other Skyloom is writing one.
// False with a message.
bool checkOutputs(const std::vector<NamedOutput>& outputs, const std::string& keysPath,
                  std::string& error);

// The path a write to `path` lands on: every symbolic link of its last part
// followed, a link to a file not there yet included (the folders' links the
// system follows itself). False with a message on a loop of links.
bool followLinks(const std::string& path, std::string& target, std::string& error);

}  // namespace skyloom
