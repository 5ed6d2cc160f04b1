#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "active_timers.h"
#include "morvex_test/game_thread_harness.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/threads.h"
#include "tessavarine/timers.h"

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

// Benchmark-style: the count's rate over a measured interval, 1 % tolerance.
TEST(Clock, CountAdvancesAt46875PerMillisecondTimesTheSpeed) {
    for (const char* speed : {"1", "4"}) {
        expect_with_speed_setting(speed, [speed] {
            const uint64_t expected_per_ms = counts_per_ms * static_cast<uint64_t>(std::atoi(speed));
            const auto t0 = std::chrono::steady_clock::now();
            const uint64_t c0 = osGetTime();
            std::this_thread::sleep_for(300ms);
            const uint64_t c1 = osGetTime();
            const auto t1 = std::chrono::steady_clock::now();
            const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
            const double rate = static_cast<double>(c1 - c0) / ms;
            EXPECT_NEAR(rate, static_cast<double>(expected_per_ms), expected_per_ms * 0.01) << "speed " << speed;
            // Without osSetTime the count is the low half of the time.
            const uint32_t count = osGetCount();
            EXPECT_LT(static_cast<uint32_t>(osGetTime()) - count, expected_per_ms);
        });
    }
}

TEST(Clock, SetTimeMovesOnlyTheTime) {
    expect_in_fresh_process([] {
        std::this_thread::sleep_for(20ms);
        osSetTime(0);
        EXPECT_LT(osGetTime(), 5 * counts_per_ms);
        EXPECT_GE(osGetCount(), 20 * counts_per_ms);
        osSetTime(1000000);
        EXPECT_GE(osGetTime(), 1000000u);
        EXPECT_LT(osGetTime(), 1000000u + 5 * counts_per_ms);
    });
}

TEST(Clock, SleepsWaitAtLeastAsLongAsAsked) {
    const auto t0 = std::chrono::steady_clock::now();
    sleep_milliseconds(0);
    sleep_until(t0 - 1s);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 100ms);
    sleep_milliseconds(5);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 5ms);
    sleep_until(t0 + 10ms);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 10ms);
    EXPECT_GE(time_since_start(), std::chrono::steady_clock::now() - t0);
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
// rounding of the wait.
constexpr uint64_t rounding = 100;

TEST(Timers, PeriodicTimerFiresEveryIntervalFromItsLastFiring) {
    expect_in_fresh_process([] {
        TimerWorld w;
        const uint64_t interval = 10 * counts_per_ms;
        const uint64_t armed = osGetTime();
        EXPECT_EQ(osSetTimer(w.s.rdram(), timers, 0, interval, w.mq, 7), 0);
        // Each firing re-arms from the moment it fired, so firing k comes no
        // earlier than k intervals after arming.
        for (uint64_t k = 1; k <= 4; k++) {
            auto got = w.receive(w.mq, 2s);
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
        auto got = w.receive(w.mq, 2s);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->first, 3u);
        EXPECT_GE(got->second + rounding, armed + 15 * counts_per_ms);
        EXPECT_FALSE(w.receive(w.mq, 80ms).has_value());
    });
}

TEST(Timers, StoppedTimerNeverFires) {
    expect_in_fresh_process([] {
        TimerWorld w;
        osSetTimer(w.s.rdram(), timers, 60 * counts_per_ms, 0, w.mq, 1);
        std::this_thread::sleep_for(5ms); // the Timer Thread is now waiting on it
        EXPECT_EQ(osStopTimer(w.s.rdram(), timers), 0);
        EXPECT_EQ(osStopTimer(w.s.rdram(), timers + 0x20), 0); // never armed
        EXPECT_FALSE(w.receive(w.mq, 200ms).has_value());
    });
}

TEST(Timers, RearmingAPendingTimerReplacesIt) {
    expect_in_fresh_process([] {
        TimerWorld w;
        osSetTimer(w.s.rdram(), timers, 40 * counts_per_ms, 0, w.mq, 1);
        const uint64_t rearmed = osGetTime();
        osSetTimer(w.s.rdram(), timers, 200 * counts_per_ms, 0, w.mq, 2);
        auto got = w.receive(w.mq, 3s);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->first, 2u);
        EXPECT_GE(got->second + rounding, rearmed + 200 * counts_per_ms);
        EXPECT_FALSE(w.receive(w.mq, 100ms).has_value());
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
        auto got = w.receive(w.mq, 2s);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->first, 5u);
        EXPECT_GE(got->second + rounding, armed + 30 * counts_per_ms);
        EXPECT_FALSE(w.receive(w.other, 20ms).has_value());
    });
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
