#pragma once
// Types the keys of a key script into the keyboard queue at their frames.
#include <cstddef>
#include <cstdint>

#include "platform/common/key_script.h"

namespace skyloom {

class ScriptedKeys {
  public:
    explicit ScriptedKeys(const KeyScript& script) : script_(script) {}
    // Queues every key marked for a frame up to this one (0: before the start).
    // A key that finds the queue full is lost, as on the PC.
    void queueUpTo(uint32_t frame);
    bool finished() const { return next_ == script_.keys.size(); }

  private:
    const KeyScript& script_;
    size_t next_ = 0;
};

}  // namespace skyloom
