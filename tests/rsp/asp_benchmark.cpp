// One audio frame of 42 voices through aspMain: per voice a book load, ADPCM
// decode, resample at a pitch of about 1.3, the five volume commands and an
// envelope mix into the dry and wet buses; then a pole filter over each wet
// bus, the wet buses mixed into the dry ones, interleave and save.

#include <benchmark/benchmark.h>

#include <random>

#include "morvex_test/asp_fixture.h"
#include "rsp/aspMain.h"

namespace morvex::test {
namespace {

// DMEM layout as offsets in the buffer space. There are four 0x160-byte buses, each exactly
// frame_bytes, followed by scratch for resampled, decoded and compressed data. interleaved reuses
// the resampled area, which is free by the final interleave; its 2 * 0x160 = 0x2C0 bytes end at
// 0x840, inside the decoded area.
constexpr unsigned voices = 42;
constexpr uint16_t frame_bytes = 352; // 176 stereo output samples per channel
constexpr uint16_t dry_left = 0x000;
constexpr uint16_t dry_right = 0x160;
constexpr uint16_t wet_left = 0x2C0;
constexpr uint16_t wet_right = 0x420;
constexpr uint16_t resampled = 0x580;
constexpr uint16_t decoded = 0x6E0;
constexpr uint16_t compressed = 0x8E0;
constexpr uint16_t interleaved = 0x580;

// RDRAM layout: a 64-byte book per voice, then 0x100 bytes of waves and 0x100 bytes of state per
// voice, and the saved output.
constexpr uint32_t books = audio_work_physical;
constexpr uint32_t waves = audio_work_physical + 0x10000;
constexpr uint32_t states = audio_work_physical + 0x20000;
constexpr uint32_t output = audio_work_physical + 0x30000;

void build_frame(Rdram& ram, AudioTask& task) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> byte(0, 255);
    for (uint32_t i = 0; i < 64 * voices; i += 2) {
        // Random book coefficients from -2048 to 2032 in steps of 16.
        ram.set_u16(0x80000000u + books + i, static_cast<uint16_t>(byte(random) * 16 - 2048));
    }
    for (uint32_t v = 0; v < voices; v++) {
        for (uint32_t f = 0; f < 16; f++) {
            const uint32_t at = 0x80000000u + waves + 0x100 * v + 9 * f;
            // Header: a scale of 0 to 9 in the high nibble and a predictor index alternating
            // between 0 and 1, which matches the two-predictor books.
            ram.set_u8(at, static_cast<uint8_t>((byte(random) % 10) << 4 | (f & 1)));
            for (uint32_t b = 1; b < 9; b++) {
                ram.set_u8(at + b, static_cast<uint8_t>(byte(random)));
            }
        }
    }
    for (uint16_t buffer : {dry_left, dry_right, wet_left, wet_right}) {
        task.add(command(AUDIO_CMD_CLEAR, 0, buffer, 0, frame_bytes));
    }
    for (uint32_t v = 0; v < voices; v++) {
        const uint32_t state = states + 0x100 * v;
        // LOAD brings in 144 bytes, which is 16 frames of 9 bytes. The decode of 15 * 32 = 480
        // bytes writes 32 bytes of history first, so resampling reads from decoded + 32, and 0x6E0
        // + 32 + 480 ends exactly at compressed. Each voice's state area holds the decoder state
        // at +0, the resampler state at +0x20 and the envelope state at +0x40. The five SET_VOLUME
        // commands give the start volumes, the targets with their rates, and the dry and wet
        // gains.
        task.add(command(AUDIO_CMD_LOAD_BOOK, 0, 64, books + 64 * v))
            .add(command(AUDIO_CMD_SET_BUFFER, 0, compressed, 0, 144))
            .add(command(AUDIO_CMD_LOAD, 0, 0, waves + 0x100 * v))
            .add(command(AUDIO_CMD_SET_BUFFER, 0, compressed, decoded, 15 * 32))
            .add(command(AUDIO_CMD_ADPCM_DECODE, 0, 0, state))
            .add(command(AUDIO_CMD_SET_BUFFER, 0, decoded + 32, resampled, frame_bytes))
            .add(command(AUDIO_CMD_RESAMPLE, 0, static_cast<uint16_t>(0xA666 + 16 * v), state + 0x20))
            .add(command(AUDIO_CMD_SET_BUFFER, 0, resampled, dry_left, frame_bytes))
            .add(command(AUDIO_CMD_SET_BUFFER, AUDIO_FLAG_AUX, dry_right, wet_left, wet_right))
            .add(command(AUDIO_CMD_SET_VOLUME, AUDIO_FLAG_VOLUME | AUDIO_FLAG_LEFT, 0x2000, 0))
            .add(command(AUDIO_CMD_SET_VOLUME, AUDIO_FLAG_VOLUME, 0x1800, 0))
            .add(command(AUDIO_CMD_SET_VOLUME, AUDIO_FLAG_LEFT, 0x4000, 0x10400))
            .add(command(AUDIO_CMD_SET_VOLUME, 0, 0x0800, 0xF000))
            .add(command(AUDIO_CMD_SET_VOLUME, AUDIO_FLAG_AUX, 0x6000, 0, 0x2000))
            .add(command(AUDIO_CMD_ENVELOPE_MIX, AUDIO_FLAG_INIT | AUDIO_FLAG_AUX, 0, state + 0x40));
    }
    // Each wet bus gets its own pole-filter state at states + 0x8000 + its buffer offset.
    for (uint16_t buffer : {wet_left, wet_right}) {
        task.add(command(AUDIO_CMD_LOAD_BOOK, 0, 32, books))
            .add(command(AUDIO_CMD_SET_BUFFER, 0, buffer, buffer, frame_bytes))
            .add(command(AUDIO_CMD_POLE_FILTER, 0, 0x3000, states + 0x8000 + buffer));
    }
    // Each wet bus is mixed into its dry bus at gain 0x5A82, which is about 0.707 of 0x8000. The
    // interleave then fills 2 * frame_bytes at interleaved, and that is what gets saved.
    task.add(command(AUDIO_CMD_SET_BUFFER, 0, 0, 0, frame_bytes))
        .add(command(AUDIO_CMD_MIX, 0, 0x5A82, wet_left, dry_left))
        .add(command(AUDIO_CMD_MIX, 0, 0x5A82, wet_right, dry_right))
        .add(command(AUDIO_CMD_SET_BUFFER, 0, 0, interleaved, frame_bytes))
        .add(command(AUDIO_CMD_INTERLEAVE, 0, 0, dry_left, dry_right))
        .add(command(AUDIO_CMD_SET_BUFFER, 0, 0, interleaved, 2 * frame_bytes))
        .add(command(AUDIO_CMD_SAVE, 0, 0, output));
}

void BM_AudioFrame42Voices(benchmark::State& state) {
    Rdram ram;
    AudioTask task{ram};
    build_frame(ram, task);
    // The command list is built once and rerun on every iteration; DoNotOptimize on the first
    // output word keeps the run's result in use.
    for (auto _ : state) {
        if (task.run() != AUDIO_EXIT_FINISHED) {
            state.SkipWithError("task failed");
            break;
        }
        benchmark::DoNotOptimize(ram.u32(0x80000000u + output));
    }
    state.counters["commands"] = static_cast<double>(task.list.size());
}
BENCHMARK(BM_AudioFrame42Voices)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace morvex::test
