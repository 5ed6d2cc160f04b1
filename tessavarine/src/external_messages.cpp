// The process-wide queue of messages posted by threads other than the running
// game thread, and their delivery into the game's queues.

#include <atomic>
#include <chrono>
#include <vector>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "message_placement.h"
#include "tessavarine/message_queue.h"

namespace tessavarine {
namespace {

// Posted to by any thread, taken from by game threads only.
moodycamel::BlockingConcurrentQueue<QueuedMessage>& external_messages() {
    static moodycamel::BlockingConcurrentQueue<QueuedMessage> queue(192);
    return queue;
}
// Created at program load, so it is destroyed at exit only after the runtime's
// threads that post to it and are ended by their owners' destructors.
[[maybe_unused]] auto& external_messages_at_load = external_messages();

// Bit n keeps messages of EventMessageSource n when their queue is full.
// Written at start-up before game threads exist, read by every poster.
std::atomic<uint64_t> requeue_enabled{0};

// Places one message, or says whether a full queue keeps it for later.
enum class Delivery { Placed, Kept, Dropped };

Delivery deliver(uint8_t* rdram, const QueuedMessage& message) {
    const uint32_t mq = static_cast<uint32_t>(message.mq);
    if (!mesg_queue_full(rdram, mq)) {
        mesg_queue_place(rdram, mq, message.mesg, message.jam);
        return Delivery::Placed;
    }
    return message.requeue_if_blocked ? Delivery::Kept : Delivery::Dropped;
}

} // namespace

void enqueue_external_message(uint32_t mq, uint32_t msg, bool jam, bool requeue_if_blocked) {
    external_messages().enqueue(QueuedMessage{static_cast<int32_t>(mq), msg, jam, requeue_if_blocked});
}

void enqueue_external_message_src(uint32_t mq, uint32_t msg, bool jam, EventMessageSource source) {
    const uint64_t bits = requeue_enabled.load(std::memory_order_relaxed);
    enqueue_external_message(mq, msg, jam, ((bits >> static_cast<uint32_t>(source)) & 1) != 0);
}

void dequeue_external_messages(uint8_t* rdram) {
    // Kept messages go back only after the pass, so each is tried once per
    // delivery point and their order is preserved.
    std::vector<QueuedMessage> kept;
    QueuedMessage message;
    while (external_messages().try_dequeue(message)) {
        if (deliver(rdram, message) == Delivery::Kept) {
            kept.push_back(message);
        }
    }
    for (const QueuedMessage& again : kept) {
        external_messages().enqueue(again);
    }
}

void wait_for_external_message(uint8_t* rdram) {
    QueuedMessage message;
    external_messages().wait_dequeue(message);
    if (deliver(rdram, message) == Delivery::Kept) {
        external_messages().enqueue(message);
    }
}

void wait_for_external_message_timed(uint8_t* rdram, uint32_t ms) {
    QueuedMessage message;
    if (external_messages().wait_dequeue_timed(message, std::chrono::milliseconds(ms))) {
        if (deliver(rdram, message) == Delivery::Kept) {
            external_messages().enqueue(message);
        }
    }
}

void set_message_queue_control(const MessageQueueControl& control) {
    const bool flags[] = {control.requeue_timer, control.requeue_sp, control.requeue_si, control.requeue_ai,
                          control.requeue_vi,    control.requeue_pi, control.requeue_dp};
    uint64_t low = 0;
    for (uint32_t source = 0; source < std::size(flags); source++) {
        low |= static_cast<uint64_t>(flags[source]) << source;
    }
    const uint64_t previous = requeue_enabled.load(std::memory_order_relaxed);
    requeue_enabled.store((previous & 0xFFFFFFFF00000000ull) | low, std::memory_order_relaxed);
}

} // namespace tessavarine
