// Any bytes as a key script: parsed or refused with a message, never a crash;
// what parses writes back to tokens that parse to the same keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/input/key_script.h"

using namespace skyloom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    KeyScript script;
    std::string error;
    if (!parseKeyScript(text, script, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (const ScriptedKey& scripted : script.keys) {
        KeyScript again;
        if (!parseKeyScript(keyToken(scripted.key), again, error) || again.keys.size() != 1 ||
            again.keys[0].key.view() != scripted.key.view()) {
            std::abort();
        }
    }
    return 0;
}
