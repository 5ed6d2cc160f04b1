#include "morvexui/ui_event.h"

#include <concurrentqueue/concurrentqueue.h>

namespace morvexui {

namespace {

// Many producers (the thread running the toolkit), drained by game threads.
// Built on first use and kept for the life of the process.
moodycamel::ConcurrentQueue<QueuedCallback>& queued_callbacks() {
    static auto* queue = new moodycamel::ConcurrentQueue<QueuedCallback>(1024);
    return *queue;
}

} // namespace

void queue_ui_callback(ResourceId resource, const Event& event, const UICallback& callback) {
    queued_callbacks().enqueue(QueuedCallback{resource, event, callback});
}

bool try_dequeue_ui_callback(QueuedCallback& out) { return queued_callbacks().try_dequeue(out); }

} // namespace morvexui
