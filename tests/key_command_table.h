#pragma once
// The key commands as the tests state them, once: each key string, the fields
// it changes and how. The key command tests hold applyKey to this table and
// the golden traces replay their flights by it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace skyloom::testing {

using namespace std::string_view_literals;

enum class Field { autoCenter, velX, velY, velZ, speed, pitchRate, yawRate, pitch, yaw };

struct FieldChange {
    enum class How { add, zero, invert } how;
    Field field;
    int32_t amount = 0;  // for add
};

struct KeyCommand {
    std::string_view key;  // the key string's bytes, as applyKey gets them (upper case)
    std::vector<FieldChange> changes;
};

using How = FieldChange::How;

inline const std::vector<KeyCommand> keyCommands = {
    {"A", {{How::invert, Field::autoCenter}}},
    {"+", {{How::add, Field::velZ, 2}}},
    {"-", {{How::add, Field::velZ, -2}}},
    {"5", {{How::zero, Field::velX}, {How::zero, Field::velY}, {How::zero, Field::velZ}}},
    {"4", {{How::add, Field::velX, -2}}},
    {"6", {{How::add, Field::velX, 2}}},
    {"8", {{How::add, Field::velY, -2}}},
    {"2", {{How::add, Field::velY, 2}}},
    {"F", {{How::add, Field::speed, 5}}},
    {"B", {{How::add, Field::speed, -5}}},
    {"C", {{How::zero, Field::pitchRate}, {How::zero, Field::yawRate}}},
    {"S", {{How::zero, Field::speed}}},
    {"\0\x48"sv, {{How::add, Field::pitchRate, 1}}},   // up arrow
    {"\0\x50"sv, {{How::add, Field::pitchRate, -1}}},  // down arrow
    {"\0\x4B"sv, {{How::add, Field::yawRate, -1}}},    // left arrow
    {"\0\x4D"sv, {{How::add, Field::yawRate, 1}}},     // right arrow
    {"V",
     {{How::zero, Field::pitchRate},
      {How::zero, Field::yawRate},
      {How::zero, Field::pitch},
      {How::zero, Field::yaw},
      {How::zero, Field::speed}}},
};

// Q and Esc end the program and change nothing.
inline constexpr std::string_view quitKeys[] = {"Q", "\x1b"};

inline bool quitsByTheTable(std::string_view key) {
    for (std::string_view quit : quitKeys)
        if (key == quit) return true;
    return false;
}

// Where a flight keeps each field, in the order of Field: each a 16-bit word
// that wraps around, held in a Word.
template <class Word>
using FieldPlaces = std::array<Word*, 9>;

// Applies the key's command to the fields; a key without a command changes
// nothing. Returns whether the key ends the program.
template <class Word>
bool applyKeyByTheTable(std::string_view key, const FieldPlaces<Word>& places) {
    for (const KeyCommand& command : keyCommands) {
        if (command.key != key) continue;
        for (const FieldChange& change : command.changes) {
            Word& value = *places[static_cast<size_t>(change.field)];
            const int32_t now = value;
            const int32_t next = change.how == How::add    ? now + change.amount
                                 : change.how == How::zero ? 0
                                                           : ~now;
            value = static_cast<int16_t>(static_cast<uint16_t>(next));
        }
    }
    return quitsByTheTable(key);
}

}  // namespace skyloom::testing
