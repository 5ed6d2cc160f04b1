// Buffer, state and mix commands.

#include <gtest/gtest.h>

#include <algorithm>

#include "morvex_test/asp_fixture.h"
#include "rsp/aspMain.h"
#include "rsp/vector.h"

namespace morvex::test {
namespace {

class AspStateCommands : public ::testing::Test {
protected:
    // Clearing DMEM before each test lets every expectation of zero below mean that the command
    // under test never wrote there.
    void SetUp() override { clear_dmem(); }
    Rdram ram;
    AudioTask task{ram};
};

// SET_BUFFER offsets are relative to this base; the test at 578 shows an offset of 0x10 landing at
// DMEM 0x5D0.
constexpr uint32_t buffers = AUDIO_BUFFER_BASE;

// Samples start, start + step, and so on, narrowed to int16_t. For example, ramp(20, 100, 7) gives
// 100, 107, ..., 233.
std::vector<int16_t> ramp(size_t count, int start, int step) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; i++) {
        samples[i] = static_cast<int16_t>(start + step * static_cast<int>(i));
    }
    return samples;
}

// Each case names the halfword that must take w0's low half. Flag 0x08 wins over 0x04 and 0x02, so
// 0x0E and 0x0C land at 0x37C like 0x08 alone.
TEST_F(AspStateCommands, SetVolumeFlagsChooseTheField) {
    struct Case {
        uint8_t flags;
        std::vector<uint32_t> changed; // halfword addresses that hold the value
    };
    // clang-format off
    const Case cases[] = {
        {0x06, {0x366}},
        {0x04, {0x368}},
        {0x02, {0x370}},
        {0x00, {0x376}},
        {0x08, {0x37C}},
        {0x0E, {0x37C}},
        {0x0C, {0x37C}},
    };
    // clang-format on
    for (const auto& c : cases) {
        clear_dmem();
        AudioTask t{ram};
        t.add(command(AUDIO_CMD_SET_VOLUME, c.flags, 0x1234, 0xAABBCCDD));
        ASSERT_EQ(t.run(), AUDIO_EXIT_FINISHED);
        // Every halfword from 0x366 to 0x37E is checked, so a write outside the expected fields
        // fails as surely as a missing one.
        for (uint32_t a = 0x366; a < 0x380; a += 2) {
            uint16_t expected = 0;
            if (std::find(c.changed.begin(), c.changed.end(), a) != c.changed.end()) {
                expected = 0x1234;
            }
            // The branches list where w1 is also stored: with 0x08 only its low half goes to
            // 0x37E; with 0x02 alone all of w1 goes to 0x372; with no flags all of w1 goes to
            // 0x378.
            if ((c.flags & 0x08) && a == 0x37E) {
                expected = 0xCCDD; // wet gain from w1's low half
            } else if (!(c.flags & 0x0C) && (c.flags & 0x02) && a == 0x372) {
                expected = 0xAABB; // left rate, unaligned word
            } else if (!(c.flags & 0x0C) && (c.flags & 0x02) && a == 0x374) {
                expected = 0xCCDD;
            } else if (c.flags == 0 && a == 0x378) {
                expected = 0xAABB;
            } else if (c.flags == 0 && a == 0x37A) {
                expected = 0xCCDD;
            }
            EXPECT_EQ(dmem_u16(a), expected) << "flags " << int(c.flags) << " at " << std::hex << a;
        }
    }
}

