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
// the key file or standard output, are the same file; false with a message.
bool checkOutputs(const std::vector<NamedOutput>& outputs, const std::string& keysPath,
                  std::string& error);

}  // namespace skyloom
