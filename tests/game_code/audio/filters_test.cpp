// The filters one by one: the words they write into the command list, what
// they ask of their sources, and the state they keep between pulls.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio_rig.h"
#include "game_audio/functions.h"
#include "game_audio/memory_map.h"
#include "game_common/call.h"
#include "game_test/guest_callbacks.h"

namespace quellmar::test {
namespace {

using namespace quellmar::audio;

// Every pull writes into the rig's command list, and written() reads 8-byte commands from there up
// to the pointer the pull returns.
constexpr uint32_t cmd = rig_command_list;

// Clears the top three address bits; the command words carry addresses in this form.
uint32_t physical(uint32_t address) { return address & 0x1FFFFFFFu; }

struct Words {
    uint32_t w0, w1;
    bool operator==(const Words&) const = default;
};
// Prints both words in hex, so that failed comparisons are readable.
std::ostream& operator<<(std::ostream& out, const Words& w) {
    return out << std::hex << "{" << w.w0 << ", " << w.w1 << "}";
}

class Filters : public testing::Test, protected AudioRig {
protected:
    void SetUp() override {
        // One voice is enough here; outp is a half-word that pulls read as the buffer offset their
        // output goes to, 0x140 unless a test changes it.
        open_synth({.voices = 1});
        outp = place(16);
        memory.set_u16(outp, 0x140);
    }
    std::vector<Words> written(uint32_t end) {
        std::vector<Words> out;
        for (uint32_t at = cmd; at < end; at += 8) out.push_back({memory.u32(at), memory.u32(at + 4)});
        return out;
    }
    // A source that records what it is asked for and writes nothing.
    uint32_t fake_source() {
        const uint32_t filter = place(audio_filter::size);
        write(rdram(), filter, audio_filter::pull, guest_callback([this](uint8_t* r, morvex_context* c) {
                  // The fake pull records its third argument, the sample count, and returns its
                  // fifth, the command pointer, so it adds no commands of its own.
                  pulled.push_back(static_cast<int32_t>(a2(c)));
                  return_u32(c, arg_u32(r, c, 4));
              }));
        // set_param calls are recorded as (code, value) pairs for the tests that check what a
        // filter passes on.
        write(rdram(), filter, audio_filter::set_param,
              guest_callback([this](uint8_t*, morvex_context* c) { params.emplace_back(a1(c), a2(c)); }));
        return filter;
    }
    // Calls through the filter's own pull pointer with (filter, outp, n, time, cmd) and returns
    // the command pointer after what it wrote.
    uint32_t pull(uint32_t filter, int32_t n, int32_t time = 0) {
        return call(get_function(static_cast<int32_t>(read(rdram(), filter, audio_filter::pull))),
                    {filter, outp, static_cast<uint32_t>(n), static_cast<uint32_t>(time), cmd});
    }
    void param(uint32_t filter, uint32_t code, uint32_t value) {
        call(get_function(static_cast<int32_t>(read(rdram(), filter, audio_filter::set_param))), {filter, code, value});
    }

    uint32_t new_loader() {
        const uint32_t loader = place(load_filter::size);
        // The loader is given the rig's DMA factory and heap; its dma field should then hold the
        // rig's callback.
        call(alLoadNew, {loader, dma_factory, rig_heap});
        return loader;
    }
    // Type 1 marks the wave as raw, which makes code 5 choose alRaw16Pull rather than alAdpcmPull.
    uint32_t raw_wave(uint32_t data, int32_t bytes) {
        const uint32_t wave = place(wave_table::size);
        write(rdram(), wave, wave_table::base, data);
        write(rdram(), wave, wave_table::len, bytes);
        write(rdram(), wave, wave_table::type, 1);
        return wave;
    }

