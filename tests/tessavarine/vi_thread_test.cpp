#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>
#include <vector>

#include "event_threads.h"
#include "morvex_test/game_thread_harness.h"
#include "morvex_test/recording_renderer.h"
#include "tessavarine/events.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/runtime_state.h"
#include "tessavarine/threads.h"
#include "tessavarine/timers.h"
#include "vi_pacing.h"

namespace tessavarine::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// VI ticks seen by the shell's VI callback, with the time each one ended.
struct TickLog {
    std::mutex mutex;
    std::vector<Clock::time_point> times;
    std::vector<uint64_t> vi_counts; // the VI count each tick left
    // Optional work at a given tick, run on the VI Thread inside its callback.
    std::atomic<size_t> hook_tick{0};
    std::function<void()> hook;
};

TickLog& ticks() {
    static TickLog log;
    return log;
}

void count_tick() {
    TickLog& log = ticks();
    size_t tick;
    {
        std::lock_guard lock(log.mutex);
        log.times.push_back(Clock::now());
        log.vi_counts.push_back(total_vis().load());
        tick = log.times.size();
    }
    if (tick == log.hook_tick.load() && log.hook) {
        log.hook();
    }
}

size_t tick_count() {
    std::lock_guard lock(ticks().mutex);
    return ticks().times.size();
}

std::vector<Clock::time_point> tick_times() {
    std::lock_guard lock(ticks().mutex);
    return ticks().times;
}

void start_events(Scenario& s, bool game_started) {
    install_recording_renderer();
    if (game_started) {
        game_status().store(GameStatus::Running);
    }
    events::set_callbacks({.vi_callback = count_tick});
    init_events(s.rdram(), {});
}

void wait_ticks(size_t count) {
    morvex::test::eventually([count] { return tick_count() >= count; });
    ASSERT_GE(tick_count(), count);
}

TEST(ViPacing, SixtyTicksPerSecondTimesTheSpeedEachDueToTheMicrosecond) {
    using std::chrono::microseconds;
    const ViPacing normal{60};
    const ViPacing doubled{120};
    // Tick 1 is due at 16666.67 us, rounded up; three ticks make 50 ms exactly.
    EXPECT_EQ(normal.due(1), microseconds(16667));
    EXPECT_EQ(normal.due(3), microseconds(50000));
    EXPECT_EQ(doubled.due(1), microseconds(8334));
    // The count is the ticks due by a moment, plus one.
    EXPECT_EQ(normal.count_at(0s), 1u);
    EXPECT_EQ(normal.count_at(1s), 61u);
    EXPECT_EQ(doubled.count_at(1s), 121u);
    EXPECT_EQ(normal.count_at(3600s), 216001u);
    for (const ViPacing& pacing : {normal, doubled, ViPacing{960}}) {
        for (uint64_t vis = 1; vis < 2000; vis++) {
            // A tick that wakes at its due point moves the count on by one; a
            // microsecond before it is too early.
            ASSERT_EQ(pacing.count_at(pacing.due(vis)), vis + 1) << pacing.vis_per_second << " " << vis;
            ASSERT_LE(pacing.count_at(pacing.due(vis) - microseconds(1)), vis);
        }
    }
}

TEST(ViPacing, AStallSkipsTheMissedTicksInsteadOfBurstingThroughThem) {
    const ViPacing pacing{60};
    const Clock::time_point start{};
    // Tick 10 came; then the process stood still for three seconds.
    const Clock::time_point after_stall = start + pacing.due(10) + 3s;
    // The next tick fires at once...
    EXPECT_EQ(pacing.target(10, start, after_stall), after_stall);
    // ...with the count real time implies, 180 ticks on...
    const uint64_t count = pacing.count_at(after_stall - start);
    EXPECT_EQ(count, 191u);
    // ...and the one after it waits for its own due point, at most a tick away.
    const Clock::time_point next = pacing.target(count, start, after_stall);
    EXPECT_GT(next, after_stall);
    EXPECT_LE(next - after_stall, pacing.due(1));
    // A due point two seconds or more ahead is not waited for.
    EXPECT_EQ(pacing.target(300, start, start + 2s), start + 2s);
    EXPECT_EQ(pacing.target(180, start, start + 1s), start + 1s);
    EXPECT_EQ(pacing.target(179, start, start + 1s), start + pacing.due(179));
}

