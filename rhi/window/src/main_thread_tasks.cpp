/*
 * Implements the process-wide queue of work for the event thread. One mutex guards the marked
 * thread and the queue, and tasks run outside it, so a task may post more work, which runs on the
 * next pump. runSync parks the caller on a completion flag that its posted task sets after
 * running.
 */
#include "sorvo_window/main_thread_tasks.h"

#include <condition_variable>
#include <memory>

namespace sorvo {

MainThreadTasks& MainThreadTasks::instance() {
    static MainThreadTasks tasks;
    return tasks;
}

void MainThreadTasks::setMainThread() {
    std::lock_guard lock(mutex);
    mainThread = std::this_thread::get_id();
    mainThreadSet = true;
}

bool MainThreadTasks::isMainThread() const {
    std::lock_guard lock(mutex);
    return mainThreadSet && mainThread == std::this_thread::get_id();
}

bool MainThreadTasks::hasMainThread() const {
    std::lock_guard lock(mutex);
    return mainThreadSet;
}

void MainThreadTasks::post(std::function<void()> task) {
    std::lock_guard lock(mutex);
    tasks.push_back(std::move(task));
}

void MainThreadTasks::runSync(std::function<void()> task) {
    bool runHere;
    {
        std::lock_guard lock(mutex);
        runHere = !mainThreadSet || mainThread == std::this_thread::get_id();
    }
    if (runHere) {
        task();
        return;
    }

    struct Done {
        std::mutex mutex;
        std::condition_variable condition;
        bool done = false;
    };
    // Shared ownership keeps the flag alive however the task and the waiting caller finish.
    auto done = std::make_shared<Done>();
    post([task = std::move(task), done]() {
        task();
        std::lock_guard lock(done->mutex);
        done->done = true;
        done->condition.notify_all();
    });
    std::unique_lock lock(done->mutex);
    done->condition.wait(lock, [&] { return done->done; });
}

size_t MainThreadTasks::runPending() {
    std::deque<std::function<void()>> running;
    {
        std::lock_guard lock(mutex);
        // Swapping takes the whole batch at once; tasks posted while it runs wait for the next
        // call.
        running.swap(tasks);
    }
    for (auto& task : running) {
        task();
    }
    return running.size();
}

} // namespace sorvo
