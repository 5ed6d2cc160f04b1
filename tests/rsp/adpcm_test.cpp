// ADPCM decode against a textbook VADPCM decoder, and the decoder's state rules.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "morvex_test/asp_fixture.h"
#include "morvex_test/vadpcm_reference.h"
#include "rsp/aspMain.h"
#include "rsp/vector.h"

namespace morvex::test {
namespace {

// RDRAM layout inside the audio work area: the book at the start, the decoder state at 0x800, the
// loop state at 0x900, the compressed frames at 0x1000 and the decoded output at 0x4000. The two
// buffers are offsets in the microcode's buffer space above AUDIO_BUFFER_BASE.
constexpr uint32_t book_physical = audio_work_physical;
constexpr uint32_t state_physical = audio_work_physical + 0x800;
constexpr uint32_t loop_state_physical = audio_work_physical + 0x900;
constexpr uint32_t frames_physical = audio_work_physical + 0x1000;
constexpr uint32_t out_physical = audio_work_physical + 0x4000;
constexpr uint16_t input_buffer = 0x000;
constexpr uint16_t output_buffer = 0x200;

class AspAdpcm : public ::testing::Test {
protected:
    void SetUp() override {
        clear_dmem();
        // Two predictors, so the LOAD_BOOK in decode moves 64 bytes; the one-predictor book in
        // StateSourcesAndCounts moves 32.
        book = {vadpcm_predictor(1.6, -0.8), vadpcm_predictor(0.9, 0.0)};
        const auto bytes = vadpcm_book_bytes(book);
        ram.write_bytes(0x80000000u + book_physical, bytes);
    }

    // Decodes `frame_count` frames starting at frame `first` with the microcode
    // and saves the samples to out_physical + 32 * first.
    uint32_t decode(uint32_t first, uint32_t frame_count, uint8_t flags, uint32_t count_bytes = 0) {
        AudioTask task{ram};
        // A frame is 9 bytes, a header byte followed by sixteen 4-bit codes, so frame `first`
        // starts 9 * first bytes into the stream. The load starts at the 8-byte boundary at or
        // below that point, and the decoder input is shifted forward by the misalignment.
        const uint32_t source = frames_physical + 9 * first;
        const uint32_t misalignment = source & 7;
        // Each frame decodes to 16 samples of 2 bytes, giving 32 bytes per frame; a nonzero
        // count_bytes overrides this.
        const uint16_t count = static_cast<uint16_t>(count_bytes ? count_bytes : 32 * frame_count);
        // The decoder writes its 32-byte history ahead of the new samples at output_buffer, which
        // is why the save starts at output_buffer + 32.
        task.add(command(AUDIO_CMD_LOAD_BOOK, 0, 64, book_physical))
            .add(command(AUDIO_CMD_SET_BUFFER, 0, input_buffer, 0,
                         static_cast<uint16_t>(9 * frame_count + misalignment)))
            .add(command(AUDIO_CMD_LOAD, 0, 0, source - misalignment))
            .add(command(AUDIO_CMD_SET_BUFFER, 0, static_cast<uint16_t>(input_buffer + misalignment), output_buffer,
                         count))
            .add(command(AUDIO_CMD_ADPCM_DECODE, flags, 0, state_physical))
            .add(command(AUDIO_CMD_SET_BUFFER, 0, 0, output_buffer + 32, count))
            .add(command(AUDIO_CMD_SAVE, 0, 0, out_physical + 32 * first));
        return task.run();
    }

    Rdram ram;
    VadpcmBook book;
};

// Sine of amplitude 12000 that advances 0.07 radians per sample.
std::vector<int16_t> sine(size_t count) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; i++) {
        samples[i] = static_cast<int16_t>(std::lround(12000.0 * std::sin(0.07 * static_cast<double>(i))));
    }
    return samples;
}

std::vector<int16_t> noise(size_t count) {
    // The fixed seed makes every run encode the same noise.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> value(-20000, 20000);
    std::vector<int16_t> samples(count);
    for (auto& s : samples) {
        s = static_cast<int16_t>(value(random));
    }
    return samples;
}

