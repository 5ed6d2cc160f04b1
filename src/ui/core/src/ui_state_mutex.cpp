#include "morvexui/ui_state_mutex.h"

namespace morvexui {

namespace {

// How many holds of the UI-state lock the running thread has.
thread_local int holds = 0;

} // namespace

void UiStateMutex::lock() {
    mutex.lock();
    holds++;
}

bool UiStateMutex::try_lock() {
    if (!mutex.try_lock()) return false;
    holds++;
    return true;
}

void UiStateMutex::unlock() {
    holds--;
    mutex.unlock();
}

void UiStateMutex::release_held_by_this_thread() {
    while (holds > 0) unlock();
}

} // namespace morvexui
