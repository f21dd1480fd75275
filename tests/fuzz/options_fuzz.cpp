// Any argument vector, built from NUL-separated input: parsed or refused with
// a message, never a crash. The input after the first byte 0xFF is the content
// of a key-script file: every --keys-file reads it, whatever path it names.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/options/options.h"

using namespace skyloom;

namespace {

// One file for the whole run, rewritten for each input.
const std::string& keyFilePath() {
    static const std::string path = [] {
        char pattern[] = "/tmp/skyloom-options-fuzz-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        return std::string(pattern);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t arguments = 0;
    while (arguments < size && data[arguments] != 0xFF)
        ++arguments;
    std::vector<std::string> words{"skyloom"};
    std::string word;
    for (size_t i = 0; i < arguments; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);
    for (size_t i = 1; i + 1 < words.size(); ++i) {
        if (words[i] == "--keys-file") words[i + 1] = keyFilePath();
    }
    if (std::FILE* file = std::fopen(keyFilePath().c_str(), "wb")) {
        if (arguments < size) std::fwrite(data + arguments + 1, 1, size - arguments - 1, file);
        std::fclose(file);
    }
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    Options options;
    std::string error;
    if (!parseOptions(static_cast<int>(argv.size()), argv.data(), options, error) &&
        error.empty()) {
        std::abort();
    }
    return 0;
}
