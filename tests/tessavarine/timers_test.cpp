#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "active_timers.h"
#include "morvex_test/game_thread_harness.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/threads.h"
#include "tessavarine/timers.h"
#include "timer_thread.h"

namespace tessavarine::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

constexpr uint64_t counts_per_ms = 46875;
constexpr uint32_t timers = 0x80310000u;
constexpr uint32_t received = 0x80300000u;

TEST(ActiveTimerOrder, EarliestFirstThenLowerAddressAndOneEntryPerTimer) {
    ActiveTimers active;
    active.add({.timer = 0x80000200u, .fire_time = 100});
    active.add({.timer = 0x80000100u, .fire_time = 100});
    active.add({.timer = 0x80000300u, .fire_time = 50});
    active.add({.timer = 0x80000400u, .fire_time = 500});
    active.add({.timer = 0x80000400u, .fire_time = 10}); // re-armed: replaces its old entry
    active.remove(0x80000999u);                          // not active: nothing happens
    std::vector<uint32_t> order;
    while (!active.empty()) {
        order.push_back(active.take_first().timer);
    }
    EXPECT_THAT(order, ElementsAre(0x80000400u, 0x80000300u, 0x80000100u, 0x80000200u));
}

// Runs a scenario in a fresh process started with QUELLMAR_SPEED set to `value`
// (or unset), since the clock reads it once at program load.
void expect_with_speed_setting(const char* value, const std::function<void()>& scenario) {
    std::optional<std::string> previous;
    if (const char* old = std::getenv("QUELLMAR_SPEED")) {
        previous = old;
    }
    if (value != nullptr) {
        setenv("QUELLMAR_SPEED", value, 1);
    } else {
        unsetenv("QUELLMAR_SPEED");
    }
    expect_in_fresh_process(scenario);
    if (previous) {
        setenv("QUELLMAR_SPEED", previous->c_str(), 1);
    } else {
        unsetenv("QUELLMAR_SPEED");
    }
}

TEST(Clock, SpeedMultiplierComesFromTheEnvironmentWhenItIsOneToSixteen) {
    const std::vector<std::pair<const char*, uint32_t>> rows = {
        {nullptr, 1}, {"1", 1}, {"4", 4}, {"16", 16}, {"17", 1}, {"0", 1}, {"-3", 1}, {"abc", 1}, {"", 1}};
    for (const auto& [value, expected] : rows) {
        expect_with_speed_setting(value, [expected] { EXPECT_EQ(get_speed_multiplier(), expected); });
    }
}

// The count at a moment, computed the way the runtime defines it: whole
// microseconds since the start times the counts per millisecond, over 1000.
uint64_t count_at(std::chrono::steady_clock::time_point moment, uint64_t per_ms) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(moment - get_start()).count();
    return static_cast<uint64_t>(us) * per_ms / 1000;
}

// Each reading lies between the counts of the moments just before and after it,
// however loaded the machine: the rate is exact, so no interval is measured.
TEST(Clock, CountAdvancesAt46875PerMillisecondTimesTheSpeed) {
    for (const char* speed : {"1", "4"}) {
        expect_with_speed_setting(speed, [speed] {
            const uint64_t per_ms = counts_per_ms * static_cast<uint64_t>(std::atoi(speed));
            for (int i = 0; i < 3; i++) {
                const auto before = std::chrono::steady_clock::now();
                const uint64_t time = osGetTime();
                const uint32_t count = osGetCount();
                const auto after = std::chrono::steady_clock::now();
                EXPECT_GE(time, count_at(before, per_ms)) << "speed " << speed;
                EXPECT_LE(time, count_at(after, per_ms)) << "speed " << speed;
                // Without osSetTime the count is the low half of the time.
                EXPECT_GE(count, static_cast<uint32_t>(count_at(before, per_ms)));
                EXPECT_LE(count, static_cast<uint32_t>(count_at(after, per_ms)));
                std::this_thread::sleep_for(20ms);
            }
        });
    }
}

