// Any argument vector, built from NUL-separated input: parsed or refused with
// a message, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/common/options.h"

using namespace skyloom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words{"skyloom"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    Options options;
    std::string error;
    // Reading a key-script file is the only outside effect; keep to a
    // harmless path.
    for (const char* arg : argv) {
        if (std::string(arg) == "--keys-file") return 0;
    }
    if (!parseOptions(static_cast<int>(argv.size()), argv.data(), options, error) &&
        error.empty()) {
        std::abort();
    }
    return 0;
}
