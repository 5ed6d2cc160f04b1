#pragma once
// Work handed to the main thread: functions queued from any thread run later on
// the main thread, in queue order, between two runs of the event pump.

#include <functional>

namespace pellnor {

// Copies fn onto the queue and returns at once.
void dispatch_on_ui_thread(std::function<void()> fn);

// Main thread: runs what is queued now; functions queued while these run wait
// for the next call.
void run_ui_thread_tasks();

} // namespace pellnor
