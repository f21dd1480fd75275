// Any browser keydown event: a key and a code of any bytes and any
// modifiers. Never a crash; a well-formed PC key string or none; the page
// keeps only keys that the PC gets and its Pause; the system key's
// combinations go to the desktop.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/web/browser_keys.h"

using namespace skyloom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte holds the modifiers; the rest is the key and the code,
    // parted by a byte 0.
    const uint8_t modifiers = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t part = rest.find('\0');
    BrowserKeyEvent event;
    event.key = rest.substr(0, part);
    event.code = part == std::string_view::npos ? std::string_view{} : rest.substr(part + 1);
    event.shift = (modifiers & 1) != 0;
    event.ctrl = (modifiers & 2) != 0;
    event.alt = (modifiers & 4) != 0;
    event.meta = (modifiers & 8) != 0;
    event.altGraph = (modifiers & 16) != 0;
    event.numLockReport = (modifiers & 32) != 0;

    const char32_t character = singleCharacter(event.key);
    if (character > 0x10FFFF || (character >= 0xD800 && character < 0xE000)) std::abort();

    const BrowserKeyResult result = translateBrowserKey(event);
    const KeyString& key = result.key;
    const bool well = key.length == 0 || (key.length == 1 && key.byte(0) != 0) ||
                      (key.length == 2 && key.byte(0) == 0);
    if (!well) std::abort();
    // Only the Pause key (and Ctrl+Pause, Break) is kept from the browser
    // without a key: the machine's own.
    if (result.keepFromBrowser && key.length == 0 && event.code != "Pause") std::abort();
    if (result.pause && event.code != "Pause") std::abort();
    if (event.meta && key.length != 0) std::abort();
    return 0;
}
