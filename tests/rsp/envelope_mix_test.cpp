// Envelope mixer against a per-lane model of its 16.16 volume arithmetic.

#include <gtest/gtest.h>

#include "morvex_test/asp_fixture.h"
#include "rsp/aspMain.h"
#include "rsp/vector.h"

namespace morvex::test {
namespace {

// The mixer's saved state lives in RDRAM, while the input and the four buses live in DMEM buffer
// space.
constexpr uint32_t state_physical = audio_work_physical;
constexpr uint16_t input_buffer = 0x000;
constexpr uint16_t bus_buffers[4] = {0x100, 0x200, 0x300, 0x400}; // dry L, dry R, wet L, wet R

using RSP::sat16;

// One envelope mix in the order add_mix sends it: start volumes, targets with 16.16 per-block
// rates, then the dry and wet gains. A rate of 0x10000 is 1.0, 0x12000 is 1.125 and 0xC000 is
// 0.75.
struct Ramp {
    int16_t volume_left = 0;
    int16_t volume_right = 0;
    int16_t target_left = 0;
    uint32_t rate_left = 0x10000; // 16.16
    int16_t target_right = 0;
    uint32_t rate_right = 0x10000;
    int16_t dry = 0x7FFF;
    int16_t wet = 0;
};

// Saturates the accumulator to the 32-bit range and then keeps the low 16 bits. For example,
// anything above INT32_MAX gives 0xFFFF.
uint16_t low_clamped(int64_t acc) {
    if (acc < INT32_MIN) {
        return 0;
    }
    if (acc > INT32_MAX) {
        return 0xFFFF;
    }
    return static_cast<uint16_t>(acc);
}

// The mixer of one channel, lane by lane.
struct ChannelModel {
    // Each lane holds a 16.16 volume as a signed high half and an unsigned low half; the rate is
    // split the same way.
    int16_t high[8] = {};
    uint16_t low[8] = {};
    int16_t target = 0;
    int16_t rate_high = 0;
    uint16_t rate_low = 0;

    // First block after INIT. p is volume * rate in 16.16, the volume one block later. Lane i gets
    // volume + w * (p - volume), where w = db0 / 65536 is a big-endian weight read at 0xB0 + 2i in
    // the data segment, so the lanes step from the start volume toward p across the block.
    void interpolate(int16_t volume, const std::vector<uint8_t>& data) {
        const int64_t p = int64_t{volume} * rate_low + (int64_t{volume} * rate_high) * 65536;
        const int16_t p_high = sat16(p >> 16);
        const uint16_t p_low = low_clamped(p);
        const int16_t d_high = sat16(int32_t{p_high} - volume);
        for (unsigned i = 0; i < 8; i++) {
            const uint32_t db0 = (data[0xB0 + 2 * i] << 8) | data[0xB1 + 2 * i];
            const int64_t acc = ((int64_t{p_low} * db0) >> 16) + int64_t{db0} * d_high;
            low[i] = low_clamped(acc);
            high[i] = sat16((acc + int64_t{volume} * 65536) >> 16);
        }
        clamp();
    }

    // Multiplies each lane's 16.16 volume by the 16.16 rate using four partial products. The low
    // half is taken, with low_clamped's saturation, before the high * high term is added, so that
    // term reaches only the high half.
    void ramp() {
        for (unsigned i = 0; i < 8; i++) {
            int64_t acc =
                ((int64_t{low[i]} * rate_low) >> 16) + int64_t{high[i]} * rate_low + int64_t{low[i]} * rate_high;
            const uint16_t new_low = low_clamped(acc);
            acc += int64_t{high[i]} * rate_high * 65536;
            high[i] = sat16(acc >> 16);
            low[i] = new_low;
        }
        clamp();
    }

    // A rate below 1.0 is a falling ramp, and high is not allowed below target. A rate of 1.0 or
    // more is a rising ramp, and high stops at target under an unsigned comparison, so a negative
    // volume such as -0x1000, read as 0xF000, is replaced by 0x2000 at once.
    void clamp() {
        for (auto& h : high) {
            if (rate_high < 1) {
                h = std::max(h, target);
            } else {
                h = static_cast<uint16_t>(h) <= static_cast<uint16_t>(target) ? h : target;
            }
        }
    }
};

// Computes bus * 0x7FFF + x * gain in Q15, doubled and rounded by 0x8000 before the shift. For
// example, bus 0, x 1000 and gain 0x4000 give (2 * 1000 * 0x4000 + 0x8000) >> 16 = 500.
int16_t mixed(int16_t bus, int16_t x, int16_t gain) {
    return sat16((2 * int64_t{bus} * 0x7FFF + 0x8000 + 2 * int64_t{x} * gain) >> 16);
}

// Rounded Q15 product; for example, a volume of 0x4000 with a gain of 0x7FFF gives 0x4000.
int16_t scaled_gain(int16_t volume, int16_t gain) { return sat16((2 * int64_t{volume} * gain + 0x8000) >> 16); }

struct MixerModel {
    ChannelModel channel[2];
    int16_t dry = 0;
    int16_t wet = 0;