    uint32_t outp = 0;
    // pulled and params collect what fake sources are asked for; tests clear them between steps.
    std::vector<int32_t> pulled;
    std::vector<std::pair<uint32_t, uint32_t>> params;
};

TEST_F(Filters, TheLoaderTakesItsWaveAndLoop) {
    const uint32_t loader = new_loader();
    EXPECT_EQ(read(rdram(), loader, load_filter::dma), dma_callback);
    EXPECT_EQ(read(rdram(), loader, load_filter::first), 1);
    const uint32_t book = place(8 + 64);
    write(rdram(), book, adpcm_book::order, 2);
    write(rdram(), book, adpcm_book::predictorCount, 2);
    const uint32_t loop = place(adpcm_loop::size);
    write(rdram(), loop, adpcm_loop::start, 20u);
    write(rdram(), loop, adpcm_loop::end, 90u);
    write(rdram(), loop, adpcm_loop::count, 3u);
    for (uint32_t i = 0; i < 16; i++) write(rdram(), loop, adpcm_loop::state[i], static_cast<int16_t>(100 + i));
    const uint32_t wave = place(wave_table::size);
    write(rdram(), wave, wave_table::base, 0x80650000u);
    write(rdram(), wave, wave_table::len, 100);
    write(rdram(), wave, wave_table::book, book);
    write(rdram(), wave, wave_table::loop, loop);
    // Code 5 loads a wave: its length is cut to whole 9-byte frames (100 to 99), the book takes
    // order * predictorCount * 16 = 2 * 2 * 16 = 64 bytes, and the loop's sixteen state samples
    // are copied into the loader's own buffer.
    param(loader, 5, wave);
    EXPECT_EQ(read(rdram(), wave, wave_table::len), 99) << "whole 9-byte frames";
    EXPECT_EQ(read(rdram(), loader, audio_filter::pull), address_of::alAdpcmPull);
    EXPECT_EQ(read(rdram(), loader, load_filter::book_bytes), 64);
    EXPECT_EQ(read(rdram(), loader, load_filter::loop_start), 20);
    EXPECT_EQ(read(rdram(), loader, load_filter::loop_end), 90);
    EXPECT_EQ(read(rdram(), loader, load_filter::loop_count), 3);
    EXPECT_EQ(read(rdram(), loader, load_filter::memin), 0x80650000u);
    const uint32_t state = read(rdram(), loader, load_filter::loop_state);
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(static_cast<int16_t>(memory.u16(state + 2 * i)), 100 + int(i));

    write(rdram(), loader, load_filter::loop_count, 0);
    write(rdram(), loader, load_filter::position, 50);
    write(rdram(), loader, load_filter::lastsam, 7);
    // Code 4 resets playback: position and lastsam go to 0, and the loop passes are taken again
    // from the wave's loop.
    param(loader, 4, 0);
    EXPECT_EQ(read(rdram(), loader, load_filter::loop_count), 3) << "a reset restores the passes";
    EXPECT_EQ(read(rdram(), loader, load_filter::position), 0);
    EXPECT_EQ(read(rdram(), loader, load_filter::lastsam), 0);

    const uint32_t raw = raw_wave(0x80650000u, 64);
    param(loader, 5, raw);
    EXPECT_EQ(read(rdram(), loader, audio_filter::pull), address_of::alRaw16Pull);
    EXPECT_EQ(read(rdram(), loader, load_filter::loop_end), 0);
    // Codes other than 4 and 5 are given a different pointer here; wave_table staying at raw shows
    // that none of them was taken as a new wave.
    for (uint32_t code : {1u, 2u, 3u, 6u, 7u, 8u, 9u}) param(loader, code, raw + 4);
    EXPECT_EQ(read(rdram(), loader, load_filter::wave_table), raw) << "other codes are ignored";
}

TEST_F(Filters, ARawOneShotIsClearedPastItsEnd) {
    const uint32_t loader = new_loader();
    const uint32_t data = place(256);
    param(loader, 5, raw_wave(data, 200));
    // 200 bytes are 100 samples; 80 samples need 160 bytes, which are fetched as 168 with the
    // extra 8.
    EXPECT_EQ(written(pull(loader, 80)), (std::vector<Words>{{0x08000140, 168}, {0x04000000, physical(data)}}));
    // The second pull finds only 40 bytes left, fetches 48 into 0x140, and clears the remaining
    // 120 bytes of the 160-byte output from 0x140 + 40.
    EXPECT_EQ(written(pull(loader, 80)),
              (std::vector<Words>{{0x08000140, 48}, {0x04000000, physical(data + 160)}, {0x02000140 + 40, 120}}));
    EXPECT_EQ(read(rdram(), loader, load_filter::position), 160);
    // With nothing left, the whole 160-byte output is cleared and position stays put; a pull of 0
    // writes nothing.
    EXPECT_EQ(written(pull(loader, 80)), (std::vector<Words>{{0x02000140, 160}}));
    EXPECT_EQ(read(rdram(), loader, load_filter::position), 160) << "nothing left to play";
    EXPECT_EQ(pull(loader, 0), cmd);
}

TEST_F(Filters, FetchesStartOnEightByteBoundariesAndAlwaysTakeEightMore) {
    const uint32_t loader = new_loader();
    const uint32_t data = place(64);
    param(loader, 5, raw_wave(data, 64));
    // 8 samples are 16 bytes, fetched as 24; an aligned base leaves the output offset at 0x140.
    EXPECT_EQ(written(pull(loader, 8)), (std::vector<Words>{{0x08000140, 24}, {0x04000000, physical(data)}}));
    EXPECT_EQ(memory.u16(outp), 0x140u);
    // A base 6 bytes into the data is fetched from the 8-byte boundary below it, and outp moves 6
    // bytes so that the output starts at the wave's first sample.
    param(loader, 5, raw_wave(data + 6, 32));
    EXPECT_EQ(written(pull(loader, 8)), (std::vector<Words>{{0x08000140, 24}, {0x04000000, physical(data)}}));
    EXPECT_EQ(memory.u16(outp), 0x146u) << "the samples start 6 bytes in";
}

TEST_F(Filters, AnAdpcmPullInsideAFrameStartsAtTheUndeliveredSamples) {
    const uint32_t loader = new_loader();
    const uint32_t book = place(8 + 32);
    write(rdram(), book, adpcm_book::order, 2);
    write(rdram(), book, adpcm_book::predictorCount, 1);
    const uint32_t wave = place(wave_table::size);
    const uint32_t data = place(9 * 20);
    write(rdram(), wave, wave_table::base, data);
    write(rdram(), wave, wave_table::len, 9 * 20);
    write(rdram(), wave, wave_table::book, book);
    param(loader, 5, wave);
    // With n = 0, no command is written, not even the book load.
    EXPECT_EQ(pull(loader, 0), cmd) << "n = 0: not even the book";
    // A held frame with 5 samples delivered, and first cleared, stands for a pull that stopped
    // inside a frame.
    write(rdram(), loader, load_filter::lastsam, 5);
    write(rdram(), loader, load_filter::first, 0);
    const std::vector<Words> words = written(pull(loader, 20));
    // The output starts 10 bytes in, past the 5 16-bit samples already delivered; lastsam 9 counts
    // the samples taken from the new frame.
    EXPECT_EQ(memory.u16(outp), 0x140u + 10);
    EXPECT_EQ(read(rdram(), loader, load_filter::lastsam), 9);
    // The first word names the book's coefficients at book + 8, 32 bytes (2 * 1 * 16); the data
    // address is the wave's start, and state is the loader's own state buffer.
    const uint32_t state = physical(read(rdram(), loader, load_filter::state));
    // 11 samples remain in the held frame; 9 more need one frame.
    EXPECT_EQ(words, (std::vector<Words>{{0x0B000020, physical(book + 8)},
                                         {0x08000000, 16},
                                         {0x04000000, physical(data)},
                                         {0x08000000, (0x140u << 16) | 32},
                                         {0x01000000, state}}));
}

TEST_F(Filters, TheResamplerAsksForTheInputItsRatioNeeds) {
    const uint32_t resampler = place(resample_filter::size);
    call(alResampleNew, {resampler, rig_heap});
    param(resampler, 1, fake_source());
    const uint32_t state = physical(read(rdram(), resampler, resample_filter::state));
    // A ratio of 0.3 is kept as 9830 / 32768, which is 0.3 * 32768 with the fraction dropped; 9830
    // is 0x2666, the low half of the resample word.
    param(resampler, 7, std::bit_cast<uint32_t>(0.3f));
    EXPECT_EQ(written(pull(resampler, 160)),
              (std::vector<Words>{{0x08000140, (0x140u << 16) | 320}, {0x05012666, state}}));
    EXPECT_EQ(read(rdram(), resampler, resample_filter::ratio), 9830.0f / 32768.0f);
    // Each pull needs 160 * 9830 / 32768 = 47.998 input samples plus the fraction carried in
    // delta: 47 with 0.998 left over, then 48 with 0.996 left over.
    EXPECT_EQ(read(rdram(), resampler, resample_filter::delta), 0.998046875f);
    EXPECT_EQ(written(pull(resampler, 160)).back(), (Words{0x05002666, state}));
    EXPECT_EQ(read(rdram(), resampler, resample_filter::delta), 0.99609375f);
    EXPECT_EQ(pulled, (std::vector<int32_t>{47, 48}));

    const struct {
        float ratio;
        int32_t count;
        uint32_t step;
    } cases[] = {{1.0f, 160, 0x8000}, {0.5f, 80, 0x4000}, {3.0f, 319, 0xFFFE}};
    for (auto c : cases) {
        param(resampler, 4, 0);
        pulled.clear();
        param(resampler, 7, std::bit_cast<uint32_t>(c.ratio));
        EXPECT_EQ(written(pull(resampler, 160)).back().w0, 0x05010000u | c.step) << c.ratio;
        EXPECT_EQ(pulled, std::vector<int32_t>{c.count}) << c.ratio;
    }

    param(resampler, 4, 0);
    // Code 8 sets unity pitch: the pull then asks its source for the same 100 samples and only
    // copies 200 bytes from 0x140 to outp's 0x20, with no resample word.
    param(resampler, 8, 0);
    pulled.clear();
    memory.set_u16(outp, 0x20);
    EXPECT_EQ(written(pull(resampler, 100)), (std::vector<Words>{{0x0A000140, (0x20u << 16) | 200}}));
    EXPECT_EQ(pulled, std::vector<int32_t>{100});
    EXPECT_EQ(read(rdram(), resampler, resample_filter::first), 1) << "unity pitch sends no resample";
    pulled.clear();
    // A pull of 0 samples neither writes anything nor asks the source for anything.
    EXPECT_EQ(pull(resampler, 0), cmd);
    EXPECT_TRUE(pulled.empty());
}

TEST_F(Filters, TheResamplerPassesOnWhatItDoesNotKeep) {
    const uint32_t resampler = place(resample_filter::size);
    call(alResampleNew, {resampler, rig_heap});
    param(resampler, 1, fake_source());
    // Codes 9, 5, 12 and 4 go on to the source, with 9 and 4 carrying 0 instead of their values;
    // code 7 is kept as the pitch, and motion stays 0.
    param(resampler, 9, 77);
    param(resampler, 5, 0x80650000u);
    param(resampler, 12, 5);
    param(resampler, 4, 99);
    param(resampler, 7, 0x3F800000u);
    EXPECT_EQ(params, (std::vector<std::pair<uint32_t, uint32_t>>{{9, 0}, {5, 0x80650000u}, {12, 5}, {4, 0}}));
    EXPECT_EQ(read(rdram(), resampler, resample_filter::motion), 0);
}

TEST_F(Filters, RampRatesAndTheirEstimatesArePairs) {
    // _getRate is driven through registers: the start and target go in f16 and f14, the length in
    // r4, and a pointer for the 16-bit fraction in r17; the whole part comes back as the result.
    const auto rate = [&](double start, double target, int32_t length) {
        ctx->f16.d = start;
        ctx->f14.d = target;
        ctx->r4 = static_cast<uint32_t>(length);
        const uint32_t fraction = place(16);
        ctx->r17 = morvex::sign_extend_32(fraction);
        _getRate(rdram(), ctx.get());
        return std::pair<int16_t, uint16_t>{static_cast<int16_t>(result_s32(ctx.get())), memory.u16(fraction)};
    };
    // _getVol takes the start volume in f12, the sample count in r4, and the rate's whole and
    // fraction parts in r5 and r6.
    const auto volume = [&](float start, int32_t samples, int16_t whole, uint16_t fraction) {
        ctx->f12.fl = start;
        ctx->r4 = static_cast<uint32_t>(samples);
        ctx->r5 = morvex::sign_extend_32(static_cast<uint32_t>(int32_t{whole}));
        ctx->r6 = fraction;
        _getVol(rdram(), ctx.get());
        return result_f32(ctx.get());
    };
    // With length 0, equal start and target give the largest rate, and a start above the target
    // gives 0.
    EXPECT_EQ(rate(100, 100, 0), (std::pair<int16_t, uint16_t>{0x7FFF, 0xFFFF}));
    EXPECT_EQ(rate(200, 100, 0), (std::pair<int16_t, uint16_t>{0, 0}));
    for (auto [start, target, length] : {std::tuple{100.0, 25600.0, 64}, std::tuple{30000.0, 300.0, 1000},
                                         std::tuple{1.0, 32767.0, 448}, std::tuple{0.0, 0.0, 96}}) {
        const auto [whole, fraction] = rate(start, target, length);
        // Each rate, applied over its length from its start (0 counted as 1), should land near the
        // target.
        const double reached = volume(static_cast<float>(std::max(start, 1.0)), length, whole, fraction);
        // The rate's logarithm reads only the first four bits of the ratio's
        // mantissa, so a ramp may end up to 1/15 short of its target.
        EXPECT_NEAR(reached, std::max(target, 1.0), std::max(target, 1.0) * 0.07) << start << " to " << target;
    }
    // The rate applies once per full 8 samples: 7 samples apply it no times, 16 apply 2 twice (100
    // * 4 = 400), and 24 apply 1.5 three times (100 * 3.375 = 337.5).
    EXPECT_EQ(volume(100.0f, 7, 2, 0), 100.0f) << "fewer than 8 samples";
    EXPECT_EQ(volume(100.0f, 16, 2, 0), 400.0f);
    EXPECT_EQ(volume(100.0f, 24, 1, 0x8000), 337.5f);

    // _frexpf splits a value into a mantissa and a power of two, written through r6: 12 = 0.75 *
    // 2^4, -0.3 = -0.6 * 2^-1, 0.5 = 0.5 * 2^0, and 0 gives 0 and 0.
    const uint32_t exponent = place(16);
    for (auto [value, mantissa, power] :
         {std::tuple{12.0, 0.75, 4}, std::tuple{-0.3, -0.6, -1}, std::tuple{0.0, 0.0, 0}, std::tuple{0.5, 0.5, 0}}) {
        ctx->f12.d = value;
        ctx->r6 = exponent;
        _frexpf(rdram(), ctx.get());
        EXPECT_DOUBLE_EQ(ctx->f0.d, mantissa) << value;
        EXPECT_EQ(static_cast<int32_t>(memory.u32(exponent)), power) << value;
    }
}

TEST_F(Filters, TheEnvelopeMixerAppliesUpdatesAtTheirTimes) {
    const uint32_t mixer = place(envmix_filter::size);
    call(alEnvmixerNew, {mixer, rig_heap});
    param(mixer, 1, fake_source());
    const uint32_t state = physical(read(rdram(), mixer, envmix_filter::state));
    // Each update comes from __allocParam and is handed to the mixer with code 3; delta is the
    // time it applies at, compared with the pull's time.
    const auto update = [&](int16_t type, int32_t at, uint32_t data, uint32_t data2 = 0) {
        const uint32_t u = call(__allocParam);
        write(rdram(), u, param_update::delta, at);
        write(rdram(), u, param_update::type, type);
        write(rdram(), u, param_update::data, data);
        write(rdram(), u, param_update::data2, data2);
        write(rdram(), u, param_update::ramp, 0);
        write(rdram(), u, param_update::unityPitch, 0);
        param(mixer, 3, u);
        return u;
    };
    // Reads pan gain entry i as a signed 16-bit value.
    const auto gain = [&](int32_t i) { return int32_t{static_cast<int16_t>(memory.u16(pan_gains[i].address))}; };

    // A volume change on a stopped voice takes its time but renders nothing.
    update(11, 1050, 0x4000, 64);
    // The pull covers times 1000 to 1160, so the update at 1050 is consumed, even though the
    // stopped voice writes no commands and asks nothing of its source.
    EXPECT_EQ(written(pull(mixer, 160, 1000)).size(), 0u);
    EXPECT_EQ(read(rdram(), mixer, envmix_filter::updates), 0u);
    EXPECT_EQ(read(rdram(), mixer, envmix_filter::volume), 0x2000);
    EXPECT_TRUE(pulled.empty());
    EXPECT_EQ(read(rdram(), mixer, envmix_filter::cvol_left), 1) << "a settled volume of 0 is raised to 1";
    EXPECT_EQ(read(rdram(), mixer, envmix_filter::cvol_right), 1);

    // Start at full volume, pan 0, no ramp; a pan change exactly at the chunk's end.
    const uint32_t start = update(13, 1160, std::bit_cast<uint32_t>(1.0f));
    write(rdram(), start, param_update::volume, 0x7FFF);
    write(rdram(), start, param_update::waveTable, 0x80650000u);
    // Both pan changes fall at 1320 = 1160 + 160, the end of this chunk.
    update(12, 1320, 64);
    update(12, 1320, 30);
    params.clear();
    const std::vector<Words> words = written(pull(mixer, 160, 1160));
    // Starting the voice passes on, in this order, the wave (code 5), code 9 with 0, and the pitch
    // 1.0 (code 7).
    EXPECT_EQ(params, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 0x80650000u}, {9, 0}, {7, 0x3F800000u}}));
    // The expected left level uses the same form as the cvol_right check below, with pan gain 0.
    const uint32_t left = static_cast<uint32_t>((gain(0) * 0x7FFE) >> 15);
    EXPECT_EQ(words,
              (std::vector<Words>{{0x08000000, (0x440u << 16) | 320},
                                  {0x08080580, 0x06C00800},
                                  {0x09060000 | left, 0},
                                  {0x09040000, 0},
                                  {0x09020000 | left, 0x7FFFFFFF},
                                  {0x09000000, 0x7FFFFFFF},
                                  {0x09080000 | static_cast<uint32_t>(gain(0)), static_cast<uint32_t>(gain(127))},
                                  {0x03090000, state}}))
        << "one sub-frame up to the pan changes; the second change and the closing piece render nothing";
    EXPECT_EQ(pulled, std::vector<int32_t>{160});
    EXPECT_EQ(read(rdram(), mixer, envmix_filter::pan), 30);
    EXPECT_EQ(read(rdram(), mixer, envmix_filter::cvol_right), (gain(63) * 0x7FFE) >> 15)
        << "settled at the pan the second change found";
    EXPECT_EQ(read(rdram(), mixer, envmix_filter::first), 1);
    // Every queued update has been taken, so the queue's tail is 0 again.
    EXPECT_EQ(read(rdram(), mixer, envmix_filter::updates_tail), 0u);

    pulled.clear();
    // A stop (type 15) at 1400 lies 80 samples into the pull from 1320, so the source is asked for
    // 80 samples, the first copy is 160 bytes, motion ends at 0, and the source gets code 4 with
    // 0.
    update(15, 1400, 0);
    const std::vector<Words> stopped = written(pull(mixer, 160, 1320));
    EXPECT_EQ(pulled, std::vector<int32_t>{80}) << "rendered up to the stop";
    EXPECT_EQ(stopped[0], (Words{0x08000000, (0x440u << 16) | 160}));
    EXPECT_EQ(stopped[7], (Words{0x03090000, state}));
    EXPECT_EQ(stopped.size(), 8u);
    EXPECT_EQ(read(rdram(), mixer, envmix_filter::motion), 0);
    EXPECT_EQ(params.back(), (std::pair<uint32_t, uint32_t>{4, 0}));
}

