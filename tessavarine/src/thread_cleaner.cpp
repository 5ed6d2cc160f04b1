// Joins and frees the native side of game threads that have ended.

#include <atomic>
#include <chrono>
#include <thread>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "tessavarine/runtime_state.h"
#include "tessavarine/threads.h"
#include "thread_context.h"

namespace tessavarine {
namespace {

// Written by ending game threads, read by the cleaner thread.
moodycamel::BlockingConcurrentQueue<UltraThreadContext*>& cleaner_queue() {
    static moodycamel::BlockingConcurrentQueue<UltraThreadContext*> queue(192);
    return queue;
}

// Started and joined by the thread that brings the runtime up and down.
std::thread cleaner_thread;

std::atomic<size_t> contexts_alive{0};

void thread_cleaner_func() {
    while (!is_exited()) {
        UltraThreadContext* context = nullptr;
        if (cleaner_queue().wait_dequeue_timed(context, std::chrono::milliseconds(10))) {
            context->native_thread.join();
            delete context;
        }
    }
}

} // namespace

UltraThreadContext::UltraThreadContext() { contexts_alive.fetch_add(1, std::memory_order_relaxed); }

UltraThreadContext::~UltraThreadContext() { contexts_alive.fetch_sub(1, std::memory_order_relaxed); }

size_t live_thread_contexts() { return contexts_alive.load(std::memory_order_relaxed); }

void hand_to_cleaner(UltraThreadContext* context) { cleaner_queue().enqueue(context); }

void init_thread_cleanup() { cleaner_thread = std::thread(thread_cleaner_func); }

void join_thread_cleaner_thread() {
    if (cleaner_thread.joinable()) {
        cleaner_thread.join();
    }
}

} // namespace tessavarine