TEST_F(AspAdpcm, DecodesLikeTheTextbookDecoderAndSplitsAcrossTasks) {
    constexpr uint32_t frames = 40;
    for (const auto& signal : {sine(16 * frames), noise(16 * frames)}) {
        const auto encoded = vadpcm_encode(book, signal);
        ASSERT_EQ(encoded.size(), 9u * frames);
        ram.write_bytes(0x80000000u + frames_physical, encoded);
        const auto reference = vadpcm_decode(book, encoded);

        ASSERT_EQ(decode(0, frames, AUDIO_FLAG_INIT), AUDIO_EXIT_FINISHED);
        const auto whole = read_samples(ram, out_physical, 16 * frames);
        EXPECT_EQ(whole, reference);

        // The output is zeroed first, so samples left over from the whole decode cannot make a
        // faulty split decode pass.
        write_samples(ram, out_physical, std::vector<int16_t>(16 * frames, 0));
        ASSERT_EQ(decode(0, 23, AUDIO_FLAG_INIT), AUDIO_EXIT_FINISHED);
        // Without INIT, the second call continues from the state the first call saved, so frames
        // 0..22 followed by frames 23..39 must match the single decode.
        ASSERT_EQ(decode(23, frames - 23, 0), AUDIO_EXIT_FINISHED);
        EXPECT_EQ(read_samples(ram, out_physical, 16 * frames), reference);
        // The saved state is the last sixteen samples.
        EXPECT_EQ(read_samples(ram, state_physical, 16), std::vector<int16_t>(reference.end() - 16, reference.end()));
    }
    // The encoder is sound: the sine comes back close.
    const auto signal = sine(16 * frames);
    const auto decoded = vadpcm_decode(book, vadpcm_encode(book, signal));
    double noise_power = 0;
    double signal_power = 0;
    for (size_t i = 0; i < signal.size(); i++) {
        noise_power += std::pow(decoded[i] - signal[i], 2);
        signal_power += std::pow(signal[i], 2);
    }
    // Signal-to-noise ratio in decibels for the encode/decode round trip.
    EXPECT_GT(10 * std::log10(signal_power / noise_power), 25.0);
}

TEST_F(AspAdpcm, ScaleAboveElevenStopsAtCodeTimes4096) {
    // Zero predictor rows make each sample independent: y = F * D * r / 65536.
    const std::array<std::array<int16_t, 8>, 2> silent{};
    // One all-zero predictor, so the history adds nothing.
    book = {silent};
    ram.write_bytes(0x80000000u + book_physical, vadpcm_book_bytes(book));
    struct Case {
        unsigned scale;
        int per_code;
    };
    // per_code is 2^scale up to scale 11 and then stays at 4096. For example, scale 5 gives 32,
    // and scales 12 and 15 both give 4096.
    for (const auto c : {Case{0, 1}, Case{5, 32}, Case{11, 2048}, Case{12, 4096}, Case{15, 4096}}) {
        // The header has the scale in its high nibble and predictor 0 in its low nibble. Codes are
        // nibbles taken high first: 0x17 gives 1 and 7, 0x8F gives -8 and -1, and 0x30 gives 3 and
        // 0, which are the values checked at out[0..3], out[14] and out[15].
        std::vector<uint8_t> frame = {static_cast<uint8_t>(c.scale << 4), 0x17, 0x8F, 0, 0, 0, 0, 0, 0x30};
        ram.write_bytes(0x80000000u + frames_physical, frame);
        ASSERT_EQ(decode(0, 1, AUDIO_FLAG_INIT), AUDIO_EXIT_FINISHED);
        const auto out = read_samples(ram, out_physical, 16);
        EXPECT_EQ(out[0], RSP::sat16(1 * c.per_code)) << c.scale;
        EXPECT_EQ(out[1], RSP::sat16(7 * c.per_code)) << c.scale;
        EXPECT_EQ(out[2], RSP::sat16(-8 * c.per_code)) << c.scale;
        EXPECT_EQ(out[3], RSP::sat16(-1 * c.per_code)) << c.scale;
        EXPECT_EQ(out[14], RSP::sat16(3 * c.per_code)) << c.scale;
        EXPECT_EQ(out[15], 0);
    }
}

