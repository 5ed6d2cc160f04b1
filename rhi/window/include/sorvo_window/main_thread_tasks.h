#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace sorvo {

// Work handed to the thread that owns the windows: SDL's window calls belong
// on the thread that pumps events. That thread marks itself once at start-up
// and runs what is pending on each pump; other threads post work to it.
// One record for the whole process, since there is one event thread.
class MainThreadTasks {
public:
    static MainThreadTasks& instance();

    // Called once by the event thread.
    void setMainThread();
    bool isMainThread() const;
    bool hasMainThread() const;

    // Queues the task and returns at once.
    void post(std::function<void()> task);
    // Runs the task on the event thread and returns when it has run; on the
    // event thread itself, or when no thread has been marked (nobody would
    // ever run the queue), it runs at once on the caller.
    void runSync(std::function<void()> task);
    // Event thread: runs every task queued so far; returns how many ran.
    size_t runPending();

private:
    // Guards mainThread, mainThreadSet and tasks; any thread.
    mutable std::mutex mutex;
    std::thread::id mainThread;
    bool mainThreadSet = false;
    std::deque<std::function<void()>> tasks;
};

} // namespace sorvo
