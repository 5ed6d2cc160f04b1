// One audio frame with 42 voices playing: the command list the audio library
// builds, and the same frame run through the audio microcode as well.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio_rig.h"
#include "game_audio/functions.h"
#include "game_audio/memory_map.h"
#include "morvex_test/vadpcm_reference.h"

namespace quellmar::test {
namespace {

using namespace quellmar::audio;

// open_synth opens the synthesizer with exactly this many voices, and the loop allocates the same
// number.
constexpr int32_t voices = 42;
constexpr int32_t frame_samples = 184; // the game's usual frame: 160 + 24

// 42 looping ADPCM voices at pitches around 1.3 with spread pans and sends,
// through a two-section reverb.
void start_voices(AudioRig& rig) {
    // Room for the 18 words in `words`, four bytes each.
    const uint32_t preset = rig.place(4 * 18);
    // Written as they stand by write_fx_preset. The synthesizer is opened with fx_type 6 and
    // fx_params pointing at this preset.
    const int32_t words[] = {2,      2000, 0,    600,    0x1800, 0x2000, 0x2000, 0,  0,
                             0x3000, 0,    1100, 0x1000, 0,      0x3000, 3,      40, 0};
    write_fx_preset(rig.memory, preset, words);
    rig.open_synth({.voices = voices, .updates = 256, .fx_type = 6, .fx_params = preset});
    // The client's handler returns 1000000 on every call, one second in the microseconds that rig
    // client handlers report.
    rig.add_client(rig.place(synth_client::size), [](uint32_t) { return 1000000; });

    const morvex::test::VadpcmBook book = {morvex::test::vadpcm_predictor(1.6, -0.8)};
    // 1024 samples: a large slow sine plus a small fast one, so the predictor has real work to do.
    std::vector<int16_t> signal(64 * 16);
    for (size_t i = 0; i < signal.size(); i++) {
        signal[i] = static_cast<int16_t>(std::lround(8000 * std::sin(i * 0.05) + 2000 * std::sin(i * 0.9)));
    }
    const std::vector<uint8_t> frames = morvex::test::vadpcm_encode(book, signal);
    // The loop state below comes from the decoder's own output rather than from the raw signal, so
    // it matches what decoding up to the loop start produces.
    const std::vector<int16_t> decoded = morvex::test::vadpcm_decode(book, frames);
    // 16 bytes of slack after the encoded frames.
    const uint32_t data = rig.place(static_cast<uint32_t>(frames.size()) + 16);
    rig.memory.write_bytes(data, frames);
    const std::vector<uint8_t> coefficients = morvex::test::vadpcm_book_bytes(book);
    const uint32_t book_record = rig.place(8 + static_cast<uint32_t>(coefficients.size()));
    // An 8-byte header (order 2, one predictor) with the coefficients after it, which is why the
    // record is 8 + coefficients bytes.
    write(rig.rdram(), book_record, adpcm_book::order, 2);
    write(rig.rdram(), book_record, adpcm_book::predictorCount, 1);
    rig.memory.write_bytes(book_record + 8, coefficients);
    const uint32_t loop = rig.place(adpcm_loop::size);
    // The loop spans samples 64 to 1000 with a count of all ones. Its state is the 16 decoded
    // samples decoded[64] to decoded[79].
    write(rig.rdram(), loop, adpcm_loop::start, 64u);
    write(rig.rdram(), loop, adpcm_loop::end, 1000u);
    write(rig.rdram(), loop, adpcm_loop::count, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < 16; i++) write(rig.rdram(), loop, adpcm_loop::state[i], decoded[64 + i]);

    for (int32_t v = 0; v < voices; v++) {
        // Each voice gets its own wave-table record, but all of them share the same data, book and
        // loop.
        const uint32_t wave = rig.place(wave_table::size);
        write(rig.rdram(), wave, wave_table::base, data);
        write(rig.rdram(), wave, wave_table::len, static_cast<int32_t>(frames.size()));
        write(rig.rdram(), wave, wave_table::book, book_record);
        write(rig.rdram(), wave, wave_table::loop, loop);
        const uint32_t voice = rig.place(synth_voice::size);
        const uint32_t config = rig.place(8);
        write(rig.rdram(), config, voice_config::priority, 5);
        rig.call(alSynAllocVoice, {rig_synth, voice, config});
        // Pitches run from 1.2 for voice 0 to 1.405 for voice 41.
        const float pitch = 1.2f + 0.005f * static_cast<float>(v);
        // Every argument is a 32-bit word, so the float pitch is passed as its bit pattern. The
        // per-voice words 3*v run from 0 to 123 and v%40 from 0 to 39.
        rig.call(alSynStartVoiceParams, {rig_synth, voice, wave, std::bit_cast<uint32_t>(pitch), 0x5000,
                                         static_cast<uint32_t>(3 * v), static_cast<uint32_t>(v % 40), 20000});
    }
    // One frame is built before any timing, so the timed frames are never the first frame after
    // the voices start.
    rig.frame(frame_samples);
}

void BM_BuildFrameOf42Voices(benchmark::State& state) {
    AudioRig rig;
    start_voices(rig);
    for (auto _ : state) {
        // Each iteration rebuilds the list in the same place. DoNotOptimize keeps the returned end
        // address, and with it the call.
        benchmark::DoNotOptimize(rig.call(alAudioFrame, {rig_command_list, rig_command_count, rig_output_physical,
                                                         static_cast<uint32_t>(frame_samples)}));
    }
    // The count left by the last timed iteration.
    state.counters["commands"] = static_cast<double>(rig.memory.u32(rig_command_count));
    int mixes = 0;
    // Counts the envelope-mix commands in one more frame. The count is halved to report voices per
    // chunk, taking the frame as two chunks.
    for (const audio_command& c : rig.frame(frame_samples)) mixes += (c.w0 >> 24) == AUDIO_CMD_ENVELOPE_MIX;
    state.counters["voices mixed per chunk"] = mixes / 2.0;
}
BENCHMARK(BM_BuildFrameOf42Voices)->Unit(benchmark::kMicrosecond);

void BM_RenderFrameOf42Voices(benchmark::State& state) {
    AudioRig rig;
    start_voices(rig);
    for (auto _ : state) {
        // The timed work includes building the frame as well as running the microcode.
        benchmark::DoNotOptimize(rig.run_commands(rig.frame(frame_samples), frame_samples));
    }
}
BENCHMARK(BM_RenderFrameOf42Voices)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quellmar::test
