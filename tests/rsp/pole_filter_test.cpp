// Pole filter: the block expansion against a direct two-pole recursion, the
// gain's wrap, and the state rules.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "morvex_test/asp_fixture.h"
#include "rsp/aspMain.h"

namespace morvex::test {
namespace {

constexpr uint32_t book_physical = audio_work_physical;
constexpr uint32_t state_physical = audio_work_physical + 0x100;
constexpr uint16_t buffer = 0x100;

struct Rows {
    std::array<int16_t, 8> a{};
    std::array<int16_t, 8> b{};
};

// The rows of y[n] = (c1 y[n-1] + c2 y[n-2]) / 16384 expanded over a block.
Rows expand(int c1, int c2) {
    double impulse[10] = {1.0, c1 / 16384.0};
    for (int k = 2; k < 10; k++) {
        impulse[k] = c1 / 16384.0 * impulse[k - 1] + c2 / 16384.0 * impulse[k - 2];
    }
    Rows rows;
    for (int n = 0; n < 8; n++) {
        rows.b[n] = static_cast<int16_t>(std::lround(impulse[n + 1] * 16384.0));
        rows.a[n] = static_cast<int16_t>(std::lround(c2 / 16384.0 * impulse[n] * 16384.0));
    }
    return rows;
}

void write_rows(Rdram& ram, const Rows& rows) {
    write_samples(ram, book_physical, rows.a);
    write_samples(ram, book_physical + 16, rows.b);
}

class AspPoleFilter : public ::testing::Test {
protected:
    void SetUp() override { clear_dmem(); }

    static void add_filter(AudioTask& task, uint8_t flags, int16_t gain, uint16_t count) {
        task.add(command(AUDIO_CMD_LOAD_BOOK, 0, 32, book_physical))
            .add(command(AUDIO_CMD_SET_BUFFER, 0, buffer, buffer, count))
            .add(command(AUDIO_CMD_POLE_FILTER, flags, static_cast<uint16_t>(gain), state_physical));
    }