TEST_F(Filters, BusesAndSaveKeepTheirCountsAtZeroSamples) {
    // The synth's output filter is read through save_filter fields, and its main bus through
    // bus_filter fields.
    const uint32_t save = read(rdram(), rig_synth, audio_synth::outputFilter);
    const uint32_t main = read(rdram(), rig_synth, audio_synth::mainBus);
    // Code 6 sets the save filter's output address; code 6 on a bus adds a source and raises
    // source_count to 1.
    param(save, 6, 0x00600000u);
    param(save, 2, 0x1234u);
    param(main, 6, 0x1234u);
    EXPECT_EQ(read(rdram(), save, save_filter::output), 0x00600000u);
    EXPECT_EQ(read(rdram(), main, bus_filter::source_count), 1);
    // Even at 0 samples, the save pull writes its full sequence with zero counts and ends with the
    // save to its output address, 0x00600000.
    EXPECT_EQ(written(pull(save, 0)), (std::vector<Words>{{0x02000440, 0},
                                                          {0x02000580, 0},
                                                          {0x020006C0, 0},
                                                          {0x02000800, 0},
                                                          {0x08000000, 0},
                                                          {0x0C007FFF, 0x06C00440},
                                                          {0x0C007FFF, 0x08000580},
                                                          {0x08000000, 0},
                                                          {0x0D000000, 0x04400580},
                                                          {0x08000000, 0},
                                                          {0x06000000, 0x00600000}}));
    const uint32_t bus = place(bus_filter::size);
    // A bus built with no sources only clears its two buffers when pulled for 10 samples, 20 bytes
    // each.
    call(alMainBusNew, {bus, place(16), 4});
    EXPECT_EQ(written(pull(bus, 10)), (std::vector<Words>{{0x02000440, 20}, {0x02000580, 20}}))
        << "no source: only the clears";
}

