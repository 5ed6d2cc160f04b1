// How precisely the runtime keeps time on this machine: the figures the unit
// tests leave out, as they must pass on any machine under any load.
//
//   ViPacing/<speed>   the VI Thread's pacing loop: ticks per second and how
//                      late each tick wakes after its due point
//   TimerLateness      how late the Timer Thread posts a timer 2 ms ahead
//   SleepUntilPast     the cost of sleeping until a point already past

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <semaphore>

#include "clock.h"
#include "tessavarine/timers.h"
#include "timer_thread.h"
#include "vi_pacing.h"

namespace tessavarine {
namespace {

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The VI Thread's loop without its work: wait for the next due point, take the
// count real time implies. Runs for three seconds per measurement.
void ViPacingLoop(benchmark::State& state) {
    const ViPacing pacing{60u * static_cast<uint32_t>(state.range(0))};
    double ticks = 0;
    double seconds = 0;
    double late_sum = 0;
    double late_max = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        uint64_t vis = pacing.count_at(Clock::duration::zero());
        while (Clock::now() - start < std::chrono::seconds(3)) {
            const Clock::time_point target = pacing.target(vis, start, Clock::now());
            sleep_until(target);
            const Clock::time_point woke = Clock::now();
            vis = pacing.count_at(woke - start);
            const double late = microseconds(woke - target);
            late_sum += late;
            late_max = std::max(late_max, late);
            ticks++;
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["ticks_per_second"] = ticks / seconds;
    state.counters["late_us_mean"] = late_sum / ticks;
    state.counters["late_us_max"] = late_max;
}
BENCHMARK(ViPacingLoop)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);

void TimerLateness(benchmark::State& state) {
    std::binary_semaphore posted{0};
    Clock::time_point posted_at;
    TimerThread timers(steady_timer_clock(), [&](uint32_t, uint32_t) {
        posted_at = Clock::now();
        posted.release();
    });
    timers.start();
    const uint64_t ahead = 2 * 46875 * get_speed_multiplier();
    double late_sum = 0;
    double late_max = 0;
    for (auto _ : state) {
        const uint64_t fire = steady_timer_clock().count_now() + ahead;
        timers.add({.timer = 0x80300000u, .fire_time = fire, .mq = 1});
        posted.acquire();
        const double late = microseconds(posted_at - count_to_time_point(fire));
        late_sum += late;
        late_max = std::max(late_max, late);
    }
    state.counters["late_us_mean"] = late_sum / static_cast<double>(state.iterations());
    state.counters["late_us_max"] = late_max;
}
BENCHMARK(TimerLateness)->Iterations(300)->Unit(benchmark::kMillisecond);

void SleepUntilPast(benchmark::State& state) {
    for (auto _ : state) {
        sleep_until(Clock::now() - std::chrono::seconds(1));
    }
}
BENCHMARK(SleepUntilPast);

} // namespace
} // namespace tessavarine
