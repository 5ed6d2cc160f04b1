/*
 * Lets game threads ask for a queue and message to be posted when a given display list reaches a
 * stage, and has the Gfx Thread post them. osExQueueDisplaylistEvent appends a registration under
 * the mutex. Each on_displaylist_* call posts every registration matching that list and stage (0
 * submitted, 1 parsed, 2 completed) as an SP-sourced external message and then drops it, so a
 * registration fires once.
 */
#include "tessavarine/displaylist_events.h"

#include <mutex>
#include <vector>

#include "tessavarine/message_queue.h"

namespace tessavarine::extensions {
namespace {

struct DisplaylistEvent {
    uint32_t mq;
    uint32_t msg;
    uint32_t displaylist;
    uint32_t kind;
};

struct DisplaylistEvents {
    std::mutex mutex; // guards events; appended by game threads, dispatched by the Gfx Thread
    std::vector<DisplaylistEvent> events;
};

DisplaylistEvents& displaylist_events() {
    static DisplaylistEvents instance;
    return instance;
}

void dispatch(uint32_t displaylist, uint32_t kind) {
    DisplaylistEvents& list = displaylist_events();
    std::lock_guard lock(list.mutex);
    // Messages are posted while the mutex is still held, and the unmatched events are rebuilt into
    // a fresh vector, which keeps their order.
    std::vector<DisplaylistEvent> kept;
    for (const DisplaylistEvent& event : list.events) {
        if (event.displaylist == displaylist && event.kind == kind) {
            enqueue_external_message_src(event.mq, event.msg, false, EventMessageSource::SP);
        } else {
            kept.push_back(event);
        }
    }
    list.events = std::move(kept);
}

} // namespace

void on_displaylist_submitted(uint32_t displaylist) { dispatch(displaylist, 0); }

void on_displaylist_parsed(uint32_t displaylist) { dispatch(displaylist, 1); }

void on_displaylist_completed(uint32_t displaylist) { dispatch(displaylist, 2); }

} // namespace tessavarine::extensions

void osExQueueDisplaylistEvent(uint8_t*, uint32_t mq, uint32_t msg, uint32_t displaylist, uint32_t kind) {
    auto& list = tessavarine::extensions::displaylist_events();
    std::lock_guard lock(list.mutex);
    list.events.push_back({mq, msg, displaylist, kind});
}
