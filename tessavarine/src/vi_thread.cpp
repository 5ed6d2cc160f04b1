// The "VI Thread": vertical retraces at 60 Hz times the speed multiplier.

#include <chrono>
#include <sched.h>

#include "event_state.h"
#include "event_threads.h"
#include "tessavarine/runtime_state.h"
#include "tessavarine/threads.h"
#include "tessavarine/timers.h"
#include "vi_pacing.h"

namespace tessavarine {
namespace {

// Framebuffers the dummy mode alternates between before a game starts.
constexpr uint32_t dummy_framebuffers[2] = {0x80700000u, 0x80725800u};

using Clock = std::chrono::steady_clock;

} // namespace

std::chrono::microseconds ViPacing::due(uint64_t vis) const {
    // Tick n is due at n * 1000000 / rate microseconds, rounded up. At a rate of 60, tick 1 is due
    // at 16667 µs. The 128-bit product keeps vis * 1000000 from overflowing 64 bits.
    const auto scaled = static_cast<unsigned __int128>(vis) * 1000000u;
    return std::chrono::microseconds(static_cast<int64_t>((scaled + vis_per_second - 1) / vis_per_second));
}

uint64_t ViPacing::count_at(std::chrono::nanoseconds since_start) const {
    const auto ns = static_cast<unsigned __int128>(since_start.count());
    // The count rounds down and then adds one. At 16667000 ns and a rate of 60, the ticks due are
    // 16667000 * 60 / 1e9 = 1.00002, which floors to 1, so the count is 2.
    return static_cast<uint64_t>(ns * vis_per_second / 1000000000u) + 1;
}

Clock::time_point ViPacing::target(uint64_t vis, Clock::time_point start, Clock::time_point now) const {
    const Clock::time_point point = start + due(vis);
    // A due point two or more seconds ahead is not waited for. The loop wakes at once and
    // recomputes the count from the clock.
    return point < now || point >= now + std::chrono::seconds(2) ? now : point;
}

std::atomic<uint64_t>& total_vis() {
    static std::atomic<uint64_t> count{0};
    return count;
}

void vi_thread_func() {
    set_native_thread_name("VI Thread");
    set_native_thread_priority(ThreadPriority::Critical);

    // The rate is read once, when the thread starts. A later change to the speed multiplier does
    // not reach this loop.
    const ViPacing pacing{60 * get_speed_multiplier()};
    // Starting the countdown at 1 makes the first retrace after the game starts post the VI event.
    // After that it is reloaded from retrace_count.
    uint32_t retrace_countdown = 1;
    uint32_t dummy_index = 0;
    EventState& state = event_state();

    while (!is_exited()) {
        // Sleeping until due(count) waits for the next tick: a count of 2 wakes at due(2) = 33334
        // µs at a rate of 60.
        sleep_until(pacing.target(total_vis().load(std::memory_order_relaxed), get_start(), Clock::now()));
        // The release store pairs with the acquire loads in wait_one_frame.
        total_vis().store(pacing.count_at(time_since_start()), std::memory_order_release);

        const bool game_started = is_game_started();
        renderer::ViRegisters shown;
        {
            std::lock_guard lock(state.mutex);
            // Until the game starts, each tick writes the dummy mode into next() and alternates
            // between the two dummy framebuffers.
            if (!game_started) {
                state.next().mode = dummy_vi_mode();
                state.next().framebuffer = dummy_framebuffers[dummy_index];
                dummy_index ^= 1;
            }
            shown = state.snapshot;
        }
        // The screen update is enqueued outside the lock, with the snapshot taken before this
        // tick's rebuild and latch.
        gfx_actions().enqueue(ScreenUpdateAction{shown});

        {
            std::lock_guard lock(state.mutex);
            rebuild_snapshot_and_latch(state);
            if (game_started) {
                if (--retrace_countdown == 0) {
                    post_event(state.current().event, EventMessageSource::VI);
                    retrace_countdown = state.current().retrace_count;
                }
                // Once the game has started, the AI event is posted on every tick, whatever the
                // retrace countdown is.
                post_event(state.ai, EventMessageSource::AI);
            }
        }

        if (event_callbacks().vi_callback != nullptr) {
            event_callbacks().vi_callback();
        }
    }
}

} // namespace tessavarine

void wait_one_frame() {
    const uint64_t seen = tessavarine::total_vis().load(std::memory_order_acquire);
    // Spins, yielding the CPU, until the VI Thread stores a different count, so it returns after
    // at least one tick.
    while (tessavarine::total_vis().load(std::memory_order_acquire) == seen) {
        sched_yield();
    }
}