TEST(Clock, SetTimeMovesOnlyTheTime) {
    expect_in_fresh_process([] {
        std::this_thread::sleep_for(20ms);
        // The time after osSetTime(t) is t plus what the count did in between;
        // the count goes on from the start of the program.
        for (uint64_t set : {0ull, 1000000ull}) {
            const uint32_t count_before = osGetCount();
            osSetTime(set);
            const uint64_t time = osGetTime();
            const uint32_t count_after = osGetCount();
            EXPECT_GE(time, set);
            EXPECT_LE(time - set, count_after - count_before);
            EXPECT_GE(count_before, 20 * counts_per_ms);
        }
    });
}

// Returning at once is a matter of speed, measured by the timing benchmark.
TEST(Clock, SleepsNeverEndEarly) {
    const auto t0 = std::chrono::steady_clock::now();
    sleep_milliseconds(0);
    sleep_until(t0 - 1s);
    sleep_milliseconds(5);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 5ms);
    sleep_until(t0 + 10ms);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 10ms);
    EXPECT_GE(time_since_start(), std::chrono::steady_clock::now() - t0);
}

// A count that moves only when the test moves it. Waiting ends when an action
// is queued or the count reaches the wait's end, and every action queued
// before the count moved is taken first, as on a real clock an action queued
// before a fire time is taken before that timer fires.
class HandClock final : public TimerClock {
public:
    uint64_t count_now() override { return now_.load(std::memory_order_acquire); }

    bool wait_for_action(TimerActionQueue& queue, TimerAction& action, std::optional<uint64_t> until) override {
        while (true) {
            const uint64_t probe = probe_.load(std::memory_order_acquire);
            const uint64_t seen = now_.load(std::memory_order_acquire);
            if (queue.try_dequeue(action)) {
                return true;
            }
            if (until && seen >= *until) {
                return false;
            }
            settled_.store(probe, std::memory_order_release);
            if (queue.wait_dequeue_timed(action, 200us)) {
                return true;
            }
        }
    }

    void move_to(uint64_t count) { now_.store(count, std::memory_order_release); }

    // Returns once the Timer Thread has taken every action queued so far and
    // has nothing left to post at the current count.
    void settle() {
        const uint64_t probe = probe_.fetch_add(1, std::memory_order_acq_rel) + 1;
        morvex::test::eventually([&] { return settled_.load(std::memory_order_acquire) == probe; });
        ASSERT_EQ(settled_.load(std::memory_order_acquire), probe) << "the Timer Thread never settled";
    }

private:
    std::atomic<uint64_t> now_{0};
    std::atomic<uint64_t> probe_{0};   // written by the test
    std::atomic<uint64_t> settled_{0}; // written by the Timer Thread
};

// A Timer Thread on a hand-moved count, with the messages it posted.
struct HandTimers {
    HandTimers() { thread.start(); }

    std::vector<std::pair<uint32_t, uint32_t>> posted() {
        std::lock_guard lock(mutex);
        return posts;
    }
    // Moves the count and waits until everything due by then was posted.
    void move_to(uint64_t count) {
        clock.move_to(count);
        clock.settle();
    }

    std::mutex mutex;
    std::vector<std::pair<uint32_t, uint32_t>> posts; // guarded by mutex
    HandClock clock;
    TimerThread thread{clock, [this](uint32_t mq, uint32_t msg) {
                           std::lock_guard lock(mutex);
                           posts.emplace_back(mq, msg);
                       }};
};

using Posts = std::vector<std::pair<uint32_t, uint32_t>>;
constexpr uint32_t timer_a = 0x80310000u;
constexpr uint32_t timer_b = 0x80310020u;
constexpr uint32_t timer_c = 0x80310040u;

TEST(TimerThread, PeriodicTimerFiresAtItsCountNeverEarlyAndRearmsFromTheFiring) {
    HandTimers t;
    t.thread.add({.timer = timer_a, .fire_time = 100, .interval = 100, .mq = 1, .msg = 7});
    // count moved to, messages posted by then
    const std::pair<uint64_t, size_t> steps[] = {
        {99, 0},  {100, 1}, {199, 1}, {230, 2}, // late: re-armed for 330, not 300
        {329, 2}, {330, 3}, {429, 3}, {430, 4},
    };
    for (const auto& [count, messages] : steps) {
        t.move_to(count);
        EXPECT_EQ(t.posted().size(), messages) << "at count " << count;
    }
    EXPECT_EQ(t.posted()[0], (std::pair<uint32_t, uint32_t>{1, 7}));
}

