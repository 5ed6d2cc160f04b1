// Cost of hashing one tile, paid for every sampled tile of every frame.
#include <benchmark/benchmark.h>

#include <array>
#include <random>

#include "vesk_textures/vesk_rdp_tmem.h"

namespace {

// Seed 1 makes every run hash the same 4096 bytes, and each byte is the low 8 bits of one
// generator output.
std::array<uint8_t, 4096> sampleTMEM() {
    std::mt19937 random(1);
    std::array<uint8_t, 4096> tmem;
    for (uint8_t& byte : tmem) {
        byte = uint8_t(random());
    }
    return tmem;
}

void hashTile(benchmark::State& state, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t width, uint16_t height,
              uint32_t tlut) {
    // The TMEM is filled before the timed loop, so only the hash is measured. The tile's other
    // fields keep their defaults.
    const std::array<uint8_t, 4096> tmem = sampleTMEM();
    Vesk::LoadTile tile;
    tile.fmt = fmt;
    tile.siz = siz;
    tile.line = line;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Vesk::TMEMHasher::hash(tmem.data(), tile, width, height, tlut, Vesk::TMEMHasher::CurrentHashVersion));
    }
}

void BM_HashCI4_32x32_TLUT(benchmark::State& state) { hashTile(state, 2, 0, 2, 32, 32, 0x8000); }
void BM_HashRGBA16_64x32(benchmark::State& state) { hashTile(state, 0, 2, 16, 64, 32, 0); }
void BM_HashRGBA32_32x32(benchmark::State& state) { hashTile(state, 0, 3, 8, 32, 32, 0); }

BENCHMARK(BM_HashCI4_32x32_TLUT);
BENCHMARK(BM_HashRGBA16_64x32);
BENCHMARK(BM_HashRGBA32_32x32);

} // namespace
