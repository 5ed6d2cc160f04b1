// How close the renderer's precise sleep lands on its target on this machine,
// which its unit test cannot assert on a loaded one.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "vesk_base/vesk_timer.h"

namespace {

using namespace Vesk;

void PreciseSleepOneMillisecond(benchmark::State& state) {
    double late_sum = 0;
    double late_max = 0;
    for (auto _ : state) {
        const Timer::TimePoint target = Timer::current() + std::chrono::milliseconds(1);
        Timer::preciseSleepUntil(target);
        const double late = std::chrono::duration<double, std::micro>(Timer::current() - target).count();
        late_sum += late;
        late_max = std::max(late_max, late);
    }
    state.counters["late_us_mean"] = late_sum / static_cast<double>(state.iterations());
    state.counters["late_us_max"] = late_max;
}
BENCHMARK(PreciseSleepOneMillisecond)->Iterations(500)->Unit(benchmark::kMillisecond);

void PreciseSleepPastTarget(benchmark::State& state) {
    for (auto _ : state) {
        Timer::preciseSleepUntil(Timer::current() - std::chrono::milliseconds(5));
    }
}
BENCHMARK(PreciseSleepPastTarget);

} // namespace
