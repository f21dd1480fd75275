#pragma once
// A browser keydown event in the terms of the PC keyboard: the key's place
// from KeyboardEvent.code, its character from KeyboardEvent.key, and whether
// the page should keep the browser from acting on it.
#include <cstdint>
#include <string_view>

#include "base/short_text.h"
#include "platform/input/pc_keyboard.h"

namespace skyloom {

struct BrowserKeyEvent {
    std::string_view key;   // KeyboardEvent.key: "a", "A", "ArrowUp", "Dead", ...
    std::string_view code;  // KeyboardEvent.code: "KeyA", "Numpad8", ...
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
    bool altGraph = false;      // getModifierState("AltGraph")
    bool numLockReport = true;  // getModifierState("NumLock"), where the browser has it
};

struct BrowserKeyResult {
    KeyString key;         // what goes into the keyboard queue (may be empty)
    bool keepFromBrowser;  // preventDefault: the key is the PC's, not the page's
    bool pause;            // the Pause key: the machine stops until the next key
};

// The PC key of a browser key code; PcKey::other for a code it does not know.
KeyPress browserKeyPress(const BrowserKeyEvent& event);

BrowserKeyResult translateBrowserKey(const BrowserKeyEvent& event);

// The physical key of an event as a number under 2^24, the same for its
// keydown and its keyup: from KeyboardEvent.code, whatever the key types
// with the modifiers of the moment, or from .key where the browser names no
// code (a virtual keyboard's key).
uint32_t browserKeyCode(const BrowserKeyEvent& event);

// The one Unicode character that a KeyboardEvent.key names, or 0 when it names
// a key ("Enter", "Shift") or is not one character; the replacement
// character when it is bytes that are no UTF-8.
char32_t singleCharacter(std::string_view key);

}  // namespace skyloom
