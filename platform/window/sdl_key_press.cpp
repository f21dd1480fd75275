/*
 * Turns one SDL key event into the emulated PC's key, its character and the modifiers held with
 * it. The modifiers are settled first, because a later choice depends on them. Then the key is
 * looked for by place in a fixed table, next as a letter or digit of the user's layout, then as a
 * Latin letter by place for shortcuts, and last as a symbol. The first match wins, so the order of
 * these tests matters.
 */
#include "platform/window/sdl_key_press.h"

namespace skyloom {

namespace {

struct ScancodeKey {
    SDL_Scancode scancode;
    PcKey key;
};

// Keys known by their place on the keyboard, whatever the layout.
constexpr ScancodeKey placedKeys[] = {
    {SDL_SCANCODE_RETURN, PcKey::enter},
    {SDL_SCANCODE_RETURN2, PcKey::enter},
    {SDL_SCANCODE_ESCAPE, PcKey::escape},
    {SDL_SCANCODE_BACKSPACE, PcKey::backspace},
    {SDL_SCANCODE_TAB, PcKey::tab},
    {SDL_SCANCODE_SPACE, PcKey::space},
    {SDL_SCANCODE_UP, PcKey::up},
    {SDL_SCANCODE_DOWN, PcKey::down},
    {SDL_SCANCODE_LEFT, PcKey::left},
    {SDL_SCANCODE_RIGHT, PcKey::right},
    {SDL_SCANCODE_HOME, PcKey::home},
    {SDL_SCANCODE_END, PcKey::end},
    {SDL_SCANCODE_PAGEUP, PcKey::pageUp},
    {SDL_SCANCODE_PAGEDOWN, PcKey::pageDown},
    {SDL_SCANCODE_INSERT, PcKey::insert},
    {SDL_SCANCODE_DELETE, PcKey::del},
    {SDL_SCANCODE_F1, PcKey::f1},
    {SDL_SCANCODE_F2, PcKey::f2},
    {SDL_SCANCODE_F3, PcKey::f3},
    {SDL_SCANCODE_F4, PcKey::f4},
    {SDL_SCANCODE_F5, PcKey::f5},
    {SDL_SCANCODE_F6, PcKey::f6},
    {SDL_SCANCODE_F7, PcKey::f7},
    {SDL_SCANCODE_F8, PcKey::f8},
    {SDL_SCANCODE_F9, PcKey::f9},
    {SDL_SCANCODE_F10, PcKey::f10},
    {SDL_SCANCODE_F11, PcKey::f11},
    {SDL_SCANCODE_F12, PcKey::f12},
    {SDL_SCANCODE_KP_0, PcKey::keypad0},
    {SDL_SCANCODE_KP_1, PcKey::keypad1},
    {SDL_SCANCODE_KP_2, PcKey::keypad2},
    {SDL_SCANCODE_KP_3, PcKey::keypad3},
    {SDL_SCANCODE_KP_4, PcKey::keypad4},
    {SDL_SCANCODE_KP_5, PcKey::keypad5},
    {SDL_SCANCODE_KP_6, PcKey::keypad6},
    {SDL_SCANCODE_KP_7, PcKey::keypad7},
    {SDL_SCANCODE_KP_8, PcKey::keypad8},
    {SDL_SCANCODE_KP_9, PcKey::keypad9},
    {SDL_SCANCODE_KP_PERIOD, PcKey::keypadPeriod},
    {SDL_SCANCODE_KP_PLUS, PcKey::keypadPlus},
    {SDL_SCANCODE_KP_MINUS, PcKey::keypadMinus},
    {SDL_SCANCODE_KP_MULTIPLY, PcKey::keypadMultiply},
    {SDL_SCANCODE_KP_DIVIDE, PcKey::keypadDivide},
    {SDL_SCANCODE_KP_ENTER, PcKey::keypadEnter},
    {SDL_SCANCODE_LCTRL, PcKey::modifier},
    {SDL_SCANCODE_RCTRL, PcKey::modifier},
    {SDL_SCANCODE_LSHIFT, PcKey::modifier},
    {SDL_SCANCODE_RSHIFT, PcKey::modifier},
    {SDL_SCANCODE_LALT, PcKey::modifier},
    {SDL_SCANCODE_RALT, PcKey::modifier},
    {SDL_SCANCODE_LGUI, PcKey::modifier},
    {SDL_SCANCODE_RGUI, PcKey::modifier},
    {SDL_SCANCODE_MODE, PcKey::modifier},
    {SDL_SCANCODE_NUMLOCKCLEAR, PcKey::modifier},
    {SDL_SCANCODE_CAPSLOCK, PcKey::modifier},
    {SDL_SCANCODE_SCROLLLOCK, PcKey::modifier},
};

// The symbol keys by their place, with what they type on a US keyboard
// without Shift, which is what Ctrl goes by.
struct PlacedSymbol {
    SDL_Scancode scancode;
    char letter;
};
constexpr PlacedSymbol placedSymbols[] = {
    {SDL_SCANCODE_MINUS, '-'},       {SDL_SCANCODE_EQUALS, '='},
    {SDL_SCANCODE_LEFTBRACKET, '['}, {SDL_SCANCODE_RIGHTBRACKET, ']'},
    {SDL_SCANCODE_BACKSLASH, '\\'},  {SDL_SCANCODE_SEMICOLON, ';'},
    {SDL_SCANCODE_APOSTROPHE, '\''}, {SDL_SCANCODE_GRAVE, '`'},
    {SDL_SCANCODE_COMMA, ','},       {SDL_SCANCODE_PERIOD, '.'},
    {SDL_SCANCODE_SLASH, '/'},
};

// Gives 0 for a place not in the table, such as the extra key beside the left Shift on many
// European keyboards.
char letterOfSymbol(SDL_Scancode scancode) {
    for (const PlacedSymbol& placed : placedSymbols) {
        if (placed.scancode == scancode) return placed.letter;
    }
    return 0;
}

// SDL gives a key that types a character its Unicode value, and any other key its scancode with
// SDLK_SCANCODE_MASK set. So 233 (é) passes, while F13 and the unknown key 0 do not.
bool typesCharacter(SDL_Keycode sym) {
    return sym >= 32 && (sym & SDLK_SCANCODE_MASK) == 0;
}

}  // namespace

KeyPress keyPressFromSdl(const SDL_Keysym& keysym) {
    KeyPress press;
    const Uint16 mod = keysym.mod;
    press.shift = (mod & KMOD_SHIFT) != 0;
    press.numLock = (mod & KMOD_NUM) != 0;
    // The right Alt is AltGr on most layouts, which types characters; Ctrl
    // with it is how some systems report AltGr. Only the left Alt is Alt.
    const bool altGr = (mod & (KMOD_RALT | KMOD_MODE)) != 0;
    // AltGr hides both modifiers: left Ctrl with the right Alt comes out as neither Ctrl nor Alt,
    // so the character typed is not taken for a shortcut.
    press.alt = (mod & KMOD_LALT) != 0 && !altGr;
    press.ctrl = (mod & KMOD_CTRL) != 0 && !altGr;

    // This goes before the tests on sym because some of these keys have character codes too: Space
    // is 32 and would otherwise end up as a symbol.
    for (const ScancodeKey& placed : placedKeys) {
        if (placed.scancode == keysym.scancode) {
            press.key = placed.key;
            return press;
        }
    }
    const SDL_Keycode sym = keysym.sym;
    // Here the layout decides, not the place: on a French keyboard the key where a US one has Q
    // gives 'a'.
    if (sym >= SDLK_a && sym <= SDLK_z) {
        press.key = PcKey::letter;
        press.letter = static_cast<char>(sym);
    } else if (sym >= SDLK_0 && sym <= SDLK_9) {
        // Only where the layout gives a digit without Shift. The French top row gives signs such
        // as '&' instead, which end up as symbols with letter 0.
        press.key = PcKey::digit;
        press.letter = static_cast<char>(sym);
    } else if (keysym.scancode >= SDL_SCANCODE_A && keysym.scancode <= SDL_SCANCODE_Z &&
               (press.ctrl || press.alt)) {
        // A layout without Latin letters: Ctrl and Alt go by the key's place.
        press.key = PcKey::letter;
        // SDL numbers the scancodes A to Z in a row. On a Russian layout Ctrl with the key at C's
        // place has a Cyrillic sym, and 'a' + 2 gives 'c'. Without Ctrl or Alt the same key is a
        // symbol with letter 0.
        press.letter = static_cast<char>('a' + (keysym.scancode - SDL_SCANCODE_A));
    } else if (typesCharacter(sym)) {
        press.key = PcKey::symbol;
        press.letter = letterOfSymbol(keysym.scancode);
    }
    // A key that matched nothing keeps the key value KeyPress starts with, with the modifiers
    // filled in.
    return press;
}

}  // namespace skyloom
