#include <gtest/gtest.h>

#include <future>

#include "morvexui/ui_state_mutex.h"

namespace morvexui {
namespace {

bool lockable_from_another_thread(UiStateMutex& mutex) {
    return std::async(std::launch::async, [&] {
               if (!mutex.try_lock()) return false;
               mutex.unlock();
               return true;
           })
        .get();
}

// A thread about to wait for the main thread on its way out lets go of every
// hold it has, however deeply nested, and of nothing more.
TEST(UiStateMutex, AThreadLetsGoOfEveryHoldItHas) {
    UiStateMutex mutex;
    mutex.release_held_by_this_thread();
    EXPECT_TRUE(lockable_from_another_thread(mutex));

    mutex.lock();
    ASSERT_TRUE(mutex.try_lock());
    mutex.lock();
    EXPECT_FALSE(lockable_from_another_thread(mutex));
    mutex.release_held_by_this_thread();
    EXPECT_TRUE(lockable_from_another_thread(mutex));

    mutex.lock();
    mutex.unlock();
    mutex.release_held_by_this_thread();
    EXPECT_TRUE(lockable_from_another_thread(mutex));
}

// Each lock counts its own holds: letting go of one lock leaves another the
// thread holds as it was, and a thread holding none of a lock lets go of
// nothing of the thread that does.
TEST(UiStateMutex, EachLockCountsItsOwnHolds) {
    UiStateMutex first;
    UiStateMutex second;
    first.lock();
    second.lock();
    second.lock();
    first.release_held_by_this_thread();
    EXPECT_TRUE(lockable_from_another_thread(first));
    EXPECT_FALSE(lockable_from_another_thread(second));
    second.release_held_by_this_thread();
    EXPECT_TRUE(lockable_from_another_thread(second));

    first.lock();
    std::async(std::launch::async, [&] { first.release_held_by_this_thread(); }).get();
    EXPECT_FALSE(lockable_from_another_thread(first));
    first.unlock();
    EXPECT_TRUE(lockable_from_another_thread(first));
}

} // namespace
} // namespace morvexui