    Rdram ram;
};

TEST_F(AspPoleFilter, ImpulseResponseFollowsTheDirectRecursion) {
    struct Case {
        int c1;
        int c2;
        int16_t gain; // below 0x4000, which would wrap to no impulse response
    };
    for (const Case c : {Case{19661, -8192, 8192}, Case{14746, -3277, 4000}, Case{-9830, -4915, 0x3000}}) {
        clear_dmem();
        write_rows(ram, expand(c.c1, c.c2));
        std::vector<int16_t> input(96, 0);
        input[0] = 12000;
        AudioTask task{ram};
        task.preset_samples(AUDIO_BUFFER_BASE + buffer, input);
        add_filter(task, AUDIO_FLAG_INIT, c.gain, 2 * 96);
        ASSERT_EQ(task.run(), AUDIO_EXIT_FINISHED);
        const auto out = read_dmem_samples(AUDIO_BUFFER_BASE + buffer, 96);

        // The direct recursion with the same Q14 coefficients in exact
        // arithmetic; the filter truncates its outputs, so it is held to the
        // value rounded down.
        double y1 = 0;
        double y2 = 0;
        double worst = 0;
        for (size_t n = 0; n < input.size(); n++) {
            const double y = (c.c1 * y1 + c.c2 * y2 + c.gain * double(input[n])) / 16384.0;
            worst = std::max(worst, std::fabs(out[n] - std::floor(y)));
            y2 = y1;
            y1 = y;
        }
        EXPECT_LE(worst, 1) << c.c1;
        EXPECT_GT(std::abs(out[9]), 5) << c.c1; // the response reaches past the first block
        // The state is the last four outputs.
        EXPECT_EQ(read_samples(ram, state_physical, 4), std::vector<int16_t>(out.end() - 4, out.end()));
    }
}

TEST_F(AspPoleFilter, SplitCallsEqualOneCall) {
    write_rows(ram, expand(24000, -12000));
    std::vector<int16_t> input(64);
    for (size_t i = 0; i < input.size(); i++) {
        input[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
    }
    AudioTask whole{ram};
    whole.preset_samples(AUDIO_BUFFER_BASE + buffer, input);
    add_filter(whole, AUDIO_FLAG_INIT, 12000, 128);
    ASSERT_EQ(whole.run(), AUDIO_EXIT_FINISHED);
    const auto expected = read_dmem_samples(AUDIO_BUFFER_BASE + buffer, 64);

    clear_dmem();
    AudioTask first{ram};
    first.preset_samples(AUDIO_BUFFER_BASE + buffer, input);
    add_filter(first, AUDIO_FLAG_INIT, 12000, 48);
    ASSERT_EQ(first.run(), AUDIO_EXIT_FINISHED);
    auto joined = read_dmem_samples(AUDIO_BUFFER_BASE + buffer, 24);
    AudioTask second{ram};
    second.preset_samples(AUDIO_BUFFER_BASE + buffer, std::vector<int16_t>(input.begin() + 24, input.end()));
    add_filter(second, 0, 12000, 80);
    ASSERT_EQ(second.run(), AUDIO_EXIT_FINISHED);
    const auto rest = read_dmem_samples(AUDIO_BUFFER_BASE + buffer, 40);
    joined.insert(joined.end(), rest.begin(), rest.end());
    EXPECT_EQ(joined, expected);
}

TEST_F(AspPoleFilter, GainTermsAndWrap) {
    struct Case {
        int16_t gain;
        int16_t b0;
        int16_t expected0;
        int16_t expected1;
    };
    // clang-format off
    const Case cases[] = {
        {16384, 0, 1000, 0},       // zero rows: the input passes unchanged
        {8192, 0, 500, 0},         // sat16(floor(g x / 16384))
        {0x4000, 0x4000, 1000, 0}, // G = 4g wraps to 0: no impulse response
        {0x3FFF, 0x4000, 999, 999},
        {-16384, 0, -1000, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        clear_dmem();
        Rows rows;
        rows.b[0] = c.b0;
        write_rows(ram, rows);
        std::vector<int16_t> input(8, 0);
        input[0] = 1000;
        AudioTask task{ram};
        task.preset_samples(AUDIO_BUFFER_BASE + buffer, input);
        add_filter(task, AUDIO_FLAG_INIT, c.gain, 16);
        ASSERT_EQ(task.run(), AUDIO_EXIT_FINISHED);
        const auto out = read_dmem_samples(AUDIO_BUFFER_BASE + buffer, 2);
        EXPECT_EQ(out[0], c.expected0) << c.gain;
        EXPECT_EQ(out[1], c.expected1) << c.gain;
    }
}

TEST_F(AspPoleFilter, CountsAndHistory) {
    write_rows(ram, expand(19661, -8192));
    std::vector<int16_t> input(16);
    for (size_t i = 0; i < input.size(); i++) {
        input[i] = static_cast<int16_t>(1000 * (i + 1));
    }
    write_samples(ram, state_physical, {std::vector<int16_t>{1, 2, 3000, -4000}});
    AudioTask task{ram};
    task.preset_samples(AUDIO_BUFFER_BASE + buffer, input);
    // Count 1 filters eight samples from the saved history.
    add_filter(task, 0, 16384, 1);
    ASSERT_EQ(task.run(), AUDIO_EXIT_FINISHED);
    const auto continued = read_dmem_samples(AUDIO_BUFFER_BASE + buffer, 9);
    EXPECT_EQ(continued[8], input[8]);
    EXPECT_EQ(read_samples(ram, state_physical, 4), std::vector<int16_t>(continued.begin() + 4, continued.begin() + 8));

    // INIT starts from silence, not from the history left in the staging area.
    AudioTask init{ram};
    init.preset_samples(AUDIO_BUFFER_BASE + buffer, std::vector<int16_t>(8, 0));
    add_filter(init, AUDIO_FLAG_INIT, 16384, 16);
    ASSERT_EQ(init.run(), AUDIO_EXIT_FINISHED);
    EXPECT_EQ(read_dmem_samples(AUDIO_BUFFER_BASE + buffer, 8), std::vector<int16_t>(8, 0));

    // Count 0: no filtering and no state written.
    write_samples(ram, state_physical, {std::vector<int16_t>{9, 9, 9, 9}});
    AudioTask idle{ram};
    idle.preset_samples(AUDIO_BUFFER_BASE + buffer, input);
    add_filter(idle, 0, 16384, 0);
    ASSERT_EQ(idle.run(), AUDIO_EXIT_FINISHED);
    EXPECT_EQ(read_dmem_samples(AUDIO_BUFFER_BASE + buffer, 16), input);
    EXPECT_EQ(read_samples(ram, state_physical, 4), std::vector<int16_t>(4, 9));
}

} // namespace
} // namespace morvex::test
