#pragma once
// Types the keys of a key script into the keyboard queue at their frames.
#include <cstddef>
#include <cstdint>

#include "platform/input/key_script.h"

namespace skyloom {

class ScriptedKeys {
  public:
    explicit ScriptedKeys(const KeyScript& script)
        : next_(script.keys.begin()), end_(script.keys.end()) {}
    // Queues every key marked for a frame up to this one (0: before the start).
    // A key that finds the queue full is lost, as on the PC.
    void queueUpTo(uint32_t frame);

  private:
    ScriptedKeyList::Iterator next_, end_;
};

}  // namespace skyloom