class Reverb : public Filters {
protected:
    void SetUp() override {
        Filters::SetUp();
        // The heap is filled with 0xDEADBEEF so that the delay line's clearing can be seen.
        for (uint32_t i = 0; i < 0x4000; i += 4) memory.set_u32(rig_heap_buffer + i, 0xDEADBEEFu);
        preset = place(4 * 18);
        // Section 0: modulated, low-passed, with feedback and feed-forward;
        // section 1: plain.
        const int32_t words[] = {2,      500, 0,   100,    0x1000, 0x2000, 0x3000, 2, 50,
                                 0x2000, 120, 300, -0x800, 0,      0x7FFF, 0,      0, 0};
        // The preset holds the section count 2 and line length 500, then eight words per section:
        // in tap, out tap, feedback, feed-forward and gain coefficients, modulation rate and
        // depth, and lowpass cutoff.
        write_fx_preset(memory, preset, words);
        // Effect type 6 with fx_params makes the synth build the reverb from this preset; it is
        // found as the main bus's first source.
        open_synth({.voices = 1, .fx_type = 6, .fx_params = preset});
        reverb = memory.u32(read(rdram(), read(rdram(), rig_synth, audio_synth::mainBus), bus_filter::sources));
    }
    uint32_t section(uint32_t index) {
        // Sections lie reverb_section::size apart, starting from the sections pointer.
        return read(rdram(), reverb, reverb_filter::sections) + index * reverb_section::size;
    }
    uint32_t preset = 0;
    uint32_t reverb = 0;
};

