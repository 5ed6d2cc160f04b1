// Resample against a direct model: output n takes the four samples from
// sample floor((F + 2nP) / 65536) after the first tap and the coefficient row
// ((F + 2nP) mod 65536) >> 10.

#include <gtest/gtest.h>

#include "morvex_test/asp_fixture.h"
#include "rsp/aspMain.h"
#include "rsp/vector.h"

namespace morvex::test {
namespace {

constexpr uint32_t state_physical = audio_work_physical;
constexpr uint32_t out_physical = audio_work_physical + 0x1000;
constexpr uint16_t input_buffer = 0x100;
constexpr uint16_t output_buffer = 0x600;

int16_t coefficient(const std::vector<uint8_t>& data, unsigned row, unsigned k) {
    const uint32_t at = 0x0C0 + 8 * row + 2 * k;
    return static_cast<int16_t>((data[at] << 8) | data[at + 1]);
}

// `stream` holds the four history samples followed by the input.
std::vector<int16_t> model(const std::vector<uint8_t>& data, const std::vector<int16_t>& stream, uint32_t fraction,
                           uint32_t pitch, size_t outputs) {
    std::vector<int16_t> out;
    for (size_t n = 0; n < outputs; n++) {
        const uint64_t position = fraction + 2 * n * uint64_t{pitch};
        const size_t first = position >> 16;
        const unsigned row = (position & 0xFFFF) >> 10;
        int16_t p[4];
        for (unsigned k = 0; k < 4; k++) {
            p[k] = RSP::sat16((2 * int64_t{stream.at(first + k)} * coefficient(data, row, k) + 0x8000) >> 16);
        }
        out.push_back(RSP::sat16(RSP::sat16(p[0] + p[1]) + RSP::sat16(p[2] + p[3])));
    }
    return out;
}

class AspResample : public ::testing::Test {
protected:
    void SetUp() override { clear_dmem(); }

    // One task: the input preset at input_buffer, one resample, the output saved.
    std::vector<int16_t> run(const std::vector<int16_t>& input, uint16_t pitch, uint8_t flags, uint16_t count) {
        AudioTask task{ram};
        task.preset_samples(AUDIO_BUFFER_BASE + input_buffer, input);
        const uint16_t saved = static_cast<uint16_t>(count == 0 ? 16 : (count + 15) / 16 * 16);
        task.add(command(AUDIO_CMD_SET_BUFFER, 0, input_buffer, output_buffer, count))
            .add(command(AUDIO_CMD_RESAMPLE, flags, pitch, state_physical))
            .add(command(AUDIO_CMD_SET_BUFFER, 0, 0, output_buffer, saved))
            .add(command(AUDIO_CMD_SAVE, 0, 0, out_physical));
        EXPECT_EQ(task.run(), AUDIO_EXIT_FINISHED);
        return read_samples(ram, out_physical, saved / 2);
    }

    Rdram ram;
    const std::vector<uint8_t> data = audio_data_segment();
};

std::vector<int16_t> with_history(const std::vector<int16_t>& history, const std::vector<int16_t>& input) {
    std::vector<int16_t> stream = history;
    stream.insert(stream.end(), input.begin(), input.end());
    return stream;
}

TEST_F(AspResample, UnitPitchReproducesTheInputThreeSamplesLate) {
    const auto input = random_samples(64, 16000, 1);
    const auto out = run(input, 0x8000, AUDIO_FLAG_INIT, 80);
    ASSERT_EQ(out.size(), 40u);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 3), std::vector<int16_t>(3, 0));
    EXPECT_EQ(std::vector<int16_t>(out.begin() + 3, out.end()),
              std::vector<int16_t>(input.begin(), input.begin() + 37));
    // The state holds the taps of output 40: input samples 36..39.
    EXPECT_EQ(read_samples(ram, state_physical, 5),
              (std::vector<int16_t>{input[36], input[37], input[38], input[39], 0}));
}

TEST_F(AspResample, MatchesTheModelAtAnyPitchAndStartingFraction) {
    struct Case {
        uint16_t pitch;
        uint16_t fraction;
        uint16_t count;
    };
    for (const Case c : {Case{0xA666, 0, 368}, Case{0xA666, 0x9E37, 100}, Case{0x5000, 0xFC00, 64},
                         Case{0xFFFF, 0x03FF, 32}, Case{0x8000, 0x8000, 16}, Case{0x1234, 0x4321, 17}}) {
        const std::vector<int16_t> history = {-300, 20000, -32768, 32767};
        write_samples(ram, state_physical, history);
        ram.set_u16(0x80000000u + state_physical + 8, c.fraction);
        const auto input = random_samples(560, 32767, c.pitch);
        const auto out = run(input, c.pitch, 0, c.count);
        EXPECT_EQ(out, model(data, with_history(history, input), c.fraction, c.pitch, out.size()))
            << std::hex << c.pitch << " " << c.fraction;
        // Whole groups: 17 bytes give two.
        EXPECT_EQ(out.size(), (c.count + 15u) / 16 * 8);
    }
}

TEST_F(AspResample, SplitCallsEqualOneCall) {
    const uint16_t pitch = 0xA666;
    const auto input = random_samples(600, 30000, 7);
    const auto whole = run(input, pitch, AUDIO_FLAG_INIT, 2 * 176);

    for (const bool keep : {false, true}) {
        const auto first = run(input, pitch, AUDIO_FLAG_INIT, 2 * 96);
        // The next output's first tap, counted from the first history sample.
        const size_t tap = (2 * 96 * uint64_t{pitch}) >> 16;
        size_t next_input = tap; // input index behind the four history samples
        if (keep) {
            // The kept bytes run from behind the history to the next 16-byte
            // boundary of the input; the next input starts there.
            const size_t misalignment = (2 * tap) & 15;
            next_input += misalignment == 0 ? 0 : (16 - misalignment) / 2;
        }
        const auto second = run(std::vector<int16_t>(input.begin() + next_input, input.end()), pitch,
                                keep ? AUDIO_FLAG_CONTINUE : 0, 2 * 80);
        auto joined = first;
        joined.insert(joined.end(), second.begin(), second.end());
        EXPECT_EQ(joined, whole) << (keep ? "continue" : "plain");
    }
}

TEST_F(AspResample, CountZeroStillMakesOneGroupAndIntermediateSumsSaturate) {
    AudioTask task{ram};
    // Row 0 with two full taps: 0x7FFF + 0x7FFF stays 0x7FFF.
    put_u16(task.data, 0x0C0, 0x7FFF);
    put_u16(task.data, 0x0C2, 0x7FFF);
    task.preset_samples(AUDIO_BUFFER_BASE + input_buffer, std::vector<int16_t>(16, 32767));
    write_samples(ram, state_physical, std::vector<int16_t>(16, 32767));
    ram.set_u16(0x80000000u + state_physical + 8, 0);
    task.add(command(AUDIO_CMD_SET_BUFFER, 0, input_buffer, output_buffer, 0))
        .add(command(AUDIO_CMD_RESAMPLE, 0, 0x8000, state_physical));
    ASSERT_EQ(task.run(), AUDIO_EXIT_FINISHED);
    EXPECT_EQ(read_dmem_samples(AUDIO_BUFFER_BASE + output_buffer, 9),
              (std::vector<int16_t>{32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 0}));
    // Fraction after eight unit steps is unchanged.
    EXPECT_EQ(ram.u16(0x80000000u + state_physical + 8), 0);
}

} // namespace
} // namespace morvex::test
