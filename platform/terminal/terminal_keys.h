#pragma once
// What a text terminal sends for the keys, turned into the PC keyboard's key
// strings. The bytes and escape sequences are read back into the key presses
// they stand for (PcKey, with Shift, Ctrl and Alt), and the keyboard rules of
// pc_keyboard.h make the key strings, as for the window and the browser.
// Calls no library: the terminal's own sequences come from its terminfo
// entry through the caller.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/short_text.h"
#include "platform/input/pc_keyboard.h"

namespace skyloom {

// An answer the terminal sends to a question of the host's, which is no key.
struct TerminalReport {
    enum class Kind : uint8_t {
        status,         // the device status report's answer (CSI 0 n)
        mode,           // DECRPM, the state of a DEC private mode (CSI ? mode ; state $ y)
        keyboardFlags,  // the kitty keyboard protocol's flags (CSI ? flags u): it is spoken
    };
    Kind kind = Kind::status;
    int mode = 0;   // the mode asked about
    int state = 0;  // 0 unknown to the terminal, 1 set, 2 reset, 3 always set, 4 always reset
};

// A key as the terminal reports it: typed (the terminal says nothing of it
// going up), or, where the terminal speaks the kitty keyboard protocol with
// its event types, going down or up. A key's id stays the same from down
// to up, whatever the modifiers do in between.
struct TerminalKey {
    enum class Action : uint8_t { typed, down, up };
    KeyString key;  // what it types (down and typed)
    Action action = Action::typed;
    uint32_t id = 0;  // for down and up
};

// A sequence that the terminal's description says one of its keys sends.
struct TerminalSequence {
    std::string bytes;
    KeyPress press;
};

// The character of a byte past ASCII in a locale whose character set is one
// byte a character; 0 for none.
using ByteCharacter = char32_t (*)(uint8_t byte);

class TerminalKeys {
  public:
    // The terminal's own sequences are matched first, then the ones that
    // xterm and the terminals after it send. Without byteCharacter the
    // bytes past ASCII are UTF-8.
    explicit TerminalKeys(std::vector<TerminalSequence> own = {},
                          ByteCharacter byteCharacter = nullptr);

    // Bytes as they arrive; the keys they complete become ready.
    void receive(std::string_view bytes);
    // Whether bytes wait for the rest of a sequence (Esc alone, part of an
    // escape sequence or of a UTF-8 character).
    bool waiting() const { return !pending_.empty(); }
    // Nothing more came in time: what waits is taken as it stands (Esc as
    // Esc, Esc and O as Alt+O).
    void timeOut();
    // The next key ready, in the order typed.
    bool nextKey(TerminalKey& key);
    // The same for the keys that type something (typed, or going down).
    bool nextKey(KeyString& key);
    bool hasKey() const { return taken_ < ready_.size(); }
    // The terminal reports keys going down and up (the kitty keyboard
    // protocol, asked for): a key sequence without an event type is a key
    // going down.
    void reportKeyEvents(bool on) { keyEvents_ = on; }
    // The next answer of the terminal's that came among the keys.
    bool nextReport(TerminalReport& report);

  private:
    // What the bytes at the start of text stand for: a key (maybe one that
    // sends nothing) and how many bytes it took, or 0 bytes when more are
    // needed to say.
    struct Decoded {
        KeyString key;
        size_t length;
        bool isReport = false;
        TerminalReport report{};
        TerminalKey::Action action = TerminalKey::Action::typed;
        uint32_t id = 0;
        bool dropped = false;  // a key the terminal repeats by itself: no key here
    };
    Decoded decode(std::string_view text, bool final) const;
    Decoded decodeEscape(std::string_view text, bool final) const;
    Decoded decodeText(std::string_view text, bool final) const;
    void decodePending(bool final);

    std::vector<TerminalSequence> own_;
    ByteCharacter byteCharacter_;
    std::string pending_;             // bytes not yet decoded
    std::vector<TerminalKey> ready_;  // keys decoded, not yet taken
    size_t taken_ = 0;                // of ready_
    std::vector<TerminalReport> reports_;
    bool keyEvents_ = false;
};

// The key press that the terminal description's function key kf<number>
// stands for (1 to 63: F1 to F12, then with Shift, Ctrl, Ctrl and Shift, Alt,
// Alt and Shift), as terminfo counts them.
KeyPress pressOfFunctionKey(int number);

}  // namespace skyloom