TEST_F(Reverb, ItIsBuiltFromItsPreset) {
    // The reverb sits 0x20 past the aux bus, which is also its source.
    EXPECT_EQ(reverb, read(rdram(), rig_synth, audio_synth::auxBus) + 0x20);
    EXPECT_EQ(read(rdram(), reverb, audio_filter::source), read(rdram(), rig_synth, audio_synth::auxBus));
    EXPECT_EQ(read(rdram(), reverb, audio_filter::pull), address_of::alFxPull);
    EXPECT_EQ(read(rdram(), reverb, reverb_filter::param_handler), address_of::alFxParamHdl);
    EXPECT_EQ(read(rdram(), reverb, reverb_filter::count), 2u);
    EXPECT_EQ(read(rdram(), reverb, reverb_filter::length), 500);
    const uint32_t line = read(rdram(), reverb, reverb_filter::base);
    EXPECT_EQ(read(rdram(), reverb, reverb_filter::input), line);
    // Every one of the 500 samples must have been cleared over the 0xDEADBEEF fill.
    for (uint32_t i = 0; i < 500; i++) ASSERT_EQ(memory.u16(line + 2 * i), 0u) << "the line starts silent";

    const uint32_t s0 = section(0), s1 = section(1);
    EXPECT_EQ(read(rdram(), s0, reverb_section::out_tap), 100);
    EXPECT_EQ(read(rdram(), s0, reverb_section::fbcoef), 0x1000);
    EXPECT_EQ(read(rdram(), s0, reverb_section::ffcoef), 0x2000);
    EXPECT_EQ(read(rdram(), s0, reverb_section::gain), 0x3000);
    // The rate word 2 is stored as 2 / 1000, and the depth 50 as 50 / 1000 of the 100 samples
    // between section 0's taps, which gives 5.
    EXPECT_EQ(read(rdram(), s0, reverb_section::mod_inc), 2.0f / 1000.0f);
    EXPECT_EQ(read(rdram(), s0, reverb_section::mod_phase), 1.0f);
    EXPECT_EQ(read(rdram(), s0, reverb_section::mod_depth), 5.0f) << "50/1000 of the 100-sample span";
    const uint32_t modulator = read(rdram(), s0, reverb_section::modulator);
    // The modulator is a resampler that starts fresh, with first at 1 and delta at 0.
    EXPECT_EQ(read(rdram(), modulator, resample_filter::first), 1);
    EXPECT_EQ(read(rdram(), modulator, resample_filter::delta), 0.0f);
    const uint32_t lowpass = read(rdram(), s0, reverb_section::lowpass);
    // The lowpass takes the section gain 0x3000 as fgain; its 16 coefficients are the ones built
    // from the cutoff 0x2000.
    EXPECT_EQ(read(rdram(), lowpass, reverb_lowpass::fgain), 0x3000);
    EXPECT_EQ(read(rdram(), lowpass, reverb_lowpass::first), 1);
    const int16_t coefficients[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x1000, 1024, 256, 64, 16, 4, 1, 0};
    for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(read(rdram(), lowpass, reverb_lowpass::coef[k]), coefficients[k]) << k;
    // Section 1 has a rate and cutoff of 0, so it gets neither a modulator nor a lowpass.
    EXPECT_EQ(read(rdram(), s1, reverb_section::fbcoef), -0x800);
    EXPECT_EQ(read(rdram(), s1, reverb_section::modulator), 0u);
    EXPECT_EQ(read(rdram(), s1, reverb_section::lowpass), 0u);
}

