#pragma once
// Placing one message into a game queue, shared by send, jam and the delivery
// of external messages. Runs on the running game thread only.

#include <cstdint>

namespace tessavarine {

bool mesg_queue_full(uint8_t* rdram, uint32_t mq);
// The queue must not be full. Wakes the first waiting receiver into the run
// queue; the caller keeps running.
void mesg_queue_place(uint8_t* rdram, uint32_t mq, uint32_t msg, bool jam);

} // namespace tessavarine