TEST(TimerThread, OneShotTimerFiresOnceAfterItsCountdown) {
    HandTimers t;
    t.thread.add({.timer = timer_a, .fire_time = 150, .interval = 0, .mq = 2, .msg = 3});
    t.move_to(149);
    EXPECT_EQ(t.posted(), Posts{});
    t.move_to(150);
    EXPECT_EQ(t.posted(), (Posts{{2, 3}}));
    t.move_to(100000);
    EXPECT_EQ(t.posted(), (Posts{{2, 3}}));
}

TEST(TimerThread, AStopForTheTimerItWaitsOnRemovesItBeforeItFires) {
    HandTimers t;
    t.thread.add({.timer = timer_a, .fire_time = 100, .mq = 1, .msg = 1});
    t.clock.settle(); // the thread now waits for timer a
    t.thread.remove(timer_a);
    t.thread.remove(timer_b); // never armed: nothing happens
    t.thread.add({.timer = timer_b, .fire_time = 200, .mq = 1, .msg = 2});
    t.move_to(300);
    EXPECT_EQ(t.posted(), (Posts{{1, 2}}));
}

TEST(TimerThread, RearmingAPendingTimerReplacesIt) {
    HandTimers t;
    t.thread.add({.timer = timer_a, .fire_time = 100, .mq = 1, .msg = 1});
    t.clock.settle();
    t.thread.add({.timer = timer_a, .fire_time = 200, .mq = 1, .msg = 2});
    t.move_to(150);
    EXPECT_EQ(t.posted(), Posts{});
    t.move_to(1000);
    EXPECT_EQ(t.posted(), (Posts{{1, 2}}));
}

TEST(TimerThread, EqualFireTimesGoInAddressOrderAndATimerWithoutQueuePostsNothing) {
    HandTimers t;
    t.thread.add({.timer = timer_c, .fire_time = 50, .mq = 1, .msg = 3});
    t.thread.add({.timer = timer_a, .fire_time = 50, .mq = 1, .msg = 1});
    t.thread.add({.timer = timer_b, .fire_time = 50, .mq = 0, .msg = 2});
    t.thread.add({.timer = timer_b + 0x100, .fire_time = 40, .mq = 1, .msg = 0});
    t.move_to(50);
    EXPECT_EQ(t.posted(), (Posts{{1, 0}, {1, 1}, {1, 3}}));
}

TEST(TimerThread, StoppingEndsTheThreadWithTimersArmed) {
    HandTimers t;
    t.thread.add({.timer = timer_a, .fire_time = 10, .interval = 10, .mq = 1, .msg = 1});
    t.thread.add({.timer = timer_b, .fire_time = 1000000, .mq = 1, .msg = 2});
    t.move_to(10);
    t.thread.stop();
    t.thread.stop();
    t.clock.move_to(100000);
    EXPECT_EQ(t.posted(), (Posts{{1, 1}}));
}

// The test's own thread stands in for a game thread, polling its queue.
struct TimerWorld {
    TimerWorld() {
        set_main_thread();
        set_message_queue_control({.requeue_timer = true});
        init_timers(s.rdram());
        mq = s.create_queue(0, 16);
        other = s.create_queue(1, 16);
    }

    // The next message and the count when it arrived, or nothing within limit.
    std::optional<std::pair<uint32_t, uint64_t>> receive(uint32_t queue, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (osRecvMesg(s.rdram(), queue, received, 0) == 0) {
                return std::pair{s.memory.u32(received), osGetTime()};
            }
            std::this_thread::sleep_for(200us);
        }
        return std::nullopt;
    }

    Scenario s;
    uint32_t mq = 0;
    uint32_t other = 0;
};

