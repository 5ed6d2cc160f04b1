// Voices rendered through the real audio microcode: raw and ADPCM waves,
// one-shot and looped, come out as their samples scaled by the voice's
// volume and pan; a reverb tap echoes an impulse at its delay.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio_rig.h"
#include "game_audio/functions.h"
#include "game_audio/memory_map.h"
#include "morvex_test/vadpcm_reference.h"
#include "rsp/vector.h"

namespace quellmar::test {
namespace {

using namespace quellmar::audio;
using RSP::sat16;

constexpr int32_t frame_samples = 184; // one chunk of 160 and one of 24
constexpr int32_t frames = 5;
constexpr int32_t rendered = frame_samples * frames;

// A wave with enough shape that a misplaced sample shows.
std::vector<int16_t> test_signal(size_t count) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; i++) {
        samples[i] = static_cast<int16_t>(std::lround(9000 * std::sin(i * 0.21) + 3000 * std::sin(i * 1.7 + 0.3)));
    }
    return samples;
}

// The source positions a voice plays: the loop region repeats `count` times
// after the first pass (-1: for ever), then the wave runs to its end; silence after.
std::vector<int16_t> played(const std::vector<int16_t>& wave, int32_t loop_start, int32_t loop_end, int32_t count,
                            size_t total) {
    std::vector<int16_t> out;
    for (int32_t i = 0; i < loop_end && out.size() < total; i++) out.push_back(wave[i]);
    for (int32_t pass = 0; (count < 0 || pass < count) && out.size() < total; pass++) {
        for (int32_t i = loop_start; i < loop_end && out.size() < total; i++) out.push_back(wave[i]);
    }
    for (size_t i = static_cast<size_t>(loop_end); i < wave.size() && out.size() < total; i++) out.push_back(wave[i]);
    out.resize(total, 0);
    return out;
}

class VoiceRendering : public testing::Test, protected AudioRig {
protected:
    void SetUp() override {
        open_synth({.voices = 2, .updates = 32});
        add_client(place(synth_client::size), [](uint32_t) { return 1000000; });
    }

    // The output the microcode's fixed-point chain gives for one source sample:
    // the envelope mixer's constant gain into the cleared dry buffer, then the
    // main bus's mix of the (silent) wet buffer into it.
    static int16_t mix(int16_t bus, int16_t in, int16_t gain) {
        return sat16((2 * int64_t{bus} * 0x7FFF + 0x8000 + 2 * int64_t{in} * gain) >> 16);
    }
    int16_t gain(int32_t index) const { return static_cast<int16_t>(memory.u16(pan_gains[index].address)); }
    double gain_of(int32_t index) const { return gain(index) / 32768.0; }
    std::vector<int16_t> expected_output(const std::vector<int16_t>& source, uint8_t pan, int16_t volume) const {
        const int32_t squared = (int32_t{volume} * volume) >> 15;
        const int16_t targets[2] = {static_cast<int16_t>((gain(pan) * squared) >> 15),
                                    static_cast<int16_t>((gain(127 - pan) * squared) >> 15)};
        std::vector<int16_t> out;
        for (int16_t x : source) {
            for (int16_t target : targets) {
                const int16_t voice_gain = sat16((2 * int64_t{target} * gain(0) + 0x8000) >> 16);
                out.push_back(mix(mix(0, x, voice_gain), 0, 0x7FFF));
            }
        }
        return out;
    }

    // A voice at unity pitch started at once with its full volume.
    void start(uint32_t wave, uint8_t pan = 64, int16_t volume = 0x7FFF, uint8_t fx = 0) {
        const uint32_t voice = place(synth_voice::size);
        const uint32_t config = place(8);
        write(rdram(), config, voice_config::priority, 5);
        write(rdram(), config, voice_config::unityPitch, 1);
        ASSERT_EQ(call(alSynAllocVoice, {rig_synth, voice, config}), 1u);
        call(alSynStartVoiceParams,
             {rig_synth, voice, wave, std::bit_cast<uint32_t>(1.0f), static_cast<uint16_t>(volume), pan, fx, 0});
    }

    uint32_t raw_wave(const std::vector<int16_t>& samples, int32_t loop_start = 0, int32_t loop_end = 0,
                      int32_t count = 0) {
        const uint32_t data = place(2 * static_cast<uint32_t>(samples.size()) + 16);
        write_samples(data, samples);
        const uint32_t wave = place(wave_table::size);
        write(rdram(), wave, wave_table::base, data);
        write(rdram(), wave, wave_table::len, 2 * static_cast<int32_t>(samples.size()));
        write(rdram(), wave, wave_table::type, 1);
        if (loop_end != 0) {
            const uint32_t loop = place(raw_loop::size);
            write(rdram(), loop, raw_loop::start, static_cast<uint32_t>(loop_start));
            write(rdram(), loop, raw_loop::end, static_cast<uint32_t>(loop_end));
            write(rdram(), loop, raw_loop::count, static_cast<uint32_t>(count));
            write(rdram(), wave, wave_table::loop, loop);
        }
        return wave;
    }

