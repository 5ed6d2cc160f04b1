#pragma once
// The UI-state lock: recursive, and aware of how often the calling thread holds
// it. A fatal error raised while it is held (a mod export, a frame) has to wait
// for the main thread to show its box, and the main thread may itself be waiting
// for this lock; such a thread lets go of it entirely first, as the process ends
// right after and nothing it guarded is used again by that thread.
#include <mutex>

namespace morvexui {

class UiStateMutex {
public:
    void lock();
    bool try_lock();
    void unlock();
    // Unlocks every hold of the calling thread (none: nothing happens).
    void release_held_by_this_thread();

private:
    std::recursive_mutex mutex;
};

} // namespace morvexui
