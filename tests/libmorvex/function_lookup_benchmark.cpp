// Indirect calls of translated code look their target up by N64 address.

#include <benchmark/benchmark.h>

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

} // namespace
