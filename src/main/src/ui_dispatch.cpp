#include "pellnor/ui_dispatch.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace pellnor {
namespace {

struct UiQueue {
    std::mutex mutex; // any thread pushes, the main thread takes
    std::deque<std::function<void()>> tasks;
};

UiQueue& ui_queue() {
    static UiQueue queue;
    return queue;
}

} // namespace

void dispatch_on_ui_thread(std::function<void()> fn) {
    if (!fn) {
        // Calling it later would throw on the main thread and end the program.
        std::fprintf(stderr, "[WARN] Ignored an empty function queued for the main thread\n");
        return;
    }
    UiQueue& queue = ui_queue();
    std::lock_guard lock(queue.mutex);
    queue.tasks.push_back(std::move(fn));
}

void run_ui_thread_tasks() {
    UiQueue& queue = ui_queue();
    std::deque<std::function<void()>> ready;
    {
        std::lock_guard lock(queue.mutex);
        ready.swap(queue.tasks);
    }
    for (auto& task : ready) {
        task();
    }
}

} // namespace pellnor