// The VI Thread itself, on a machine of any load: every tick's count lies
// between the counts of the callbacks around it (so it follows 60 times the
// speed per second of real time), and no tick comes before its due point.
void expect_ticks_follow_the_pacing(const ViPacing& pacing, size_t from, size_t to) {
    std::vector<Clock::time_point> times;
    std::vector<uint64_t> counts;
    {
        std::lock_guard lock(ticks().mutex);
        times = ticks().times;
        counts = ticks().vi_counts;
    }
    ASSERT_GE(times.size(), to);
    const Clock::time_point start = get_start();
    for (size_t k = std::max<size_t>(from, 1); k < to; k++) {
        EXPECT_GE(counts[k], pacing.count_at(times[k - 1] - start)) << "tick " << k;
        EXPECT_LE(counts[k], pacing.count_at(times[k] - start)) << "tick " << k;
        EXPECT_GE(times[k], start + pacing.due(counts[k - 1])) << "tick " << k << " came early";
    }
}

// The rate's precision on an unloaded machine is measured by the timing
// benchmark; here only what holds under any load.
TEST(ViThread, PacesSixtyTicksPerSecondTimesTheSpeed) {
    for (const char* speed : {"1", "2"}) {
        setenv("QUELLMAR_SPEED", speed, 1);
        expect_in_fresh_process([speed] {
            Scenario s;
            start_events(s, false);
            wait_ticks(30);
            expect_ticks_follow_the_pacing(ViPacing{60u * std::atoi(speed)}, 1, 30);
        });
        unsetenv("QUELLMAR_SPEED");
    }
}

TEST(ViThread, AStallIsNotMadeUpWithABurstOfTicks) {
    expect_in_fresh_process([] {
        ticks().hook_tick = 10;
        ticks().hook = [] { std::this_thread::sleep_for(1s); };
        Scenario s;
        start_events(s, false);
        wait_ticks(25);
        std::vector<uint64_t> counts;
        {
            std::lock_guard lock(ticks().mutex);
            counts = ticks().vi_counts;
        }
        // Tick 10 (index 9) stood still for a second: the next count skips the
        // sixty ticks that were missed, and no tick after it comes early.
        EXPECT_GE(counts[10], counts[9] + 60);
        expect_ticks_follow_the_pacing(ViPacing{60}, 1, 25);
    });
}

constexpr uint32_t mode_address = 0x80001000u;
constexpr uint32_t framebuffer_a = 0x80100000u;
constexpr uint32_t framebuffer_b = 0x80200000u;

// A mode of the game's own whose fields are easy to tell apart.
void write_mode(Scenario& s) {
    for (uint32_t offset = 0; offset < ultra::vi_mode_size; offset += 4) {
        s.memory.set_u32(mode_address + offset, 0x1000u + offset);
    }
    s.memory.set_u32(mode_address + ultra::vi_mode_ctrl, 0x3316u);
}

TEST(ViThread, AFramebufferSwappedDuringTickNIsShownByTheUpdateOfTickNPlus2) {
    expect_in_fresh_process([] {
        Scenario s;
        write_mode(s);
        osViSetMode(s.rdram(), mode_address);
        osViSwapBuffer(s.rdram(), framebuffer_a);
        ticks().hook_tick = 5;
        ticks().hook = [] { osViSwapBuffer(nullptr, framebuffer_b); };
        start_events(s, true);
        ASSERT_TRUE(recording().wait_until([](RendererRecording& r) { return r.screens.size() >= 8; }));
        std::vector<uint32_t> origins;
        {
            std::lock_guard lock(recording().mutex);
            for (const auto& regs : recording().screens) {
                origins.push_back(regs.origin);
            }
            const renderer::ViRegisters& shown = recording().screens[1];
            EXPECT_EQ(shown.status, 0x3316u);
            EXPECT_EQ(shown.width, 0x1000u + ultra::vi_mode_width);
            EXPECT_EQ(shown.h_start, 0x1000u + ultra::vi_mode_h_start);
            EXPECT_EQ(shown.v_intr, 0x1000u + ultra::vi_mode_fields + ultra::vi_field_v_intr);
            EXPECT_EQ(shown.y_scale, 0x1000u + ultra::vi_mode_fields + ultra::vi_field_y_scale);
            EXPECT_EQ(shown.v_current, 0u);
        }
        const uint32_t origin = 0x1000u + ultra::vi_mode_fields + ultra::vi_field_origin;
        const uint32_t a = origin + 0x00100000u;
        const uint32_t b = origin + 0x00200000u;
        EXPECT_THAT(std::vector(origins.begin(), origins.begin() + 8), testing::ElementsAre(0u, a, a, a, a, a, b, b));
    });
}

