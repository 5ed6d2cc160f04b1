#pragma once
// The sizes the mod UI's scale benchmarks run at: lists of 10k to 80k
// buttons, timed per run in milliseconds, fitted to a linear cost.

#include <benchmark/benchmark.h>

namespace morvexui::test {

inline void button_counts(benchmark::internal::Benchmark* run) {
    run->Arg(10'000)->Arg(20'000)->Arg(40'000)->Arg(80'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

} // namespace morvexui::test
