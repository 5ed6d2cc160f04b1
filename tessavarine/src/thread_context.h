#pragma once
// The native side of one game thread and the hand-over primitives the thread
// layer shares with the cleaner.

#include <atomic>
#include <cstddef>
#include <thread>

// The semaphore header relies on the queue header's configuration macros.
#include <concurrentqueue/blockingconcurrentqueue.h>

namespace tessavarine {

struct UltraThreadContext {
    UltraThreadContext();
    ~UltraThreadContext();
    UltraThreadContext(const UltraThreadContext&) = delete;
    UltraThreadContext& operator=(const UltraThreadContext&) = delete;

    // Written by the creating game thread before the thread can run; joined by
    // the cleaner once the thread has handed its context over.
    std::thread native_thread;
    // Signalled by whichever thread chooses this one to run (or destroys it);
    // waited on only by this thread.
    moodycamel::LightweightSemaphore run_semaphore{0};
    // Signalled once by this thread after naming itself; waited on by its creator.
    moodycamel::LightweightSemaphore ready_semaphore{0};
};

// Contexts created and not yet freed; lets the cleaner's work be observed.
size_t live_thread_contexts();

// Called by an ending game thread as its last act: the cleaner joins it and
// frees the context.
void hand_to_cleaner(UltraThreadContext* context);

} // namespace tessavarine