TEST_F(AspAdpcm, StateSourcesAndCounts) {
    book = {vadpcm_predictor(1.6, -0.8)};
    ram.write_bytes(0x80000000u + book_physical, vadpcm_book_bytes(book));
    const auto encoded = vadpcm_encode(book, sine(64));
    ram.write_bytes(0x80000000u + frames_physical, encoded);
    // History runs from -3000 to 12000 in steps of 1000.
    std::vector<int16_t> history(16);
    for (int i = 0; i < 16; i++) {
        history[i] = static_cast<int16_t>(1000 * i - 3000);
    }
    write_samples(ram, loop_state_physical, history);
    // The state is filled with 5s, so the output shows whether LOOP read the loop state or this
    // one.
    write_samples(ram, state_physical, std::vector<int16_t>(16, 5));

    // LOOP decodes from the loop state and saves to the state address.
    AudioTask task{ram};
    // With one predictor the book is 32 bytes, and the 18-byte load brings in exactly two frames.
    task.add(command(AUDIO_CMD_LOAD_BOOK, 0, 32, book_physical))
        .add(command(AUDIO_CMD_SET_BUFFER, 0, input_buffer, 0, 18))
        .add(command(AUDIO_CMD_LOAD, 0, 0, frames_physical))
        .add(command(AUDIO_CMD_SET_LOOP, 0, 0, loop_state_physical))
        .add(command(AUDIO_CMD_SET_BUFFER, 0, input_buffer, output_buffer, 33))
        .add(command(AUDIO_CMD_ADPCM_DECODE, AUDIO_FLAG_LOOP, 0, state_physical));
    ASSERT_EQ(task.run(), AUDIO_EXIT_FINISHED);
    // A count of 33 decodes two frames behind the 32-byte history.
    const auto out = read_dmem_samples(AUDIO_BUFFER_BASE + output_buffer, 48);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 16), history);
    const auto expected =
        vadpcm_decode(book, std::vector<uint8_t>(encoded.begin(), encoded.begin() + 18), history[14], history[15]);
    EXPECT_EQ(std::vector<int16_t>(out.begin() + 16, out.end()), expected);
    // The saved state is the last 16 decoded samples, out[32..47].
    EXPECT_EQ(read_samples(ram, state_physical, 16), std::vector<int16_t>(out.begin() + 32, out.end()));
    EXPECT_EQ(read_samples(ram, loop_state_physical, 16), history); // only read

    // INIT wins over LOOP; a count of 0 writes the zero state back.
    clear_dmem();
    AudioTask init{ram};
    init.add(command(AUDIO_CMD_SET_LOOP, 0, 0, loop_state_physical))
        .add(command(AUDIO_CMD_SET_BUFFER, 0, input_buffer, output_buffer, 0))
        .add(command(AUDIO_CMD_ADPCM_DECODE, AUDIO_FLAG_INIT | AUDIO_FLAG_LOOP, 0, state_physical));
    ASSERT_EQ(init.run(), AUDIO_EXIT_FINISHED);
    // INIT zeroes the state even though the loop state holds nonzero history.
    EXPECT_EQ(read_samples(ram, state_physical, 16), std::vector<int16_t>(16, 0));

    // Without INIT a count of 0 loads the state and writes it back unchanged.
    write_samples(ram, state_physical, history);
    clear_dmem();
    AudioTask idle{ram};
    idle.add(command(AUDIO_CMD_SET_BUFFER, 0, input_buffer, output_buffer, 0))
        .add(command(AUDIO_CMD_ADPCM_DECODE, 0, 0, state_physical));
    ASSERT_EQ(idle.run(), AUDIO_EXIT_FINISHED);
    EXPECT_EQ(read_samples(ram, state_physical, 16), history);
    // The loaded state also appears as the history in front of the output buffer.
    EXPECT_EQ(read_dmem_samples(AUDIO_BUFFER_BASE + output_buffer, 16), history);
}

} // namespace
} // namespace morvex::test
