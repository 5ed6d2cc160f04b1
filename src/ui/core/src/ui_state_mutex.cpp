/*
 * Wraps a mutex with a hold count and the id of the holding thread, so a thread can check that it
 * holds the lock and release all of its holds at once.
 */
#include "morvexui/ui_state_mutex.h"

namespace morvexui {

void UiStateMutex::took() {
    if (holds++ == 0) holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void UiStateMutex::lock() {
    mutex.lock();
    took();
}

bool UiStateMutex::try_lock() {
    if (!mutex.try_lock()) return false;
    took();
    return true;
}

void UiStateMutex::unlock() {
    if (--holds == 0) holder.store(std::thread::id(), std::memory_order_relaxed);
    mutex.unlock();
}

void UiStateMutex::release_held_by_this_thread() {
    if (holder.load(std::memory_order_relaxed) != std::this_thread::get_id()) return;
    while (holds > 0) unlock();
}

} // namespace morvexui