TEST_F(AspStateCommands, SetBufferSetLoopAndSetSegmentShareTheStateArea) {
    // The AUX buffer count 0xFA50 is offset like an address: 0xFA50 + 0x5C0 = 0x10010, kept to 16
    // bits as 0x0010 at 0x36E.
    task.add(command(AUDIO_CMD_SET_BUFFER, 0, 0x0010, 0x0020, 0x0030))
        .add(command(AUDIO_CMD_SET_BUFFER, AUDIO_FLAG_AUX, 0x0040, 0x0050, 0xFA50))
        .add(command(AUDIO_CMD_SET_SEGMENT, 0, 0, (5u << 24) | 0x123456))
        .add(command(AUDIO_CMD_SET_VOLUME, AUDIO_FLAG_LEFT, 0x7777, 0x88889999))
        .add(command(AUDIO_CMD_SET_LOOP, 0, 0, (5u << 24) | 0x10));
    ASSERT_EQ(task.run(), AUDIO_EXIT_FINISHED);
    EXPECT_EQ(dmem_u16(0x360), 0x5D0);
    EXPECT_EQ(dmem_u16(0x362), 0x5E0);
    EXPECT_EQ(dmem_u16(0x364), 0x0030); // a count takes no offset
    EXPECT_EQ(dmem_u16(0x36A), 0x600);
    EXPECT_EQ(dmem_u16(0x36C), 0x610);
    EXPECT_EQ(dmem_u16(0x36E), 0x0010); // kept to 16 bits
    EXPECT_EQ(dmem_u32(0x334), 0x00123456u);
    // The loop address overwrites the left target and the rate's top half.
    EXPECT_EQ(dmem_u32(0x370), 0x00123466u);
    EXPECT_EQ(dmem_u16(0x374), 0x9999);
}

