// Indirect calls of translated code look their target up by N64 address.

#include <benchmark/benchmark.h>

#include <vector>

#include "morvex/overlays.h"

namespace {

void target(uint8_t*, morvex_context*) {}

void GetFunctionHit(benchmark::State& state) {
    // About the size of the game's one code section.
    constexpr int function_count = 934;
    for (int i = 0; i < function_count; i++) {
        morvex::overlays::add_loaded_function(static_cast<int32_t>(0x80000400u + i * 0x170), target);
    }
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(get_function(static_cast<int32_t>(0x80000400u + i * 0x170)));
        i = i + 1 == function_count ? 0 : i + 1;
    }
}
BENCHMARK(GetFunctionHit);

// Finding every function of a section by its offset, as mod loading does for
// replacements and hooks: N lookups in a section of N functions.
void SectionOffsetLookups(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    std::vector<FuncEntry> rows(count);
    for (uint32_t i = 0; i < count; i++) {
        rows[i] = FuncEntry{target, i * 0x20, 0x20};
    }
    SectionTableEntry section{0x1000, 0x80000400u, count * 0x20, rows.data(), count, nullptr, 0, 0};
    int32_t overlay_row = 0;
    morvex::overlays::register_overlays({&section, 1, 1}, {&overlay_row, 1});
    for (auto _ : state) {
        for (uint32_t i = 0; i < count; i++) {
            // Spread the probes over the section rather than walking it in order.
            uint32_t row = static_cast<uint32_t>((uint64_t(i) * 7919) % count);
            benchmark::DoNotOptimize(morvex::overlays::get_func_by_section_index_function_offset(0, row * 0x20));
        }
    }
    state.SetComplexityN(count);
}
BENCHMARK(SectionOffsetLookups)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity(benchmark::oNLogN);

} // namespace
