// Send, jam and receive on the game's queues in RDRAM.

#include "tessavarine/message_queue.h"

#include "guest_words.h"
#include "message_placement.h"
#include "tessavarine/threads.h"

using namespace tessavarine;

namespace tessavarine {

// A queue counts as full once its valid count reaches its capacity. A queue with capacity 0 is
// therefore always full.
bool mesg_queue_full(uint8_t* rdram, uint32_t mq) {
    return read_s32(rdram, mq + ultra::mq_valid_count) >= read_s32(rdram, mq + ultra::mq_capacity);
}

// Slots form a ring starting at mq_first. Example with capacity 4, first 1 and valid 2: a send
// writes slot (1+2)%4=3. A jam moves first back to (1+4-1)%4=0 and writes there, so the jammed
// message is the next one received.
void mesg_queue_place(uint8_t* rdram, uint32_t mq, uint32_t msg, bool jam) {
    const int32_t count = read_s32(rdram, mq + ultra::mq_capacity);
    const int32_t valid = read_s32(rdram, mq + ultra::mq_valid_count);
    int32_t slot;
    if (jam) {
        // Adding count before subtracting 1 keeps the operand of % non-negative. When first is 0
        // this gives count-1 rather than -1.
        const int32_t first = (read_s32(rdram, mq + ultra::mq_first) + count - 1) % count;
        write_u32(rdram, mq + ultra::mq_first, static_cast<uint32_t>(first));
        slot = first;
    } else {
        slot = (read_s32(rdram, mq + ultra::mq_first) + valid) % count;
    }
    // mq_messages holds the guest address of the message array, and each slot is one 4-byte word.
    write_u32(rdram, read_u32(rdram, mq + ultra::mq_messages) + 4 * static_cast<uint32_t>(slot), msg);
    write_u32(rdram, mq + ultra::mq_valid_count, static_cast<uint32_t>(valid + 1));

    // Only one receiver is woken per message. It joins the run queue instead of running at once,
    // so the caller decides by priority whether it gets the processor.
    const uint32_t receivers = mq + ultra::mq_receive_waiters;
    if (!thread_queue_empty(rdram, receivers)) {
        schedule_running_thread(rdram, thread_queue_pop(rdram, receivers));
    }
}

} // namespace tessavarine

namespace {

// Off the game thread the message is deferred to the external queue, and 0 comes back even if the
// queue is full. On the game thread, pending external messages are handed over first, so the
// fullness check sees them.
int32_t send_or_jam(uint8_t* rdram, uint32_t mq, uint32_t msg, int32_t flag, bool jam) {
    if (!is_game_thread()) {
        enqueue_external_message(mq, msg, jam, false);
        return 0;
    }
    dequeue_external_messages(rdram);
    int32_t result = 0;
    if (mesg_queue_full(rdram, mq)) {
        if (flag == ultra::mesg_block) {
            // The check repeats after each wake-up because another sender may have refilled the
            // queue before this thread ran again.
            do {
                thread_queue_insert(rdram, mq + ultra::mq_send_waiters, this_thread());
                run_next_thread_and_wait(rdram);
            } while (mesg_queue_full(rdram, mq));
        } else {
            // A non-blocking send to a full queue returns -1 and leaves the queue unchanged.
            result = -1;
        }
    }
    if (result == 0) {
        mesg_queue_place(rdram, mq, msg, jam);
    }
    // A receiver woken above runs now if it outranks the sender.
    check_running_queue(rdram);
    return result;
}

} // namespace

// The guest array at msg_array must hold count 4-byte words. Both waiting lists start empty (0).
void osCreateMesgQueue(uint8_t* rdram, uint32_t mq, uint32_t msg_array, int32_t count) {
    write_u32(rdram, mq + ultra::mq_receive_waiters, 0);
    write_u32(rdram, mq + ultra::mq_send_waiters, 0);
    write_u32(rdram, mq + ultra::mq_valid_count, 0);
    write_u32(rdram, mq + ultra::mq_first, 0);
    write_u32(rdram, mq + ultra::mq_capacity, static_cast<uint32_t>(count));
    write_u32(rdram, mq + ultra::mq_messages, msg_array);
}

int32_t osSendMesg(uint8_t* rdram, uint32_t mq, uint32_t msg, int32_t flag) {
    return send_or_jam(rdram, mq, msg, flag, false);
}

int32_t osJamMesg(uint8_t* rdram, uint32_t mq, uint32_t msg, int32_t flag) {
    return send_or_jam(rdram, mq, msg, flag, true);
}

// Works like a send in reverse: it takes the oldest message at mq_first and wakes one blocked
// sender. Passing msg_out as 0 drops the message without storing it.
int32_t osRecvMesg(uint8_t* rdram, uint32_t mq, uint32_t msg_out, int32_t flag) {
    dequeue_external_messages(rdram);
    int32_t result = 0;
    if (read_s32(rdram, mq + ultra::mq_valid_count) == 0) {
        if (flag == ultra::mesg_block) {
            // The loop repeats because a message placed for this thread can be taken by another
            // receiver before it runs.
            do {
                thread_queue_insert(rdram, mq + ultra::mq_receive_waiters, this_thread());
                run_next_thread_and_wait(rdram);
            } while (read_s32(rdram, mq + ultra::mq_valid_count) == 0);
        } else {
            result = -1;
        }
    }
    if (result == 0) {
        const int32_t count = read_s32(rdram, mq + ultra::mq_capacity);
        const int32_t first = read_s32(rdram, mq + ultra::mq_first);
        if (msg_out != 0) {
            write_u32(rdram, msg_out,
                      read_u32(rdram, read_u32(rdram, mq + ultra::mq_messages) + 4 * static_cast<uint32_t>(first)));
        }
        // first wraps around the ring. With capacity 4, a first of 3 becomes 0.
        write_u32(rdram, mq + ultra::mq_first, static_cast<uint32_t>((first + 1) % count));
        write_u32(rdram, mq + ultra::mq_valid_count, read_u32(rdram, mq + ultra::mq_valid_count) - 1);

        const uint32_t senders = mq + ultra::mq_send_waiters;
        if (!thread_queue_empty(rdram, senders)) {
            schedule_running_thread(rdram, thread_queue_pop(rdram, senders));
        }
    }
    // Lets a sender woken above take over if it outranks this thread. It also runs when nothing
    // was received.
    check_running_queue(rdram);
    return result;
}