TEST_F(AspStateCommands, LoadSaveAndLoadBookMoveExactCounts) {
    const auto samples = ramp(20, 100, 7);
    write_samples(ram, audio_work_physical, samples);
    const uint32_t out = audio_work_physical + 0x1000;
    write_samples(ram, out, std::vector<int16_t>(24, -1));
    // 38 bytes is 19 samples, so the SAVE leaves the 20th output sample at its preset -1.
    task.add(command(AUDIO_CMD_SET_BUFFER, 0, 0x100, 0x100, 38))
        .add(command(AUDIO_CMD_LOAD, 0, 0, audio_work_physical))
        .add(command(AUDIO_CMD_SAVE, 0, 0, out))
        .add(command(AUDIO_CMD_LOAD_BOOK, 0, 6, audio_work_physical + 8))
        .add(command(AUDIO_CMD_SET_BUFFER, 0, 0x300, 0x300, 0))
        .add(command(AUDIO_CMD_LOAD, 0, 0, audio_work_physical))
        .add(command(AUDIO_CMD_SAVE, 0, 0, out + 0x100))
        .add(command(AUDIO_CMD_LOAD_BOOK, 0, 0, audio_work_physical + 0x20));
    write_samples(ram, out + 0x100, std::vector<int16_t>(4, 0x1111));
    ASSERT_EQ(task.run(), AUDIO_EXIT_FINISHED);
    auto saved = read_samples(ram, out, 24);
    EXPECT_EQ(std::vector<int16_t>(saved.begin(), saved.begin() + 19),
              std::vector<int16_t>(samples.begin(), samples.begin() + 19));
    EXPECT_EQ(saved[19], -1); // 38 bytes, not a sample more
    EXPECT_EQ(read_dmem_samples(0x4C0, 4), (std::vector<int16_t>{samples[4], samples[5], samples[6], 0}));
    EXPECT_EQ(read_dmem_samples(buffers + 0x300, 2), (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(read_samples(ram, out + 0x100, 4), std::vector<int16_t>(4, 0x1111));
}

TEST_F(AspStateCommands, ClearAndMoveWorkIn16ByteSteps) {
    struct Case {
        uint16_t count;
        size_t touched; // bytes
    };
    // Counts round up to whole 16-byte steps, so 0 touches 0 bytes, 1 and 16 touch 16, and 17
    // touches 32.
    for (const Case c : {Case{0, 0}, Case{1, 16}, Case{16, 16}, Case{17, 32}}) {
        clear_dmem();
        AudioTask t{ram};
        t.preset_samples(buffers + 0x100, std::vector<int16_t>(32, 0x5555));
        t.preset_samples(buffers + 0x200, std::vector<int16_t>(32, 0x3333));
        t.add(command(AUDIO_CMD_CLEAR, 0, 0x101, c.count));
        // The move runs after the clear, reading from 0x100 one byte below the cleared range and
        // writing to 0x201.
        t.add(command(AUDIO_CMD_DMEM_MOVE, 0, 0x100, 0x201, c.count));
        ASSERT_EQ(t.run(), AUDIO_EXIT_FINISHED);
        for (size_t i = 0; i < 64; i++) {
            const bool cleared = i >= 1 && i < 1 + c.touched;
            EXPECT_EQ(dmem_u8(buffers + 0x100 + i), cleared ? 0 : 0x55) << c.count << " byte " << i;
            const bool moved = i >= 1 && i < 1 + c.touched;
            // Destination byte i takes source byte i - 1. Byte 1 therefore gets the uncleared 0x55
            // at source offset 0, and the rest of the touched bytes get the cleared zeros.
            const uint8_t source_byte = i == 1 ? 0x55 : (i < 1 + c.touched ? 0x00 : 0x55);
            EXPECT_EQ(dmem_u8(buffers + 0x200 + i), moved ? source_byte : 0x33) << c.count << " byte " << i;
        }
    }
}

TEST_F(AspStateCommands, OverlappingMoveReadsEachStepBeforeWritingIt) {
    std::vector<int16_t> source(16);
    for (int i = 0; i < 16; i++) {
        source[i] = static_cast<int16_t>(i + 1);
    }
    task.preset_samples(buffers, source);
    // A 32-byte move from 0 to 8 takes two 16-byte steps. Step 1 copies samples 1 to 8 to bytes 8
    // to 23. Step 2 then reads samples 5 to 8 from those just-written bytes, followed by samples
    // 13 to 16.
    task.add(command(AUDIO_CMD_DMEM_MOVE, 0, 0, 8, 32));
    ASSERT_EQ(task.run(), AUDIO_EXIT_FINISHED);
    // Step 2 reads bytes 16-31, of which 16-23 step 1 has just written.
    EXPECT_EQ(read_dmem_samples(buffers, 20),
              (std::vector<int16_t>{1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8, 13, 14, 15, 16}));
}

TEST_F(AspStateCommands, InterleaveWritesWholeGroupsOfEightPairs) {
    for (uint16_t count : {uint16_t{2}, uint16_t{16}, uint16_t{18}}) {
        clear_dmem();
        AudioTask t{ram};
        t.preset_samples(buffers + 0x100, ramp(16, 1, 1));
        t.preset_samples(buffers + 0x200, ramp(16, -1, -1));
        t.preset_samples(buffers + 0x300, std::vector<int16_t>(40, 99));
        // The output buffer is set to the odd address 0x301, so each pair is checked at a byte
        // address that is not halfword-aligned.
        t.add(command(AUDIO_CMD_SET_BUFFER, 0, 0, 0x301, count));
        t.add(command(AUDIO_CMD_INTERLEAVE, 0, 0, 0x100, 0x200));
        ASSERT_EQ(t.run(), AUDIO_EXIT_FINISHED);
        // Each started 16 bytes of count yields a group of eight left/right pairs: counts 2 and 16
        // give 8 pairs, and 18 gives 16.
        const size_t pairs = count <= 16 ? 8 : 16;
        for (size_t i = 0; i < pairs; i++) {
            EXPECT_EQ(static_cast<int16_t>(dmem_u16(buffers + 0x301 + 4 * i)), static_cast<int16_t>(i + 1));
            EXPECT_EQ(static_cast<int16_t>(dmem_u16(buffers + 0x303 + 4 * i)), -static_cast<int16_t>(i + 1));
        }
        EXPECT_EQ(dmem_u8(buffers + 0x301 + 4 * pairs), 99) << count; // low byte of the preset 99
    }
}

TEST_F(AspStateCommands, MixRoundsOnceOverBothProducts) {
    struct Case {
        int16_t out;
        int16_t in;
        int16_t gain;
    };
    // Each case fills both buffers with one value, so every output sample must equal the same
    // expected value.
    const Case cases[] = {
        {1000, 1000, 0x7FFF},     {-1000, 3, 0x7FFF},      {32767, 32767, 0x7FFF},
        {-32768, -32768, 0x7FFF}, {12345, -20000, 0x5A82}, {-7, 9, static_cast<int16_t>(0xDA83)},
        {1, 1, 0x4000},           {0, -32768, -32768},
    };
    std::vector<int16_t> outs;
    std::vector<int16_t> ins;
    for (const auto& c : cases) {
        outs.push_back(c.out);
        ins.push_back(c.in);
    }
    for (size_t k = 0; k < std::size(cases); k++) {
        AudioTask t{ram};
        clear_dmem();
        t.preset_samples(buffers, std::vector<int16_t>(16, cases[k].out));
        t.preset_samples(buffers + 0x40, std::vector<int16_t>(16, cases[k].in));
        t.add(command(AUDIO_CMD_SET_BUFFER, 0, 0, 0, 1));
        t.add(command(AUDIO_CMD_MIX, 0, static_cast<uint16_t>(cases[k].gain), 0x40, 0));
        ASSERT_EQ(t.run(), AUDIO_EXIT_FINISHED);
        // Both products share one rounding constant before the shift. For out 1, in 1 and gain
        // 0x4000: 65534 + 32768 + 32768 = 131070, and 131070 >> 16 = 1. Rounding each product on
        // its own would give 1 + 1 = 2.
        const int64_t acc = 2 * int64_t{cases[k].out} * 0x7FFF + 0x8000 + 2 * int64_t{cases[k].in} * cases[k].gain;
        // Saturation matters for the last case: 2 * 32768 * 32768 + 0x8000 shifted by 16 is 32768,
        // which becomes 32767.
        const int16_t expected = RSP::sat16(acc >> 16);
        // A count of 1 still mixes 16 samples, the 17th is left alone.
        EXPECT_EQ(read_dmem_samples(buffers, 17), [&] {
            std::vector<int16_t> v(16, expected);
            v.push_back(0);
            return v;
        }()) << k;
    }
}

TEST_F(AspStateCommands, CountZeroDoesNothing) {
    task.preset_samples(buffers, ramp(16, 5, 5));
    write_samples(ram, audio_work_physical, std::vector<int16_t>(16, 77));
    // Zero is not rounded up to a group here, unlike count 1 for MIX or 2 for INTERLEAVE. MIX,
    // INTERLEAVE, SAVE, LOAD and CLEAR all leave DMEM and RDRAM untouched.
    task.add(command(AUDIO_CMD_SET_BUFFER, 0, 0, 0x100, 0))
        .add(command(AUDIO_CMD_MIX, 0, 0x7FFF, 0, 0x100))
        .add(command(AUDIO_CMD_INTERLEAVE, 0, 0, 0, 0))
        .add(command(AUDIO_CMD_SAVE, 0, 0, audio_work_physical))
        .add(command(AUDIO_CMD_LOAD, 0, 0, audio_work_physical))
        .add(command(AUDIO_CMD_CLEAR, 0, 0, 0));
    ASSERT_EQ(task.run(), AUDIO_EXIT_FINISHED);
    EXPECT_EQ(read_dmem_samples(buffers, 16), ramp(16, 5, 5));
    // Buffer 0x100 stays zero, which shows that neither the MIX output nor the LOAD wrote to it.
    EXPECT_EQ(read_dmem_samples(buffers + 0x100, 16), std::vector<int16_t>(16, 0));
    EXPECT_EQ(read_samples(ram, audio_work_physical, 16), std::vector<int16_t>(16, 77));
}

} // namespace
} // namespace morvex::test
