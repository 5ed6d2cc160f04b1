/*
 * Provides counting semaphores built on a mutex and condition variable. It also provides data
 * objects that hold a caller's byte pointer and size, plus an optional destructor block that runs
 * on release. Creation returns heap objects that dispatch_release deletes.
 */
#include "metal_standin/dispatch.h"

#include <condition_variable>
#include <mutex>

struct dispatch_semaphore_standin {
    std::mutex mutex;
    std::condition_variable condition;
    long count = 0;
    // Threads blocked in dispatch_semaphore_wait.
    long waiters = 0;
};

struct dispatch_data_standin {
    const void* bytes = nullptr;
    size_t size = 0;
    dispatch_block_t destructor = nullptr;
};

dispatch_semaphore_t dispatch_semaphore_create(long value) {
    // A negative starting count is refused with null, so count never goes below zero: wait takes
    // from it only after seeing it above zero.
    if (value < 0) {
        return nullptr;
    }
    auto* semaphore = new dispatch_semaphore_standin();
    semaphore->count = value;
    return semaphore;
}

long dispatch_semaphore_signal(dispatch_semaphore_t semaphore) {
    std::lock_guard lock(semaphore->mutex);
    semaphore->count++;
    semaphore->condition.notify_one();
    // Returns 1 when a thread was waiting and may now wake, otherwise 0.
    return semaphore->waiters > 0 ? 1 : 0;
}

// The time argument is not read. The call blocks until a signal makes count positive, then returns
// 0.
long dispatch_semaphore_wait(dispatch_semaphore_t semaphore, dispatch_time_t) {
    std::unique_lock lock(semaphore->mutex);
    semaphore->waiters++;
    // The predicate form waits again after a spurious wakeup or after another waiter has taken the
    // count.
    semaphore->condition.wait(lock, [semaphore] { return semaphore->count > 0; });
    semaphore->waiters--;
    semaphore->count--;
    return 0;
}

dispatch_data_t dispatch_data_create(const void* buffer, size_t size, dispatch_queue_t, dispatch_block_t destructor) {
    auto* data = new dispatch_data_standin();
    // Only the pointer is stored, so the buffer must stay valid until dispatch_release, which runs
    // the destructor block if there is one.
    data->bytes = buffer;
    data->size = size;
    data->destructor = destructor;
    return data;
}

const void* dispatch_data_standin_bytes(dispatch_data_t data, size_t* size) {
    *size = data->size;
    return data->bytes;
}

void dispatch_release(dispatch_semaphore_t object) { delete object; }

void dispatch_release(dispatch_data_t object) {
    if (object->destructor != nullptr) {
        object->destructor();
    }
    delete object;
}
