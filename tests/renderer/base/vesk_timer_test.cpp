#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "vesk_base/vesk_timer.h"

using namespace Vesk;
using namespace std::chrono;

TEST(VeskTimer, DeltaMicrosecondsTruncatesTowardZero) {
    const Timer::TimePoint base{};
    EXPECT_EQ(Timer::deltaMicroseconds(base, base + nanoseconds(1999)), 1);
    EXPECT_EQ(Timer::deltaMicroseconds(base + nanoseconds(1999), base), -1);
    EXPECT_EQ(Timer::deltaMicroseconds(base, base + nanoseconds(999)), 0);
}

TEST(VeskTimer, PreciseSleepReturnsAtOnceForPastTargetsAndNeverEarly) {
    Timer::SleepStatistics& stats = Timer::currentThreadSleepStatistics();
    const Timer::SleepStatistics before = stats;
    // A past target returns without sleeping (how fast is measured by the timing
    // benchmark): nothing is learnt about sleeps.
    Timer::preciseSleepUntil(Timer::current() - milliseconds(5));
    EXPECT_EQ(stats.count, before.count);
    // 50 us is below the initial 100 us estimate: it only spins, learning nothing.
    const Timer::TimePoint target = Timer::current() + microseconds(50);
    Timer::preciseSleepUntil(target);
    EXPECT_GE(Timer::current(), target);
    EXPECT_EQ(stats.count, before.count);
    const Timer::TimePoint far = Timer::current() + milliseconds(3);
    Timer::preciseSleepUntil(far);
    EXPECT_GE(Timer::current(), far);
}

TEST(VeskTimer, SleepStatisticsIgnoreDescheduledObservations) {
    Timer::SleepStatistics stats;
    Timer::observeSleep(stats, 0.002);
    Timer::observeSleep(stats, 0.5);
    EXPECT_EQ(stats.count, 1u);
    EXPECT_EQ(stats.estimate, 1e-4);
    Timer::observeSleep(stats, 3e-4);
    EXPECT_EQ(stats.count, 2u);
    EXPECT_DOUBLE_EQ(stats.mean, 2e-4);
    EXPECT_NEAR(stats.m2, 2e-8, 1e-20);
    EXPECT_DOUBLE_EQ(stats.estimate, 2e-4 + 2.0 * std::sqrt(stats.m2 / 1.0));
}

TEST(VeskTimer, ProfilingTimerRing) {
    ProfilingTimer timer(120);
    EXPECT_EQ(timer.size(), 120u);
    EXPECT_EQ(timer.average(), 0.0);
    timer.logAndRestart();
    EXPECT_LT(timer.values()[0], 1.0);
    EXPECT_EQ(timer.index(), 1u);
    for (int i = 1; i < 120; i++) timer.log(2.0);
    EXPECT_EQ(timer.index(), 0u);
    timer.log(7.0);
    EXPECT_EQ(timer.values()[0], 7.0);
    EXPECT_EQ(timer.index(), 1u);
    timer.clear();
    EXPECT_EQ(timer.index(), 0u);
    EXPECT_EQ(timer.average(), 0.0);
}

TEST(VeskTimer, ProfilingTimerAccumulatesMeasurements) {
    ProfilingTimer timer(4);
    EXPECT_FALSE(timer.running());
    timer.start();
    EXPECT_TRUE(timer.running());
    std::this_thread::sleep_for(milliseconds(2));
    const double first = timer.end();
    EXPECT_GE(first, 2.0);
    EXPECT_FALSE(timer.running());
    timer.start();
    const double second = timer.end();
    EXPECT_GE(second, first);
    timer.log();
    EXPECT_EQ(timer.values()[0], second);
    timer.reset();
    EXPECT_EQ(timer.accumulatedMilliseconds(), 0.0);
    // A timer without samples (default construction) ignores logs instead of
    // dividing by an empty ring.
    ProfilingTimer empty;
    empty.log(1.0);
    empty.logAndRestart();
    EXPECT_EQ(empty.size(), 0u);
}

TEST(VeskTimer, ThreadNamesAreCutToTheLinuxLimit) {
    std::thread worker([] {
        Thread::setCurrentThreadName("Vesk Stream Worker");
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        EXPECT_STREQ(name, "Vesk Stream Wor");
        Thread::setCurrentThreadName("Vesk Present");
        pthread_getname_np(pthread_self(), name, sizeof(name));
        EXPECT_STREQ(name, "Vesk Present");
    });
    worker.join();
}