TEST_F(Reverb, ItsSectionParametersAreSetByCode) {
    const uint32_t value = place(16);
    // alFxParamHdl reads its value through a pointer, so each call first stores the value there.
    const auto set = [&](uint32_t code, int32_t v) {
        memory.set_u32(value, static_cast<uint32_t>(v));
        call(alFxParamHdl, {reverb, code, value});
    };
    set(9, 0x1800);
    set(10, 7);
    set(7, 4);
    set(8, 100);
    // Code 9 changed section 0's cutoff without rebuilding fgain; code 10 changed section 1's in
    // tap; codes 7 and 8 changed section 0's rate and depth, to 4 / 1000 and to 100 / 1000 of the
    // 100-sample span, which is 10.
    const uint32_t lowpass = read(rdram(), section(0), reverb_section::lowpass);
    EXPECT_EQ(read(rdram(), lowpass, reverb_lowpass::cutoff), 0x1800);
    EXPECT_EQ(read(rdram(), lowpass, reverb_lowpass::fgain), 0x3000) << "the table stays as it was";
    EXPECT_EQ(read(rdram(), section(1), reverb_section::in_tap), 7);
    EXPECT_EQ(read(rdram(), section(0), reverb_section::mod_inc), 4.0f / 1000.0f);
    EXPECT_EQ(read(rdram(), section(0), reverb_section::mod_depth), 10.0f);
}

