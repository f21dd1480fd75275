#pragma once
// What a PC keyboard sends for a key press, for every host that has a real
// keyboard (window, terminal, browser). Hosts describe a press in these
// library-neutral terms; the rules that turn it into the PC's key string live
// here once.
#include <cstdint>

#include "base/short_text.h"

namespace skyloom {

enum class PcKey : uint8_t {
    other,     // a key the PC keyboard has no code for here
    modifier,  // Shift, Ctrl, Alt, GUI, NumLock, CapsLock alone: nothing
    letter,    // A to Z by position; KeyPress::letter holds 'a'..'z'
    digit,     // the main row's 0 to 9; KeyPress::letter holds '0'..'9'
    symbol,    // any other key that types a character; KeyPress::letter holds
               // what it types on a US keyboard without Shift, where known
    space,
    enter,
    escape,
    backspace,
    tab,
    up,
    down,
    left,
    right,
    home,
    end,
    pageUp,
    pageDown,
    insert,
    del,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    keypad0,
    keypad1,
    keypad2,
    keypad3,
    keypad4,
    keypad5,
    keypad6,
    keypad7,
    keypad8,
    keypad9,
    keypadPeriod,
    keypadPlus,
    keypadMinus,
    keypadMultiply,
    keypadDivide,
    keypadEnter,
};

struct KeyPress {
    PcKey key = PcKey::other;
    char letter = 0;  // for letter, digit and symbol
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool numLock = true;
};

struct KeyPressResult {
    KeyString key;     // what the press sends on its own (may be empty)
    bool textFollows;  // the press types a character that the host's text
                       // event will carry; that event, not this one, queues it
};

// The key string of a key press, or that the character comes as text.
KeyPressResult translateKeyPress(const KeyPress& press);

// The key string for a typed character (Unicode), in code page 437; empty
// for a character the PC cannot type.
KeyString translateTypedCharacter(char32_t character);

}  // namespace skyloom