TEST(ViThread, BeforeAGameStartsTheDummyFramebuffersAlternate) {
    expect_in_fresh_process([] {
        Scenario s;
        start_events(s, false);
        ASSERT_TRUE(recording().wait_until([](RendererRecording& r) { return r.screens.size() >= 5; }));
        std::lock_guard lock(recording().mutex);
        for (size_t i = 1; i < 5; i++) {
            const auto& regs = recording().screens[i];
            EXPECT_EQ(regs.origin, 0x280u + (i % 2 == 1 ? 0x00700000u : 0x00725800u)) << i;
            EXPECT_EQ(regs.width, 320u);
            EXPECT_EQ(regs.status, 0u); // the dummy mode is shown without a control word
            EXPECT_EQ(regs.h_start, 0x006C02ECu);
            EXPECT_EQ(regs.y_scale, 0x400u);
        }
    });
}

TEST(ViThread, BlackAndRepeatLineClearTheirRegisters) {
    expect_in_fresh_process([] {
        Scenario s;
        write_mode(s);
        osViSetMode(s.rdram(), mode_address);
        osViSwapBuffer(s.rdram(), framebuffer_a);
        osViBlack(s.rdram(), true);
        osViRepeatLine(s.rdram(), true);
        start_events(s, true);
        ASSERT_TRUE(recording().wait_until([](RendererRecording& r) { return r.screens.size() >= 2; }));
        std::lock_guard lock(recording().mutex);
        const auto& regs = recording().screens[1];
        EXPECT_EQ(regs.h_start, 0u);
        EXPECT_EQ(regs.y_scale, 0u);
        EXPECT_EQ(regs.origin, 0x00100000u);
    });
}

TEST(ViThread, RetraceCountTwoSendsVIEverySecondTickAndAIEveryTick) {
    expect_in_fresh_process([] {
        Scenario s;
        const uint32_t vi_queue = s.create_queue(0, 64);
        const uint32_t ai_queue = s.create_queue(1, 64);
        osViSetEvent(s.rdram(), vi_queue, 0x11, 2);
        osSetEventMesg(s.rdram(), 6, ai_queue, 0x22);
        static std::binary_semaphore at_tick{0};
        static std::binary_semaphore drained{0};
        ticks().hook_tick = 9;
        ticks().hook = [] {
            at_tick.release();
            drained.acquire(); // no tick posts while the test counts
        };
        start_events(s, true);
        ASSERT_TRUE(at_tick.try_acquire_for(morvex::test::stuck_limit));
        set_main_thread();
        auto count = [&](uint32_t mq, uint32_t expected_message) {
            int messages = 0;
            while (osRecvMesg(s.rdram(), mq, 0x80300000u, 0) == 0) {
                EXPECT_EQ(s.memory.u32(0x80300000u), expected_message);
                messages++;
            }
            return messages;
        };
        EXPECT_EQ(count(vi_queue, 0x11), 5);
        EXPECT_EQ(count(ai_queue, 0x22), 9);
        drained.release();
    });
}

TEST(ViThread, WaitOneFrameReturnsAfterTheNextTick) {
    expect_in_fresh_process([] {
        Scenario s;
        start_events(s, false);
        wait_ticks(1);
        const size_t before = tick_count();
        wait_one_frame();
        wait_one_frame();
        EXPECT_GE(tick_count() + 1, before + 2);
    });
}

} // namespace
} // namespace tessavarine::test