    // Rates are split into their halves; for example, 0x11000 gives a high half of 1 and a low
    // half of 0x1000.
    explicit MixerModel(const Ramp& r) : dry(r.dry), wet(r.wet) {
        channel[0].target = r.target_left;
        channel[0].rate_high = static_cast<int16_t>(r.rate_left >> 16);
        channel[0].rate_low = static_cast<uint16_t>(r.rate_left);
        channel[1].target = r.target_right;
        channel[1].rate_high = static_cast<int16_t>(r.rate_right >> 16);
        channel[1].rate_low = static_cast<uint16_t>(r.rate_right);
    }

    // buses[0..3]: dry L, dry R, wet L, wet R, all as long as `input`.
    void run(const std::vector<int16_t>& input, std::vector<int16_t> (&buses)[4], bool init, const Ramp& r,
             const std::vector<uint8_t>& data, int count, bool aux) {
        bool first = init;
        for (size_t block = 0;; block++) {
            for (unsigned c = 0; c < 2; c++) {
                if (first) {
                    channel[c].interpolate(c == 0 ? r.volume_left : r.volume_right, data);
                } else {
                    channel[c].ramp();
                }
                for (unsigned i = 0; i < 8; i++) {
                    const size_t n = 8 * block + i;
                    auto& dry_bus = buses[c][n];
                    dry_bus = mixed(dry_bus, input[n], scaled_gain(channel[c].high[i], dry));
                    if (aux) {
                        auto& wet_bus = buses[2 + c][n];
                        wet_bus = mixed(wet_bus, input[n], scaled_gain(channel[c].high[i], wet));
                    }
                }
            }
            const int before = count;
            count -= 16;
            if (first) {
                first = false;
                continue;
            }
            if (before < 17) {
                break;
            }
        }
    }
};

class AspEnvelopeMix : public ::testing::Test {
protected:
    void SetUp() override { clear_dmem(); }

    // Adds one envelope mix to `task`, with the set-volume commands before it
    // when `init`.
    static void add_mix(AudioTask& task, const Ramp& r, uint8_t flags, uint16_t count) {
        // The first SET_BUFFER gives the input, the dry-left bus and the byte count; its AUX form
        // gives the other three buses. Without INIT no volume commands are added, and the mixer
        // resumes from the state at state_physical.
        task.add(command(AUDIO_CMD_SET_BUFFER, 0, input_buffer, bus_buffers[0], count))
            .add(command(AUDIO_CMD_SET_BUFFER, AUDIO_FLAG_AUX, bus_buffers[1], bus_buffers[2], bus_buffers[3]));
        if (flags & AUDIO_FLAG_INIT) {
            task.add(command(AUDIO_CMD_SET_VOLUME, AUDIO_FLAG_VOLUME | AUDIO_FLAG_LEFT,
                             static_cast<uint16_t>(r.volume_left), 0))
                .add(command(AUDIO_CMD_SET_VOLUME, AUDIO_FLAG_VOLUME, static_cast<uint16_t>(r.volume_right), 0))
                .add(command(AUDIO_CMD_SET_VOLUME, AUDIO_FLAG_LEFT, static_cast<uint16_t>(r.target_left), r.rate_left))
                .add(command(AUDIO_CMD_SET_VOLUME, 0, static_cast<uint16_t>(r.target_right), r.rate_right))
                .add(command(AUDIO_CMD_SET_VOLUME, AUDIO_FLAG_AUX, static_cast<uint16_t>(r.dry), 0,
                             static_cast<uint16_t>(r.wet)));
        }
        task.add(command(AUDIO_CMD_ENVELOPE_MIX, flags, 0, state_physical));
    }

