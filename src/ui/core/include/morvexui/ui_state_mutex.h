#pragma once
// The UI-state lock: recursive, and aware of how often the calling thread holds
// it. A fatal error raised while it is held (a mod export, a frame) has to wait
// for the main thread to show its box, and the main thread may itself be waiting
// for this lock; such a thread lets go of it entirely first, as the process ends
// right after and nothing it guarded is used again by that thread.
#include <atomic>
#include <mutex>
#include <thread>

namespace morvexui {

class UiStateMutex {
public:
    void lock();
    bool try_lock();
    void unlock();
    // Unlocks every hold of the calling thread on this lock (none: nothing
    // happens); holds of other locks stay.
    void release_held_by_this_thread();

private:
    void took();

    std::recursive_mutex mutex;
    // The thread holding the lock (none when free) and how often it holds it:
    // written only by that thread, while it holds the lock. Another thread
    // reading `holder` never sees its own id.
    std::atomic<std::thread::id> holder;
    int holds = 0;
};

} // namespace morvexui
