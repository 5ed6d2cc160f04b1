#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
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
    EXPECT_EQ(timer.history().values.size(), 120u);
    EXPECT_EQ(timer.history().average(), 0.0);
    timer.logAndRestart();
    EXPECT_LT(timer.history().values[0], 1.0);
    EXPECT_EQ(timer.history().index, 1u);
    for (int i = 1; i < 120; i++) timer.log(2.0);
    EXPECT_EQ(timer.history().index, 0u);
    timer.log(7.0);
    ProfilingTimer::History history = timer.history();
    EXPECT_EQ(history.values[0], 7.0);
    EXPECT_EQ(history.index, 1u);
    EXPECT_DOUBLE_EQ(history.average(), (7.0 + 119 * 2.0) / 120.0);
    // A shrunk ring starts again at slot 0, and its copy says so.
    timer.setCount(100);
    timer.log(1.0);
    timer.log(1.0);
    timer.setCount(1);
    EXPECT_EQ(timer.history().index, 0u);
    timer.clear();
    EXPECT_EQ(timer.history().index, 0u);
    EXPECT_EQ(timer.history().average(), 0.0);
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
    EXPECT_EQ(timer.history().values[0], second);
    timer.reset();
    EXPECT_EQ(timer.accumulatedMilliseconds(), 0.0);
    // A timer without samples (default construction) ignores logs, and its
    // average is 0 instead of a division by an empty ring.
    ProfilingTimer empty;
    empty.log(1.0);
    empty.logAndRestart();
    EXPECT_TRUE(empty.history().values.empty());
    EXPECT_EQ(empty.history().average(), 0.0);
}

// The owner logs while another thread copies the plotted history, as the
// developer overlay does with the workload and present threads' timers. The
// writer logs 1, 2, 3, ... so every consistent copy holds a run that rises by
// exactly 1 from its oldest slot to the newest; a copy taken in the middle of
// a write, or an index read apart from the values, breaks the run.
TEST(VeskTimer, ProfilingTimerHistoryCopiedWhileLogging) {
    constexpr uint32_t count = 16;
    constexpr int logs = 20000;
    ProfilingTimer timer(count);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= logs; i++) timer.log(double(i));
        done.store(true, std::memory_order_release);
    });
    ProfilingTimer::History history;
    int copies = 0;
    bool finished = false;
    while (!finished) {
        // One more copy after the writer is seen done, so the last one holds every log.
        finished = done.load(std::memory_order_acquire);
        timer.copyHistory(history);
        copies++;
        ASSERT_EQ(history.values.size(), count);
        ASSERT_LT(history.index, count);
        double previous = history.values[history.index];
        for (uint32_t k = 1; k < count; k++) {
            const double value = history.values[(history.index + k) % count];
            // Before the ring fills, the oldest slots are still 0 and the run starts at 1.
            ASSERT_TRUE(value == previous + 1.0 || (previous == 0.0 && value <= 1.0))
                << "copy " << copies << " slot " << k;
            previous = value;
        }
    }
    writer.join();
    EXPECT_EQ(history.values[(history.index + count - 1) % count], double(logs));
    EXPECT_EQ(history.index, uint32_t(logs % count));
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