    Rdram ram;
    // The data segment supplies the per-lane interpolation weights the model reads at 0xB0.
    const std::vector<uint8_t> data = audio_data_segment();
};

std::vector<int16_t> dmem_bus(unsigned k, size_t count) {
    return read_dmem_samples(AUDIO_BUFFER_BASE + bus_buffers[k], count);
}

TEST_F(AspEnvelopeMix, MatchesTheModelAndSplitCallsEqualOneCall) {
    const Ramp ramps[] = {
        {0x1000, 0x7000, 0x6000, 0x11000, 0x0800, 0x0E000, 0x5A82, 0x2000},   // rise left, fall right
        {-0x2000, 0x0100, 0x4000, 0x18000, -0x7000, 0x08000, 0x7FFF, 0x7FFF}, // negative start, rising
        {0x7FFF, 0x3000, 0x7FFF, 0x10000, 0x3000, 0x10000, 0x4000, -0x4000},  // steady at 1.0
    };
    for (const auto& r : ramps) {
        // Seeded from the low byte of volume_left, so each ramp mixes different input.
        const auto input = random_samples(128, 30000, r.volume_left & 0xFF);
        std::vector<int16_t> buses[4];
        for (unsigned k = 0; k < 4; k++) {
            buses[k] = random_samples(128, 30000, 100 + k);
        }

        // Whole: INIT over 112 bytes.
        {
            clear_dmem();
            AudioTask task{ram};
            task.preset_samples(AUDIO_BUFFER_BASE + input_buffer, input);
            for (unsigned k = 0; k < 4; k++) {
                task.preset_samples(AUDIO_BUFFER_BASE + bus_buffers[k], buses[k]);
            }
            add_mix(task, r, AUDIO_FLAG_INIT | AUDIO_FLAG_AUX, 112);
            ASSERT_EQ(task.run(), AUDIO_EXIT_FINISHED);
        }
        std::vector<int16_t> expected[4] = {buses[0], buses[1], buses[2], buses[3]};
        // The model works on copies of the starting buses, so it only changes the samples the mix
        // covers.
        MixerModel(r).run(input, expected, true, r, data, 112, true);
        for (unsigned k = 0; k < 4; k++) {
            EXPECT_EQ(dmem_bus(k, 128), expected[k]) << "bus " << k;
        }

        // Split: INIT over 48 bytes, then two continuing calls in a later task.
        clear_dmem();
        // The 48 bytes with INIT cover samples 0..23. The second task's two 32-byte calls cover
        // 24..39 and 40..55, which together make the same 56 samples as the whole run.
        AudioTask first{ram};
        first.preset_samples(AUDIO_BUFFER_BASE + input_buffer, input);
        for (unsigned k = 0; k < 4; k++) {
            first.preset_samples(AUDIO_BUFFER_BASE + bus_buffers[k], buses[k]);
        }
        add_mix(first, r, AUDIO_FLAG_INIT | AUDIO_FLAG_AUX, 48);
        ASSERT_EQ(first.run(), AUDIO_EXIT_FINISHED);
        std::vector<int16_t> after_first[4];
        for (unsigned k = 0; k < 4; k++) {
            after_first[k] = dmem_bus(k, 128);
        }
        AudioTask second{ram};
        auto tail = [](const std::vector<int16_t>& v, size_t from) {
            return std::vector<int16_t>(v.begin() + from, v.end());
        };
        // The second task's DMEM is loaded from sample 24 onward, so buffer offset 0 there
        // corresponds to sample 24.
        second.preset_samples(AUDIO_BUFFER_BASE + input_buffer, tail(input, 24));
        for (unsigned k = 0; k < 4; k++) {
            second.preset_samples(AUDIO_BUFFER_BASE + bus_buffers[k], tail(after_first[k], 24));
        }
        add_mix(second, r, AUDIO_FLAG_AUX, 32);
        second.add(command(AUDIO_CMD_SET_BUFFER, 0, input_buffer + 32, bus_buffers[0] + 32, 32))
            .add(command(AUDIO_CMD_SET_BUFFER, AUDIO_FLAG_AUX, bus_buffers[1] + 32, bus_buffers[2] + 32,
                         bus_buffers[3] + 32))
            .add(command(AUDIO_CMD_ENVELOPE_MIX, AUDIO_FLAG_AUX, 0, state_physical));
        ASSERT_EQ(second.run(), AUDIO_EXIT_FINISHED);
        for (unsigned k = 0; k < 4; k++) {
            // The first 24 samples come from the first task and the remaining 104 from the second,
            // giving the 128 to compare with the model.
            auto joined = std::vector<int16_t>(after_first[k].begin(), after_first[k].begin() + 24);
            const auto rest = dmem_bus(k, 104);
            joined.insert(joined.end(), rest.begin(), rest.end());
            EXPECT_EQ(joined, expected[k]) << "split bus " << k;
        }
    }
}

TEST_F(AspEnvelopeMix, RampsStopAtTheirTargets) {
    const Ramp rising{0x1000, 0x7000, 0x6000, 0x12000, 0x0400, 0x0C000, 0x7FFF, 0};
    // 20 blocks: enough for 1.125^n and 0.75^n to pass their targets.
    clear_dmem();
    AudioTask task{ram};
    add_mix(task, rising, AUDIO_FLAG_INIT, 16 * 20);
    ASSERT_EQ(task.run(), AUDIO_EXIT_FINISHED);
    // The state holds left lane volumes at 0..7, right lane volumes at 16..23, and the eight
    // parameters at 32..39. For example, the 0x12000 rate is saved as 1 and 0x2000, and 0xC000 as
    // 0 and 0xC000.
    const auto state = read_samples(ram, state_physical, 40);
    for (unsigned i = 0; i < 8; i++) {
        EXPECT_EQ(state[i], 0x6000) << i;      // left stopped at the target from below
        EXPECT_EQ(state[16 + i], 0x0400) << i; // right from above
    }
    // The parameters are saved behind the volumes.
    EXPECT_EQ(std::vector<int16_t>(state.begin() + 32, state.end()),
              (std::vector<int16_t>{0x6000, 1, 0x2000, 0x0400, 0, int16_t(0xC000), 0x7FFF, 0}));

    // A continuing call keeps them there, whatever the state area holds now.
    AudioTask later{ram};
    // This is not an INIT mix, so the SET_VOLUME here must not move the lanes or change the saved
    // parameters.
    later.add(command(AUDIO_CMD_SET_VOLUME, AUDIO_FLAG_LEFT, 0x7FFF, 0x30000));
    add_mix(later, rising, 0, 64);
    ASSERT_EQ(later.run(), AUDIO_EXIT_FINISHED);
    const auto again = read_samples(ram, state_physical, 40);
    for (unsigned i = 0; i < 8; i++) {
        EXPECT_EQ(again[i], 0x6000) << i;
        EXPECT_EQ(again[16 + i], 0x0400) << i;
    }
    EXPECT_EQ(std::vector<int16_t>(again.begin() + 32, again.end()),
              std::vector<int16_t>(state.begin() + 32, state.end()));
}

TEST_F(AspEnvelopeMix, RisingRampReplacesANegativeVolumeAtOnce) {
    // Unsigned comparison: -0x1000 is above 0x2000.
    const Ramp r{-0x1000, 0, 0x2000, 0x10000, 0, 0x10000, 0x7FFF, 0};
    AudioTask task{ram};
    add_mix(task, r, AUDIO_FLAG_INIT, 16);
    ASSERT_EQ(task.run(), AUDIO_EXIT_FINISHED);
    // Count 16 with INIT runs two blocks, and by then the left lanes already hold the target.
    EXPECT_EQ(read_samples(ram, state_physical, 8), std::vector<int16_t>(8, 0x2000));
}

TEST_F(AspEnvelopeMix, WithoutAuxTheWetResultsGoNowhere) {
    const Ramp r{0x4000, 0x4000, 0x4000, 0x10000, 0x4000, 0x10000, 0x7FFF, 0x7FFF};
    AudioTask task{ram};
    task.preset_samples(AUDIO_BUFFER_BASE + input_buffer, std::vector<int16_t>(64, 1000));
    task.preset_samples(AUDIO_BUFFER_BASE + bus_buffers[2], std::vector<int16_t>(64, 7));
    add_mix(task, r, AUDIO_FLAG_INIT, 0);
    ASSERT_EQ(task.run(), AUDIO_EXIT_FINISHED);
    // Count 0 with INIT mixes two blocks.
    const auto dry = dmem_bus(0, 24);
    EXPECT_EQ(std::vector<int16_t>(dry.begin(), dry.begin() + 16), std::vector<int16_t>(16, 500));
    // Only two blocks of 8 samples were mixed into the dry bus, so sample 16 stays at its cleared
    // value.
    EXPECT_EQ(dry[16], 0);
    EXPECT_EQ(dmem_bus(2, 64), std::vector<int16_t>(64, 7));
    // Both channels of both blocks land on the same 16 bytes.
    int16_t discarded = 0;
    for (int k = 0; k < 4; k++) {
        // Four mixes of 1000 at gain 0x4000, one per channel in each of the two blocks, take the
        // value 0 → 500 → 1000 → 1500 → 2000.
        discarded = mixed(discarded, 1000, scaled_gain(0x4000, 0x7FFF));
    }
    EXPECT_EQ(read_dmem_samples(0xFE0, 8), std::vector<int16_t>(8, discarded));
    // The command-list address at 0xFF0 is intact, so the discarded writes did not go past 0xFEF.
    EXPECT_EQ(dmem_u32(0xFF0), audio_list_physical);
}

} // namespace
} // namespace morvex::test