// A timer may come late, never early; a few counts allow for the microsecond
// rounding of the wait. The limits only turn a message that never comes into
// a failure.
constexpr uint64_t rounding = 100;
constexpr auto never = morvex::test::stuck_limit;

TEST(Timers, PeriodicTimerFiresEveryIntervalFromItsLastFiring) {
    expect_in_fresh_process([] {
        TimerWorld w;
        const uint64_t interval = 10 * counts_per_ms;
        const uint64_t armed = osGetTime();
        EXPECT_EQ(osSetTimer(w.s.rdram(), timers, 0, interval, w.mq, 7), 0);
        // Each firing re-arms from the moment it fired, so firing k comes no
        // earlier than k intervals after arming.
        for (uint64_t k = 1; k <= 4; k++) {
            auto got = w.receive(w.mq, never);
            ASSERT_TRUE(got.has_value()) << "firing " << k;
            EXPECT_EQ(got->first, 7u);
            EXPECT_GE(got->second + rounding, armed + k * interval) << "firing " << k;
        }
        osStopTimer(w.s.rdram(), timers);
    });
}

TEST(Timers, OneShotTimerFiresOnceAfterItsCountdown) {
    expect_in_fresh_process([] {
        TimerWorld w;
        const uint64_t armed = osGetTime();
        osSetTimer(w.s.rdram(), timers, 15 * counts_per_ms, 0, w.mq, 3);
        auto got = w.receive(w.mq, never);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->first, 3u);
        EXPECT_GE(got->second + rounding, armed + 15 * counts_per_ms);
        EXPECT_FALSE(w.receive(w.mq, 80ms).has_value());
    });
}

TEST(Timers, ATimerRecordRewrittenByTheGameKeepsItsArmedSettings) {
    expect_in_fresh_process([] {
        TimerWorld w;
        const uint64_t armed = osGetTime();
        osSetTimer(w.s.rdram(), timers, 30 * counts_per_ms, 0, w.mq, 5);
        EXPECT_EQ(w.s.memory.u32(timers + ultra::timer_mq), w.mq);
        EXPECT_EQ(w.s.memory.u32(timers + ultra::timer_msg), 5u);
        // The game reuses the record's memory while the timer is pending.
        for (uint32_t offset = 0; offset < 0x20; offset += 4) {
            w.s.memory.set_u32(timers + offset, 0);
        }
        w.s.memory.set_u32(timers + ultra::timer_mq, w.other);
        auto got = w.receive(w.mq, never);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->first, 5u);
        EXPECT_GE(got->second + rounding, armed + 30 * counts_per_ms);
        EXPECT_FALSE(w.receive(w.other, 20ms).has_value());
    });
}

// exit() with timers armed: the Timer Thread ends before the queue it waits on
// is destroyed; no crash and no hang (the alarm ends a hung process).
TEST(Timers, TheProgramExitsCleanlyWithTimersArmed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(60);
            TimerWorld w;
            osSetTimer(w.s.rdram(), timers, 0, counts_per_ms / 10, w.mq, 1);
            osSetTimer(w.s.rdram(), timers + 0x20, 1000 * counts_per_ms, 0, w.mq, 2);
            if (!w.receive(w.mq, never).has_value()) {
                std::_Exit(3);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Timers, SetTimerRecordsFireTimeAndIntervalAsNativeWords) {
    expect_in_fresh_process([] {
        TimerWorld w;
        const uint64_t before = osGetTime();
        osSetTimer(w.s.rdram(), timers, 0, 0x123456789ull, w.mq, 1);
        const uint64_t after = osGetTime();
        uint64_t interval;
        uint64_t fire;
        std::memcpy(&interval, w.s.memory.host(timers + ultra::timer_interval), 8);
        std::memcpy(&fire, w.s.memory.host(timers + ultra::timer_fire_time), 8);
        EXPECT_EQ(interval, 0x123456789ull);
        EXPECT_EQ(w.s.memory.u32(timers + ultra::timer_interval), 0x23456789u); // low half first
        EXPECT_GE(fire, before + interval);
        EXPECT_LE(fire, after + interval);
    });
}

} // namespace
} // namespace tessavarine::test
