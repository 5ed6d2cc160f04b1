#include "morvexui/ui_event.h"

#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <cstdio>

namespace morvexui {

namespace {

struct CallbackQueue {
    // Many producers (the thread running the toolkit, threads changing enabled
    // states), drained by game threads.
    moodycamel::ConcurrentQueue<QueuedCallback> entries{1024};
    // Entries pushed and not yet taken: incremented by a producer before its
    // push (so the bound holds while pushes race), decremented by the consumer
    // for each entry it takes. Relaxed: it only bounds the queue, the queue
    // itself orders the entries.
    std::atomic<size_t> pending{0};
    // Set by the producer that first finds the queue full, cleared by a drain,
    // so one line is printed per stretch of dropped entries.
    std::atomic<bool> overflow_reported{false};
};

// Built on first use and kept for the life of the process.
CallbackQueue& callback_queue() {
    static auto* queue = new CallbackQueue();
    return *queue;
}

} // namespace

void queue_ui_callback(ResourceId resource, const Event& event, const UICallback& callback) {
    CallbackQueue& queue = callback_queue();
    if (queue.pending.fetch_add(1, std::memory_order_relaxed) >= max_queued_ui_callbacks) {
        queue.pending.fetch_sub(1, std::memory_order_relaxed);
        if (!queue.overflow_reported.exchange(true, std::memory_order_relaxed)) {
            std::printf("[WARN] %zu mod UI callbacks are waiting for the game; further UI events are not "
                        "delivered to mods until it takes them\n",
                        max_queued_ui_callbacks);
        }
        return;
    }
    if (!queue.entries.enqueue(QueuedCallback{resource, event, callback})) {
        queue.pending.fetch_sub(1, std::memory_order_relaxed);
    }
}

bool try_dequeue_ui_callback(QueuedCallback& out) {
    CallbackQueue& queue = callback_queue();
    if (!queue.entries.try_dequeue(out)) return false;
    queue.pending.fetch_sub(1, std::memory_order_relaxed);
    queue.overflow_reported.store(false, std::memory_order_relaxed);
    return true;
}

size_t queued_ui_callback_count() { return callback_queue().pending.load(std::memory_order_relaxed); }

} // namespace morvexui