    // An ADPCM wave of `frames_bytes`, with `extra` stray bytes behind the
    // last whole frame; the loop state is the decoded frame that holds the
    // loop start.
    uint32_t adpcm_wave(const morvex::test::VadpcmBook& book, const std::vector<uint8_t>& frames_bytes,
                        const std::vector<int16_t>& decoded, int32_t extra, int32_t loop_start = 0,
                        int32_t loop_end = 0, int32_t count = 0) {
        const uint32_t data = place(static_cast<uint32_t>(frames_bytes.size()) + 32);
        memory.write_bytes(data, frames_bytes);
        const std::vector<uint8_t> coefficients = morvex::test::vadpcm_book_bytes(book);
        const uint32_t book_record = place(8 + static_cast<uint32_t>(coefficients.size()));
        write(rdram(), book_record, adpcm_book::order, 2);
        write(rdram(), book_record, adpcm_book::predictorCount, static_cast<int32_t>(book.size()));
        memory.write_bytes(book_record + 8, coefficients);
        const uint32_t wave = place(wave_table::size);
        write(rdram(), wave, wave_table::base, data);
        write(rdram(), wave, wave_table::len, static_cast<int32_t>(frames_bytes.size()) + extra);
        write(rdram(), wave, wave_table::type, 0);
        write(rdram(), wave, wave_table::book, book_record);
        if (loop_end != 0) {
            const uint32_t loop = place(adpcm_loop::size);
            write(rdram(), loop, adpcm_loop::start, static_cast<uint32_t>(loop_start));
            write(rdram(), loop, adpcm_loop::end, static_cast<uint32_t>(loop_end));
            write(rdram(), loop, adpcm_loop::count, static_cast<uint32_t>(count));
            for (uint32_t i = 0; i < 16; i++) {
                write(rdram(), loop, adpcm_loop::state[i], decoded[16 * (static_cast<uint32_t>(loop_start) >> 4) + i]);
            }
            write(rdram(), wave, wave_table::loop, loop);
        }
        return wave;
    }
};

