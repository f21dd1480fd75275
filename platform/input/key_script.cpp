/*
 * Turns the text of a key script into keys with frames, and a single key back into its script
 * token. Parsing first counts tokens to size the list, then cuts the text at white space: a token
 * starting with @ sets the current frame, any other becomes a key stored under it. Both directions
 * use one table of names, so a name added there can be read and written. The list keeps a frame
 * only where it changes, which relies on frames never going back.
 */
#include "platform/input/key_script.h"

#include <algorithm>

#include "base/scan_codes.h"
#include "platform/input/decimal.h"

namespace skyloom {

namespace {

struct NamedKey {
    std::string_view name;
    KeyString key;
};

// keyToken takes the first row whose bytes match, so order decides if two names share a key. lt,
// at and space are needed because a bare <, @ or blank has its own meaning in a script.
const NamedKey namedKeys[] = {
    {"esc", characterKey(27)},
    {"enter", characterKey(13)},
    {"space", characterKey(' ')},
    {"tab", characterKey(9)},
    {"backspace", characterKey(8)},
    {"lt", characterKey('<')},
    {"at", characterKey('@')},
    {"up", scanKey(scan::up)},
    {"down", scanKey(scan::down)},
    {"left", scanKey(scan::left)},
    {"right", scanKey(scan::right)},
    {"f1", scanKey(scan::functionKey(1))},
    {"f2", scanKey(scan::functionKey(2))},
    {"f3", scanKey(scan::functionKey(3))},
    {"f4", scanKey(scan::functionKey(4))},
    {"f5", scanKey(scan::functionKey(5))},
    {"f6", scanKey(scan::functionKey(6))},
    {"f7", scanKey(scan::functionKey(7))},
    {"f8", scanKey(scan::functionKey(8))},
    {"f9", scanKey(scan::functionKey(9))},
    {"f10", scanKey(scan::functionKey(10))},
};

// Takes the name without its angle brackets and matches it exactly, case included. When it returns
// false, key is left as it was.
bool parseKeyName(std::string_view name, KeyString& key) {
    for (const NamedKey& named : namedKeys) {
        if (named.name == name) {
            key = named.key;
            return true;
        }
    }
    uint32_t value = 0;
    // substr(5) skips the prefix. byte:65 gives the same key as a bare A; 0 is out of range here,
    // though scan:0 is accepted below.
    if (name.starts_with("byte:") && parseDecimal(name.substr(5), 1, 255, value)) {
        key = characterKey(static_cast<uint8_t>(value));
        return true;
    }
    if (name.starts_with("scan:") && parseDecimal(name.substr(5), 0, 255, value)) {
        key = scanKey(static_cast<uint8_t>(value));
        return true;
    }
    return false;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Room for every key of the script at once, so that parsing a large script
// never holds its keys twice while their tables grow: a token is a key or,
// after an @, a frame mark.
void reserveKeys(std::string_view text, ScriptedKeyList& keys) {
    size_t tokens = 0;
    size_t marks = 0;
    bool inToken = false;
    for (char c : text) {
        const bool space = isSpace(c);
        if (!space && !inToken) {
            ++tokens;
            if (c == '@') ++marks;
        }
        inToken = !space;
    }
    // For "a b @5 c" there are 4 tokens and 1 mark, so room is made for 3 keys and 2 marks: a and
    // b, before the first @, need a mark for frame 0.
    keys.reserve(tokens - marks, marks + 1);
}

// Names a token in an error message. The offset counts from 0 and is shown from 1; at most 40
// bytes of the token are shown.
std::string describe(std::string_view token, int number, size_t offset) {
    std::string shown;
    for (char c : token.substr(0, 40)) {
        // Where char is signed, a byte from 128 up would be negative and could not index the hex
        // digits below.
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte < 127) {
            shown += c;
        } else {
            static const char hex[] = "0123456789abcdef";
            shown += "\\x";
            shown += hex[byte >> 4];
            shown += hex[byte & 15];
        }
    }
    if (token.size() > 40) shown += "...";
    return "token " + std::to_string(number) + " '" + shown + "' (character " +
           std::to_string(offset + 1) + ")";
}

}  // namespace

// The index must be below size(). The search finds the first mark that starts after the key, and
// the one before it covers the key: with marks at keys 0 and 3, index 2 belongs to the first and
// index 3 to the second. The first mark starts at key 0, so a list with keys has one to step back
// to.
ScriptedKey ScriptedKeyList::operator[](size_t index) const {
    const auto after =
        std::upper_bound(marks_.begin(), marks_.end(), index,
                         [](size_t wanted, const FrameMark& mark) { return wanted < mark.first; });
    return {std::prev(after)->frame, keys_[index]};
}

void ScriptedKeyList::push_back(const ScriptedKey& scripted) {
    // The mark goes in before the key, so that keys_.size() is the index the key is about to get.
    // An @N with no key after it leaves no mark.
    if (marks_.empty() || marks_.back().frame != scripted.frame)
        marks_.push_back({static_cast<uint32_t>(keys_.size()), scripted.frame});
    keys_.push_back(scripted.key);
}

void ScriptedKeyList::clear() {
    keys_.clear();
    marks_.clear();
}

void ScriptedKeyList::reserve(size_t keys, size_t frameChanges) {
    keys_.reserve(keys);
    marks_.reserve(frameChanges);
}

// On failure the keys read before the wrong token stay in script, so it is complete only when this
// returns true.
bool parseKeyScript(std::string_view text, KeyScript& script, std::string& error) {
    script.keys.clear();
    reserveKeys(text, script.keys);
    uint32_t frame = 0;
    int number = 0;
    size_t position = 0;
    while (position < text.size()) {
        if (isSpace(text[position])) {
            ++position;
            continue;
        }
        const size_t start = position;
        while (position < text.size() && !isSpace(text[position]))
            ++position;
        const std::string_view token = text.substr(start, position - start);
        ++number;
        if (token[0] == '@') {
            uint32_t next = 0;
            if (!parseDecimal(token.substr(1), 1, 100000000, next)) {
                error = describe(token, number, start) + ": a frame mark is @N with N from 1";
                return false;
            }
            // The same frame may be named twice, but not an earlier one: ScriptedKeys stops at the
            // first key of a later frame and would hold back earlier ones behind it.
            if (next < frame) {
                error = describe(token, number, start) + ": frame marks must not go back";
                return false;
            }
            frame = next;
            continue;
        }
        KeyString key;
        if (token[0] == '<') {
            // Below three characters there is no name between the brackets; a lone < ends here
            // too.
            if (token.size() < 3 || token.back() != '>' ||
                !parseKeyName(token.substr(1, token.size() - 2), key)) {
                error = describe(token, number, start) + ": unknown key name";
                return false;
            }
        } else if (token.size() == 1 && token[0] != '\0') {
            key = characterKey(static_cast<uint8_t>(token[0]));
        } else {
            // A lone byte 0 is no key: the PC sends 0 only before a scan code.
            error = describe(token, number, start) + ": a key is one character or a <name>";
            return false;
        }
        script.keys.push_back({frame, key});
    }
    return true;
}

std::string keyToken(const KeyString& key) {
    if (key.length == 2) {
        for (const NamedKey& named : namedKeys) {
            if (named.key.length == 2 && named.key.byte(1) == key.byte(1)) {
                return "<" + std::string(named.name) + ">";
            }
        }
        return "<scan:" + std::to_string(key.byte(1)) + ">";
    }
    const uint8_t code = key.byte(0);
    for (const NamedKey& named : namedKeys) {
        if (named.key.length == 1 && named.key.byte(0) == code) {
            return "<" + std::string(named.name) + ">";
        }
    }
    // Space, @ and < have been caught by the table above, so what is left stands for itself. Code
    // 3 becomes <byte:3>.
    if (code > 32 && code < 127) return std::string(1, static_cast<char>(code));
    return "<byte:" + std::to_string(code) + ">";
}

}  // namespace skyloom
