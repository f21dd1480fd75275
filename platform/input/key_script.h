#pragma once
// Key scripts: the text form of a timeline of key presses, used to drive the
// headless host and written by --record.
//   @N          the keys after it enter the keyboard queue at the start of frame N
//   x           one character (not @ or <): that byte
//   <name>      <esc> <enter> <space> <tab> <backspace> <up> <down> <left> <right>
//               <f1>..<f10> <lt> <at> <byte:N> (1..255) <scan:N> (0 and N)
// Keys before the first @N are typed before the program starts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/short_text.h"

namespace skyloom {

struct ScriptedKey {
    uint32_t frame;  // 0: before the program starts
    KeyString key;
};

// A script's keys in order, each with its frame. The keys sit in one table at
// three bytes a key and the frames as marks where they change, so that a
// script of many megabytes costs little more than its text.
class ScriptedKeyList {
    struct FrameMark {
        uint32_t first;  // the index of the first key of this frame
        uint32_t frame;
    };

  public:
    // Walks the keys in order, following the frame marks as it goes.
    class Iterator {
      public:
        Iterator(const ScriptedKeyList& list, size_t index) : list_(&list), index_(index) {}
        ScriptedKey operator*() const { return {list_->marks_[mark_].frame, list_->keys_[index_]}; }
        Iterator& operator++() {
            ++index_;
            while (mark_ + 1 < list_->marks_.size() && list_->marks_[mark_ + 1].first <= index_)
                ++mark_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

      private:
        const ScriptedKeyList* list_;
        size_t index_;
        size_t mark_ = 0;
    };

    size_t size() const { return keys_.size(); }
    bool empty() const { return keys_.empty(); }
    ScriptedKey operator[](size_t index) const;
    ScriptedKey back() const { return (*this)[size() - 1]; }
    Iterator begin() const { return {*this, 0}; }
    Iterator end() const { return {*this, size()}; }

    void push_back(const ScriptedKey& scripted);
    void clear();
    // Room for this many keys and changes of frame, so that a large script
    // is never held twice while its tables grow.
    void reserve(size_t keys, size_t frameChanges);

  private:
    std::vector<KeyString> keys_;
    std::vector<FrameMark> marks_;
};

struct KeyScript {
    ScriptedKeyList keys;
    // Whether a key is typed before the program starts, for its start prompt.
    bool typesBeforeStart() const { return !keys.empty() && keys[0].frame == 0; }
};

// Parses a script; on failure returns false and says which token is wrong.
bool parseKeyScript(std::string_view text, KeyScript& script, std::string& error);

// The token that parses back to this key string.
std::string keyToken(const KeyString& key);

}  // namespace skyloom
