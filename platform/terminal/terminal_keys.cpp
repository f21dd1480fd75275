#include "platform/terminal/terminal_keys.h"

#include <utility>

#include "platform/input/utf8.h"

namespace skyloom {

namespace {

constexpr char escapeByte = 0x1B;

// Past this many bytes an escape sequence is no key's: it is dropped whole.
constexpr size_t longestSequence = 32;

KeyPress pressOf(PcKey key) {
    KeyPress press;
    press.key = key;
    return press;
}

KeyPress withCtrl(PcKey key, char letter) {
    KeyPress press = pressOf(key);
    press.letter = letter;
    press.ctrl = true;
    return press;
}

// The keypad's 5 without NumLock, which sends nothing on the PC.
KeyPress keypadCentre() {
    KeyPress press = pressOf(PcKey::keypad5);
    press.numLock = false;
    return press;
}

// A key that types a character that has no key of its own here.
KeyPress typing(char character) {
    KeyPress press = pressOf(PcKey::symbol);
    press.letter = character;
    return press;
}

// The key string of a press. A key that types its character is given it
// here: terminals send the character itself.
KeyString keyOf(const KeyPress& press) {
    const KeyPressResult result = translateKeyPress(press);
    if (result.textFollows) {
        return translateTypedCharacter(static_cast<unsigned char>(press.letter));
    }
    return result.key;
}

// The control characters as the keys that type them on the PC: Ctrl with a
// letter, or the keys of their own. Byte 0 is Ctrl with Space, @ or 2,
// which the PC tells apart and the terminal does not: nothing.
KeyPress pressOfControl(uint8_t byte) {
    switch (byte) {
        case 9:
            return pressOf(PcKey::tab);
        case 10:  // what some terminals send for Enter
        case 13:
            return pressOf(PcKey::enter);
        case 27:
            return pressOf(PcKey::escape);
        case 28:
            return withCtrl(PcKey::symbol, '\\');
        case 29:
            return withCtrl(PcKey::symbol, ']');
        case 30:
            return withCtrl(PcKey::digit, '6');
        case 31:
            return withCtrl(PcKey::symbol, '-');
        case 127:
            return pressOf(PcKey::backspace);
        default:
            break;
    }
    if (byte >= 1 && byte <= 26) return withCtrl(PcKey::letter, static_cast<char>('a' + byte - 1));
    return pressOf(PcKey::other);
}

// xterm's modifier parameter: 1 plus 1 for Shift, 2 for Alt, 4 for Ctrl (and
// 8 for Meta, taken as Alt).
KeyPress withModifiers(KeyPress press, int parameter) {
    const int bits = parameter > 1 ? parameter - 1 : 0;
    press.shift = press.shift || (bits & 1) != 0;
    press.alt = press.alt || (bits & 10) != 0;
    press.ctrl = press.ctrl || (bits & 4) != 0;
    return press;
}

// The final letters of the sequences that xterm sends both as CSI (Esc [)
// and, in the cursor keys' application mode, as SS3 (Esc O).
bool cursorOrFunctionFinal(char final, KeyPress& press) {
    constexpr struct {
        char final;
        PcKey key;
    } finals[] = {
        {'A', PcKey::up},   {'B', PcKey::down}, {'C', PcKey::right}, {'D', PcKey::left},
        {'H', PcKey::home}, {'F', PcKey::end},  {'P', PcKey::f1},    {'Q', PcKey::f2},
        {'R', PcKey::f3},   {'S', PcKey::f4},
    };
    for (const auto& entry : finals) {
        if (entry.final == final) {
            press = pressOf(entry.key);
            return true;
        }
    }
    if (final == 'E') {  // the keypad's centre, as a cursor key
        press = keypadCentre();
        return true;
    }
    return false;
}

// The keys of "Esc [ number ~", with VT220's numbers.
PcKey tildeKey(int number) {
    switch (number) {
        case 1:
        case 7:
            return PcKey::home;
        case 2:
            return PcKey::insert;
        case 3:
            return PcKey::del;
        case 4:
        case 8:
            return PcKey::end;
        case 5:
            return PcKey::pageUp;
        case 6:
            return PcKey::pageDown;
        case 23:
            return PcKey::f11;
        case 24:
            return PcKey::f12;
        default:
            break;
    }
    // F1 to F5 are 11 to 15, F6 to F10 are 17 to 21.
    if (number >= 11 && number <= 15) {
        return static_cast<PcKey>(static_cast<int>(PcKey::f1) + number - 11);
    }
    if (number >= 17 && number <= 21) {
        return static_cast<PcKey>(static_cast<int>(PcKey::f6) + number - 17);
    }
    return PcKey::other;
}

// A CSI sequence's parameters (digits and semicolons), its intermediate
// bytes and its final byte.
struct ControlSequence {
    int numbers[2] = {0, 0};  // the first two parameters; 0 where left out
    // The first sub-parameter (after a colon) of each: the kitty keyboard
    // protocol's shifted key and event type; 0 where left out.
    int subNumbers[2] = {0, 0};
    bool plain = true;      // the parameters are digits and semicolons only
    char marker = 0;        // the first private marker (? > < =), if any
    char intermediate = 0;  // the last intermediate byte, if any
    char final = 0;
};

enum class Scan { complete, incomplete, broken };

// Reads "Esc [ parameters intermediates final" from text; how long it is.
Scan scanControlSequence(std::string_view text, ControlSequence& sequence, size_t& length) {
    size_t at = 2;
    int parameter = 0;
    int sub = 0;  // 0: the parameter itself, then its sub-parameters
    for (; at < text.size() && at < longestSequence; ++at) {
        const auto byte = static_cast<uint8_t>(text[at]);
        if (byte >= 0x40 && byte <= 0x7E) {
            sequence.final = static_cast<char>(byte);
            length = at + 1;
            return Scan::complete;
        }
        if (byte >= 0x30 && byte <= 0x3F && sequence.intermediate == 0) {
            if (byte == ';') {
                ++parameter;
                sub = 0;
            } else if (byte == ':') {
                ++sub;
            } else if (byte <= '9') {
                int* number = parameter >= 2 ? nullptr
                              : sub == 0     ? &sequence.numbers[parameter]
                              : sub == 1     ? &sequence.subNumbers[parameter]
                                             : nullptr;
                if (number != nullptr && *number < 1000000) *number = *number * 10 + (byte - '0');
            } else {
                if (sequence.plain) sequence.marker = static_cast<char>(byte);
                sequence.plain = false;  // a private marker such as ? or >
            }
        } else if (byte >= 0x20 && byte <= 0x2F) {
            sequence.intermediate = static_cast<char>(byte);
        } else {
            return Scan::broken;
        }
    }
    length = at;
    return at >= longestSequence ? Scan::complete : Scan::incomplete;
}

// The key of a whole CSI sequence; PcKey::other for one that is no key's
// (a report, a mouse event, a key the PC lacks).
KeyPress pressOfControlSequence(const ControlSequence& sequence) {
    if (!sequence.plain || sequence.intermediate != 0) return pressOf(PcKey::other);
    KeyPress press;
    if (sequence.final == '~') {
        press = pressOf(tildeKey(sequence.numbers[0]));
    } else if (sequence.final == 'Z') {
        press = pressOf(PcKey::tab);
        press.shift = true;
    } else if (!cursorOrFunctionFinal(sequence.final, press)) {
        return pressOf(PcKey::other);
    }
    return withModifiers(press, sequence.numbers[1]);
}

// The kitty keyboard protocol's codes for the keys that type no character
// (its private-use area), and the PC keys they are.
PcKey kittyFunctionalKey(int code, bool& numLock) {
    numLock = true;
    if (code >= 57399 && code <= 57408) {  // the keypad's digits
        return static_cast<PcKey>(static_cast<int>(PcKey::keypad0) + (code - 57399));
    }
    constexpr struct {
        int code;
        PcKey key;
    } keypad[] = {
        {57409, PcKey::keypadPeriod}, {57410, PcKey::keypadDivide}, {57411, PcKey::keypadMultiply},
        {57412, PcKey::keypadMinus},  {57413, PcKey::keypadPlus},   {57414, PcKey::keypadEnter},
    };
    for (const auto& entry : keypad) {
        if (entry.code == code) return entry.key;
    }
    // The keypad's keys without NumLock: the PC sends its cursor keys.
    constexpr struct {
        int code;
        PcKey key;
    } keypadWithoutNumLock[] = {
        {57417, PcKey::keypad4},      {57418, PcKey::keypad6}, {57419, PcKey::keypad8},
        {57420, PcKey::keypad2},      {57421, PcKey::keypad9}, {57422, PcKey::keypad3},
        {57423, PcKey::keypad7},      {57424, PcKey::keypad1}, {57425, PcKey::keypad0},
        {57426, PcKey::keypadPeriod}, {57427, PcKey::keypad5},
    };
    for (const auto& entry : keypadWithoutNumLock) {
        if (entry.code == code) {
            numLock = false;
            return entry.key;
        }
    }
    if (code >= 57358 && code <= 57363) return PcKey::modifier;  // the locks, Print, Pause, Menu
    if (code >= 57441 && code <= 57452) return PcKey::modifier;  // Shift, Ctrl, Alt, Super...
    return PcKey::other;
}

// A key event of the kitty keyboard protocol, as asked for with every key
// reported as an escape code, its event types and its shifted key:
// "CSI code[:shifted] ; modifiers[:event] u", or xterm's cursor and function
// keys with the event type after their modifiers. Shift, Alt and Ctrl as
// xterm counts them; Caps Lock (64) and NumLock (128) besides.
KeyString keyOfKittyEvent(const ControlSequence& sequence) {
    const int bits = sequence.numbers[1] > 1 ? sequence.numbers[1] - 1 : 0;
    const bool shift = (bits & 1) != 0;
    const bool capsLock = (bits & 64) != 0;
    KeyPress press;
    if (sequence.final != 'u') {
        press = pressOfControlSequence(sequence);
        if (press.key == PcKey::keypad5) press.numLock = false;
        return keyOf(press);
    }
    const int code = sequence.numbers[0];
    // What the key types: its shifted key where Shift is held and the
    // terminal says it, so that the keyboard's own layout counts.
    int typed = shift && sequence.subNumbers[0] != 0 ? sequence.subNumbers[0] : code;
    switch (code) {
        case 9:
            press.key = PcKey::tab;
            break;
        case 13:
            press.key = PcKey::enter;
            break;
        case 27:
            press.key = PcKey::escape;
            break;
        case 127:
            press.key = PcKey::backspace;
            break;
        case 32:
            press.key = PcKey::space;
            break;
        default:
            if (code >= 'a' && code <= 'z') {
                press.key = PcKey::letter;
                press.letter = static_cast<char>(code);
                // Shift, where the terminal names no shifted key, and Caps
                // Lock make the letter a capital; both together do not.
                if (shift && typed == code) typed -= 'a' - 'A';
                if (capsLock && typed >= 'a' && typed <= 'z') {
                    typed -= 'a' - 'A';
                } else if (capsLock && shift && typed >= 'A' && typed <= 'Z') {
                    typed += 'a' - 'A';
                }
            } else if (code >= '0' && code <= '9') {
                press.key = PcKey::digit;
                press.letter = static_cast<char>(code);
            } else if (code > 32 && code < 127) {
                press.key = PcKey::symbol;
                press.letter = static_cast<char>(code);
            } else if (code >= 0xA0 && code < 0xE000) {
                // A key of the layout's own beyond ASCII: its character.
                return bits & 6 ? KeyString{}
                                : translateTypedCharacter(static_cast<char32_t>(typed));
            } else {
                press.key = kittyFunctionalKey(code, press.numLock);
            }
            break;
    }
    press.shift = shift;
    press.alt = (bits & 2) != 0;
    press.ctrl = (bits & 4) != 0;
    if (press.key == PcKey::letter && capsLock) press.shift = !shift;
    const KeyPressResult result = translateKeyPress(press);
    if (result.textFollows) return translateTypedCharacter(static_cast<char32_t>(typed));
    return result.key;
}

// Whether a CSI sequence is a key event of the kitty keyboard protocol: a
// "CSI ... u" key, or any key with an event type after its modifiers.
bool isKittyEvent(const ControlSequence& sequence) {
    if (!sequence.plain || sequence.intermediate != 0) return false;
    return (sequence.final == 'u' && sequence.numbers[0] != 0) || sequence.subNumbers[1] != 0;
}

// Whether a whole CSI sequence is one of the terminal's answers that the
// host asks for: the status report's and DECRPM's.
bool reportOfControlSequence(const ControlSequence& sequence, TerminalReport& report) {
    if (sequence.final == 'n' && sequence.plain && sequence.intermediate == 0) {
        report.kind = TerminalReport::Kind::status;
        return true;
    }
    if (sequence.final == 'u' && sequence.marker == '?' && sequence.intermediate == 0) {
        report.kind = TerminalReport::Kind::keyboardFlags;
        report.state = sequence.numbers[0];
        return true;
    }
    if (sequence.final == 'y' && sequence.marker == '?' && sequence.intermediate == '$') {
        report.kind = TerminalReport::Kind::mode;
        report.mode = sequence.numbers[0];
        report.state = sequence.numbers[1];
        return true;
    }
    return false;
}

// The key of "Esc O final": the cursor keys and F1 to F4 as above, and the
// numeric keypad in its application mode, which sends its keys whatever
// the lock state; they are taken as the PC's keypad with NumLock on.
bool pressOfSingleShift(char final, KeyPress& press) {
    if (cursorOrFunctionFinal(final, press)) return true;
    if (final >= 'p' && final <= 'y') {
        press = pressOf(static_cast<PcKey>(static_cast<int>(PcKey::keypad0) + (final - 'p')));
        return true;
    }
    constexpr struct {
        char final;
        PcKey key;
    } keypad[] = {
        {'M', PcKey::keypadEnter},    {'k', PcKey::keypadPlus},   {'m', PcKey::keypadMinus},
        {'j', PcKey::keypadMultiply}, {'o', PcKey::keypadDivide}, {'n', PcKey::keypadPeriod},
    };
    for (const auto& entry : keypad) {
        if (entry.final == final) {
            press = pressOf(entry.key);
            return true;
        }
    }
    if (final == 'X') {  // the keypad's =, which the PC's keypad lacks
        press = typing('=');
        return true;
    }
    return false;
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The Linux console's F1 to F5, which no xterm rule covers.
std::vector<TerminalSequence> consoleSequences() {
    std::vector<TerminalSequence> sequences;
    for (char final = 'A'; final <= 'E'; ++final) {
        sequences.push_back(
            {std::string("\x1b[[") + final,
             pressOf(static_cast<PcKey>(static_cast<int>(PcKey::f1) + (final - 'A')))});
    }
    return sequences;
}

}  // namespace

KeyPress pressOfFunctionKey(int number) {
    if (number < 1 || number > 63) return pressOf(PcKey::other);
    const int row = (number - 1) / 12;
    KeyPress press = pressOf(static_cast<PcKey>(static_cast<int>(PcKey::f1) + (number - 1) % 12));
    press.shift = row == 1 || row == 3 || row == 5;
    press.ctrl = row == 2 || row == 3;
    press.alt = row == 4 || row == 5;
    return press;
}

TerminalKeys::TerminalKeys(std::vector<TerminalSequence> own, ByteCharacter byteCharacter)
    : own_(std::move(own)), byteCharacter_(byteCharacter) {
    // Only sequences that start with Esc: the single bytes are the control
    // characters' (a terminal's Backspace sends 8 or 127, both Backspace).
    std::erase_if(own_, [](const TerminalSequence& sequence) {
        return sequence.bytes.size() < 2 || sequence.bytes[0] != escapeByte;
    });
    for (TerminalSequence& sequence : consoleSequences())
        own_.push_back(std::move(sequence));
}

void TerminalKeys::receive(std::string_view bytes) {
    pending_.append(bytes);
    decodePending(false);
}

void TerminalKeys::timeOut() {
    decodePending(true);
}

bool TerminalKeys::nextReport(TerminalReport& report) {
    if (reports_.empty()) return false;
    report = reports_.front();
    reports_.erase(reports_.begin());
    return true;
}

bool TerminalKeys::nextKey(TerminalKey& key) {
    if (taken_ == ready_.size()) return false;
    key = ready_[taken_++];
    if (taken_ == ready_.size()) {
        ready_.clear();
        taken_ = 0;
    }
    return true;
}

bool TerminalKeys::nextKey(KeyString& key) {
    TerminalKey next;
    while (nextKey(next)) {
        if (next.action == TerminalKey::Action::up) continue;
        key = next.key;
        return true;
    }
    return false;
}

void TerminalKeys::decodePending(bool final) {
    size_t at = 0;
    while (at < pending_.size()) {
        const Decoded decoded = decode(std::string_view(pending_).substr(at), final);
        if (decoded.length == 0) break;
        if (decoded.isReport) reports_.push_back(decoded.report);
        // A key going up is reported though it types nothing now.
        if (!decoded.dropped &&
            (decoded.key.length > 0 || decoded.action == TerminalKey::Action::up)) {
            ready_.push_back({decoded.key, decoded.action, decoded.id});
        }
        at += decoded.length;
    }
    pending_.erase(0, at);
}

TerminalKeys::Decoded TerminalKeys::decode(std::string_view text, bool final) const {
    if (text[0] == escapeByte) return decodeEscape(text, final);
    return decodeText(text, final);
}

TerminalKeys::Decoded TerminalKeys::decodeText(std::string_view text, bool final) const {
    const auto byte = static_cast<uint8_t>(text[0]);
    if (byte < 0x20 || byte == 0x7F) return {keyOf(pressOfControl(byte)), 1};
    if (byte < 0x80) return {translateTypedCharacter(byte), 1};
    if (byteCharacter_ != nullptr) {
        const char32_t character = byteCharacter_(byte);
        return {character != 0 ? translateTypedCharacter(character) : KeyString{}, 1};
    }
    const Utf8Character decoded = decodeUtf8(text);
    if (decoded.length == 0) return {{}, final ? text.size() : 0};
    return {translateTypedCharacter(decoded.character), static_cast<size_t>(decoded.length)};
}

TerminalKeys::Decoded TerminalKeys::decodeEscape(std::string_view text, bool final) const {
    const Decoded escape = {keyOf(pressOf(PcKey::escape)), 1};
    if (text.size() == 1) return final ? escape : Decoded{{}, 0};

    // The terminal's own sequences, the longest that fits; wait while a
    // longer one may still be arriving.
    const TerminalSequence* match = nullptr;
    for (const TerminalSequence& sequence : own_) {
        if (text.size() < sequence.bytes.size()) {
            if (!final && sequence.bytes.starts_with(text)) return {{}, 0};
        } else if (text.starts_with(sequence.bytes) &&
                   (match == nullptr || sequence.bytes.size() > match->bytes.size())) {
            match = &sequence;
        }
    }
    if (match != nullptr) return {keyOf(match->press), match->bytes.size()};

    if (text[1] == '[') {
        ControlSequence sequence;
        size_t length = 0;
        const Scan scan = scanControlSequence(text, sequence, length);
        if (scan == Scan::complete) {
            Decoded decoded{{}, length};
            decoded.isReport = reportOfControlSequence(sequence, decoded.report);
            if (decoded.isReport) return decoded;
            if (!keyEvents_ && !isKittyEvent(sequence)) {
                decoded.key = keyOf(pressOfControlSequence(sequence));
                return decoded;
            }
            // The key's id: its code, or the final byte of xterm's keys with
            // the number before a tilde (before a letter it is only 1 or left out).
            const uint32_t number =
                sequence.final == '~' ? static_cast<uint32_t>(sequence.numbers[0] & 0xFFFF) : 0;
            decoded.id = sequence.final == 'u'
                             ? static_cast<uint32_t>(sequence.numbers[0])
                             : 0x1000000u | static_cast<uint32_t>(sequence.final) << 16 | number;
            decoded.key = keyOfKittyEvent(sequence);
            const int event = sequence.subNumbers[1];
            decoded.action = event == 3 ? TerminalKey::Action::up : TerminalKey::Action::down;
            decoded.dropped = event == 2;  // the terminal's own repeat
            if (decoded.action == TerminalKey::Action::up) decoded.key = {};
            return decoded;
        }
        if (scan == Scan::incomplete && !final) return {{}, 0};
    } else if (text[1] == 'O') {
        // Esc O, digits for the modifiers (as older xterms sent them), a final.
        size_t at = 2;
        int modifiers = 0;
        while (at < text.size() && at < 4 && text[at] >= '0' && text[at] <= '9') {
            modifiers = modifiers * 10 + (text[at] - '0');
            ++at;
        }
        KeyPress press;
        if (at < text.size()) {
            if (pressOfSingleShift(text[at], press)) {
                return {keyOf(withModifiers(press, modifiers)), at + 1};
            }
            if (text[at] >= 0x40 && text[at] <= 0x7E) return {{}, at + 1};
        } else if (!final) {
            return {{}, 0};
        }
    }

    // Esc and a letter or digit straight behind it is how terminals send
    // Alt with that key. Any other character after Esc is Esc, then that
    // character: the PC gives nothing for Alt with it, and it may well have
    // been typed after an Esc.
    const char next = text[1];
    if (isAsciiLetter(next)) {
        KeyPress press = pressOf(PcKey::letter);
        press.letter = static_cast<char>(next | 0x20);
        press.shift = next < 'a';
        press.alt = true;
        return {keyOf(press), 2};
    }
    if (next >= '0' && next <= '9') {
        KeyPress press = pressOf(PcKey::digit);
        press.letter = next;
        press.alt = true;
        return {keyOf(press), 2};
    }
    return escape;
}

}  // namespace skyloom
