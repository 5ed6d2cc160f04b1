// The "SP Task Thread": runs every RSP task that is not a graphics task.

#include <cstdio>

#include "event_state.h"
#include "event_threads.h"
#include "tessavarine/error_handling.h"
#include "tessavarine/rsp.h"
#include "tessavarine/threads.h"

namespace tessavarine {

// Signals ready once named, so its starter can go on. Each task runs in turn.
void task_thread_func(uint8_t* rdram, moodycamel::LightweightSemaphore* ready) {
    set_native_thread_name("SP Task Thread");
    set_native_thread_priority(ThreadPriority::Normal);
    ready->signal();

    EventState& state = event_state();
    while (true) {
        OSTask* task = nullptr;
        sp_tasks().wait_dequeue(task);
        // A null task is the stop signal, and the thread returns.
        if (task == nullptr) {
            return;
        }
        if (!rsp::run_task(rdram, task)) {
            std::fprintf(stderr, "Failed to execute task type: %u\n", task->type);
            // A task that no installed runner accepts ends the program.
            error_handling::quick_exit("tessavarine/src/events", 282, "task_thread_func", 1);
        }
        // The SP event is posted under the event mutex once per finished task.
        std::lock_guard lock(state.mutex);
        post_event(state.sp, EventMessageSource::SP);
    }
}

} // namespace tessavarine
