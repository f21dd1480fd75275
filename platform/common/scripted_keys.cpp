/*
 * Queues script keys through a forward-only cursor, which relies on their frames never decreasing.
 */
#include "platform/common/scripted_keys.h"

#include "display/machine.h"

namespace skyloom {

void ScriptedKeys::queueUpTo(uint32_t frame) {
    while (next_ < script_.keys.size() && script_.keys[next_].frame <= frame) {
        queueKey(script_.keys[next_].key);
        ++next_;
    }
}

}  // namespace skyloom