TEST_F(VoiceRendering, RawWavesPlayOnceOrFollowTheirLoop) {
    const std::vector<int16_t> wave = test_signal(300);
    struct Case {
        const char* name;
        int32_t loop_start, loop_end, count;
    };
    const Case cases[] = {
        {"one-shot", 0, 0, 0},
        {"loop for ever", 100, 250, -1},
        {"loop once more, then to the end", 100, 250, 1},
        {"a loop shorter than a chunk", 40, 57, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        start(raw_wave(wave, c.loop_start, c.loop_end, c.count));
        const std::vector<int16_t> out = render(frames, frame_samples);
        const std::vector<int16_t> expected = expected_output(
            played(wave, c.loop_start, c.loop_end, c.loop_end == 0 ? 0 : c.count, rendered), 64, 0x7FFF);
        ASSERT_EQ(out.size(), expected.size());
        for (size_t i = 0; i < out.size(); i++) {
            ASSERT_EQ(out[i], expected[i]) << "stereo sample " << i / 2 << (i % 2 ? " right" : " left");
        }
    }
}

TEST_F(VoiceRendering, AdpcmWavesDecodeToTheTextbookSignalOnceOrLooped) {
    const morvex::test::VadpcmBook book = {morvex::test::vadpcm_predictor(1.6, -0.8),
                                           morvex::test::vadpcm_predictor(0.9, 0.0)};
    const std::vector<int16_t> signal = test_signal(25 * 16);
    const std::vector<uint8_t> encoded = morvex::test::vadpcm_encode(book, signal);
    const std::vector<int16_t> decoded = morvex::test::vadpcm_decode(book, encoded);
    struct Case {
        const char* name;
        int32_t extra, loop_start, loop_end, count;
    };
    const Case cases[] = {
        {"one-shot, trimmed to whole frames", 5, 0, 0, 0},    {"loop for ever from inside a frame", 0, 37, 300, -1},
        {"loop twice more, then to the end", 0, 37, 300, 2},  {"a loop shorter than a chunk", 0, 21, 90, -1},
        {"a short loop from a frame's start", 0, 16, 80, -1}, {"a loop of 13 samples", 0, 47, 60, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const uint32_t wave = adpcm_wave(book, encoded, decoded, c.extra, c.loop_start, c.loop_end, c.count);
        start(wave, 30, 0x6000);
        const std::vector<int16_t> out = render(frames, frame_samples);
        EXPECT_EQ(read(rdram(), wave, wave_table::len), static_cast<int32_t>(encoded.size()));
        const std::vector<int16_t> expected = expected_output(
            played(decoded, c.loop_start, c.loop_end, c.loop_end == 0 ? 0 : c.count, rendered), 30, 0x6000);
        ASSERT_EQ(out.size(), expected.size());
        for (size_t i = 0; i < out.size(); i++) {
            ASSERT_EQ(out[i], expected[i]) << "stereo sample " << i / 2 << (i % 2 ? " right" : " left");
        }
    }
}

TEST_F(VoiceRendering, AReverbTapEchoesAnImpulseAtItsDelay) {
    constexpr int32_t delay = 400;
    const uint32_t preset = place(40);
    // One section: input tap 0, output tap 400, no feedback or feed-forward,
    // gain one half, no modulation or low-pass; a 1000-sample line.
    const int32_t words[] = {1, 1000, 0, delay, 0, 0, 0x4000, 0, 0, 0};
    write_fx_preset(memory, preset, words);
    open_synth({.voices = 2, .updates = 32, .fx_type = 6, .fx_params = preset});
    add_client(place(synth_client::size), [](uint32_t) { return 1000000; });
    std::vector<int16_t> impulse(16, 0);
    impulse[0] = 16000;
    start(raw_wave(impulse), 64, 0x7FFF, 64);
    const std::vector<int16_t> out = render(frames, frame_samples);
    for (size_t i = 0; i < out.size(); i++) {
        const size_t at = i / 2;
        if (at != 0 && at != delay) {
            ASSERT_EQ(out[i], 0) << "stereo sample " << at;
        }
    }
    for (int channel = 0; channel < 2; channel++) {
        const double dry = out[channel];
        const double echo = out[2 * delay + channel];
        EXPECT_GT(dry, 16000 * 0.45) << channel;
        // The send (a gain of about 0.7 on each side) folded to mono (0.7071 of
        // the sum), halved by the section and mixed back into both sides.
        const double send = 16000.0 * gain_of(63) * (gain_of(64) + gain_of(63));
        EXPECT_NEAR(echo, send * 0.7071 * 0.5, 8.0) << channel;
    }
}

TEST_F(VoiceRendering, ASoundPlayersEnvelopeShapesItsVoice) {
    // A steady wave, looped, played by a sound player: 20 ms of attack to full
    // volume, 50 ms of decay to half the level (a quarter of the gain), then
    // the sound stops itself with 10 ms of release.
    const uint32_t wave = raw_wave(std::vector<int16_t>(64, 10000), 0, 64, -1);
    const uint32_t envelope_record = place(audio::envelope::size);
    write(rdram(), envelope_record, envelope::attackTime, 20000);
    write(rdram(), envelope_record, envelope::decayTime, 50000);
    write(rdram(), envelope_record, envelope::releaseTime, 10000);
    write(rdram(), envelope_record, envelope::attackVolume, 127);
    write(rdram(), envelope_record, envelope::decayVolume, 64);
    const uint32_t sound = place(bank_sound::size);
    write(rdram(), sound, bank_sound::envelope, envelope_record);
    write(rdram(), sound, bank_sound::waveTable, wave);
    write(rdram(), sound, bank_sound::sampleVolume, 127);
    write(rdram(), sound, bank_sound::samplePan, 64);
    const uint32_t player = place(sound_player::size);
    const uint32_t config = place(sound_player_config::size);
    write(rdram(), config, sound_player_config::maxSounds, 2);
    write(rdram(), config, sound_player_config::maxEvents, 8);
    write(rdram(), config, sound_player_config::heap, rig_heap);
    call(alSndpNew, {player, config});
    call(alSndpSetSound, {player, call(alSndpAllocate, {player, sound})});
    call(alSndpPlay, {player});

    const std::vector<int16_t> out = render(20, frame_samples); // 115 ms at 32 kHz
    const auto left_at_ms = [&](double ms) { return double{out[2 * static_cast<size_t>(ms * 32)]}; };
    const double peak = 10000.0 * 0x7FFE / 32768 * gain_of(64);
    const double held = 10000.0 * ((16512 * 16512) >> 15) / 32768.0 * gain_of(64);
    EXPECT_LT(left_at_ms(0.5), peak * 0.1) << "the attack starts from silence";
    EXPECT_LT(left_at_ms(10), left_at_ms(15));
    EXPECT_NEAR(left_at_ms(21), peak, peak * 0.1) << "full volume at the attack's end";
    EXPECT_GT(left_at_ms(40), left_at_ms(60)) << "then the decay";
    EXPECT_NEAR(left_at_ms(69), held, held * 0.1) << "down to the decay level";
    EXPECT_LT(left_at_ms(75), left_at_ms(69)) << "the release after the decay";
    EXPECT_EQ(left_at_ms(100), 0.0) << "and the end";
}

} // namespace
} // namespace quellmar::test
