/*
 * Queues scripted keys in order, each call going on where the last stopped.
 */
#include "platform/input/scripted_keys.h"

#include "display/machine.h"

namespace skyloom {

void ScriptedKeys::queueUpTo(uint32_t frame) {
    for (; next_ != end_ && (*next_).frame <= frame; ++next_)
        queueKey((*next_).key);
}

}  // namespace skyloom
