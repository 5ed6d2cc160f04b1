#include "pellnor/ui_dispatch.h"

#include <cstdio>

#include "sorvo_window/main_thread_tasks.h"

namespace pellnor {

// One queue serves the shell and the window layer alike: the main thread that
// pumps events runs both.

void dispatch_on_ui_thread(std::function<void()> fn) {
    if (!fn) {
        // Calling it later would throw on the main thread and end the program.
        std::fprintf(stderr, "[WARN] Ignored an empty function queued for the main thread\n");
        return;
    }
    sorvo::MainThreadTasks::instance().post(std::move(fn));
}

void run_ui_thread_tasks() { sorvo::MainThreadTasks::instance().runPending(); }

} // namespace pellnor
