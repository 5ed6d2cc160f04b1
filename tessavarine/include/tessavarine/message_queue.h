#pragma once
// Message queues in RDRAM (the SDK's OSMesgQueue) and the external message
// queue through which every thread that is not the running game thread reaches
// them. External messages are moved into the game's queues on a game thread, at
// the start of every send, jam and receive and in the idle loop.

#include <cstdint>

#include "tessavarine/ultra_types.h"

void osCreateMesgQueue(uint8_t* rdram, uint32_t mq, uint32_t msg_array, int32_t count);
// 0 when the message was placed, -1 when the queue was full and flag was not
// OS_MESG_BLOCK. Called off a game thread, the message goes through the
// external queue and the result is always 0.
int32_t osSendMesg(uint8_t* rdram, uint32_t mq, uint32_t msg, int32_t flag);
// As osSendMesg, but the message goes in front of the queue's first message.
int32_t osJamMesg(uint8_t* rdram, uint32_t mq, uint32_t msg, int32_t flag);
// 0 when a message was taken (stored at msg_out unless it is 0), -1 when the
// queue was empty and flag was not OS_MESG_BLOCK.
int32_t osRecvMesg(uint8_t* rdram, uint32_t mq, uint32_t msg_out, int32_t flag);

inline int32_t MQ_GET_COUNT(const OSMesgQueue* mq) { return mq->validCount; }
inline bool MQ_IS_EMPTY(const OSMesgQueue* mq) { return mq->validCount == 0; }
inline bool MQ_IS_FULL(const OSMesgQueue* mq) { return mq->validCount >= mq->msgCount; }

namespace tessavarine {

enum class EventMessageSource : uint32_t {
    Timer = 0,
    SP = 1,
    SI = 2,
    AI = 3,
    VI = 4,
    PI = 5,
    DP = 6,
};

// Per source: keep a message that finds its queue full and retry it at the next
// delivery (true), or drop it (false). Fields in the order of EventMessageSource.
struct MessageQueueControl {
    bool requeue_timer = false;
    bool requeue_sp = false;
    bool requeue_si = false;
    bool requeue_ai = false;
    bool requeue_vi = false;
    bool requeue_pi = false;
    bool requeue_dp = false;
};

struct QueuedMessage {
    int32_t mq = 0; // N64 address of the target OSMesgQueue
    uint32_t mesg = 0;
    bool jam = false; // insert in front instead of at the back
    bool requeue_if_blocked = false;
};

// Any thread may post; the keep-when-full flag comes from the source's control bit.
void enqueue_external_message_src(uint32_t mq, uint32_t msg, bool jam, EventMessageSource source);
void enqueue_external_message(uint32_t mq, uint32_t msg, bool jam, bool requeue_if_blocked);

// Game threads only: deliver every external message present / wait for one
// (without limit, or at most ms milliseconds) and deliver it.
void dequeue_external_messages(uint8_t* rdram);
void wait_for_external_message(uint8_t* rdram);
void wait_for_external_message_timed(uint8_t* rdram, uint32_t ms);

void set_message_queue_control(const MessageQueueControl& control);

} // namespace tessavarine