TEST_F(Reverb, AnEffectTypeAboveSixTakesTheDefaultPreset) {
    // Any effect type above 6 reads fx_preset_none, so the test writes a one-section, 64-sample
    // preset there and checks that it was used.
    const int32_t words[] = {1, 64, 0, 10, 0, 0, 0x100, 0, 0, 0};
    write_fx_preset(memory, fx_preset_none.address, words);
    open_synth({.voices = 1, .fx_type = 9});
    const uint32_t built = read(rdram(), rig_synth, audio_synth::auxBus) + 0x20;
    EXPECT_EQ(read(rdram(), built, reverb_filter::count), 1u);
    EXPECT_EQ(read(rdram(), built, reverb_filter::length), 64);
}

TEST_F(Reverb, DelayLinePiecesSplitWhereTheyCrossTheLinesEnd) {
    const uint32_t line = read(rdram(), reverb, reverb_filter::base);
    const uint32_t end = line + 1000;
    // Calls _loadBuffer or _saveBuffer with (reverb, position, buffer, n, cmd) and returns the
    // words it wrote.
    const auto transfer = [&](morvex_func_t* f, uint32_t position, uint32_t buffer, int32_t n) {
        return written(call(f, {reverb, position, buffer, static_cast<uint32_t>(n), cmd}));
    };
    // 50 samples are 100 bytes: 40 come from the line's last 40 bytes, and the other 60 come from
    // its start into buffer + 40, followed by a final word carrying the full 100.
    EXPECT_EQ(transfer(_loadBuffer, end - 40, 0x140, 50), (std::vector<Words>{{0x08000140, 40},
                                                                              {0x04000000, physical(end - 40)},
                                                                              {0x08000140 + 40, 60},
                                                                              {0x04000000, physical(line)},
                                                                              {0x08000000, 100}}));
    // A position 20 bytes before the line wraps to 20 bytes before its end; 4 samples take 8
    // bytes.
    EXPECT_EQ(transfer(_loadBuffer, line - 20, 0, 4),
              (std::vector<Words>{{0x08000000, 8}, {0x04000000, physical(end - 20)}, {0x08000000, 8}}))
        << "a position before the line comes from its end";
    // A save that stays inside the line is a single piece of 100 bytes.
    EXPECT_EQ(transfer(_saveBuffer, line + 100, 0x6C0, 50),
              (std::vector<Words>{{0x08000000, (0x6C0u << 16) | 100}, {0x06000000, physical(line + 100)}}));
    EXPECT_EQ(transfer(_saveBuffer, end, 0x6C0, 50), (std::vector<Words>{{0x08000000, 0x6C0u << 16},
                                                                         {0x06000000, physical(end)},
                                                                         {0x08000000, (0x6C0u << 16) | 100},
                                                                         {0x06000000, physical(line)},
                                                                         {0x08000000, 100}}))
        << "at the very end: an empty first part";
}

} // namespace
} // namespace quellmar::test
