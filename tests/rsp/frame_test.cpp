// The task frame: chunked fetch of the list, dispatch through the jump table,
// segments, DMA alignment and the report of an unhandled jump target.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "morvex_test/asp_fixture.h"
#include "rsp/aspMain.h"

namespace morvex::test {
namespace {

class AspFrame : public ::testing::Test {
protected:
    void SetUp() override { clear_dmem(); }
    Rdram ram;
    AudioTask task{ram};
};

audio_command set_segment(uint8_t segment, uint32_t base) {
    return command(AUDIO_CMD_SET_SEGMENT, 0, 0, (uint32_t{segment} << 24) | (base & 0xFFFFFF));
}

TEST_F(AspFrame, EmptyListRunsNothing) {
    // Stale bytes in the command buffer that would set segment 3 if dispatched.
    put_u16(task.data, 0x380, 0x0700);
    put_u16(task.data, 0x384, 0x0300);
    put_u16(task.data, 0x386, 0x1234);
    EXPECT_EQ(task.run(), AUDIO_EXIT_FINISHED);
    EXPECT_EQ(dmem_u32(0x320 + 12), 0u);
    EXPECT_EQ(dmem_u16(0x380), 0x0700); // the buffer was not refetched either
}

TEST_F(AspFrame, ListsLongerThanAChunkAreFetchedInPieces) {
    // 41 commands: 40 fill the first chunk, the 41st comes alone.
    for (uint8_t i = 0; i < 40; i++) {
        task.add(set_segment(static_cast<uint8_t>(1 + i % 15), 0x1000u * i));
    }
    task.add(set_segment(1, 0xABCDEF));
    EXPECT_EQ(task.run(), AUDIO_EXIT_FINISHED);
    EXPECT_EQ(dmem_u32(0x324), 0xABCDEFu);
    EXPECT_EQ(dmem_u32(0x320 + 4 * 10), 0x1000u * 39);
    // The second chunk of 8 bytes sits at the start of the buffer, the rest of
    // the first chunk behind it.
    EXPECT_EQ(dmem_u32(0x384), 0x01ABCDEFu);
    EXPECT_EQ(dmem_u32(0x38C), (2u << 24) | 0x1000u);

    // Exactly 320 bytes is one chunk.
    clear_dmem();
    task.list.resize(40);
    EXPECT_EQ(task.run(), AUDIO_EXIT_FINISHED);
    EXPECT_EQ(dmem_u32(0x384), (1u << 24));
}

TEST_F(AspFrame, SegmentsResolveAndOnlySixteenExist) {
    ram.set_u64(0x80000000u + audio_work_physical + 0x10, 0x1122334455667788ull);
    // The data segment's word at 0x320 is replaced by zero at task start.
    put_u16(task.data, 0x320, 0x0040);
    task.add(set_segment(5, 0x12345678))
        .add(set_segment(20, 0x777777)) // beyond the table: ignored
        .add(set_segment(2, audio_work_physical))
        .add(command(AUDIO_CMD_SET_BUFFER, 0, 0x100, 0, 8))
        .add(command(AUDIO_CMD_LOAD, 0, 0, (2u << 24) | 0x13)) // low bits dropped: from 0x10
        .add(command(AUDIO_CMD_SET_BUFFER, 0, 0x200, 0, 8))
        .add(command(AUDIO_CMD_LOAD, 0, 0, audio_work_physical + 0x10)) // segment 0 is physical
        .add(command(AUDIO_CMD_SET_BUFFER, 0, 0x300, 0, 8))
        .add(command(AUDIO_CMD_LOAD, 0, 0, (17u << 24) | 0x10)); // refused
    put_u16(task.data, 0x5C0 + 0x300, 0x5A5A);
    EXPECT_EQ(task.run(), AUDIO_EXIT_FINISHED);
    EXPECT_EQ(dmem_u32(0x320 + 20), 0x00345678u);
    EXPECT_EQ(dmem_u32(0x320), 0u);
    // Segment 20 would have landed on the state area's 0x370.
    EXPECT_EQ(dmem_u32(0x370), 0u);
    EXPECT_EQ(dmem_u32(0x5C0 + 0x100), 0x11223344u);
    EXPECT_EQ(dmem_u32(0x5C0 + 0x104), 0x55667788u);
    EXPECT_EQ(dmem_u32(0x5C0 + 0x200), 0x11223344u);
    EXPECT_EQ(dmem_u16(0x5C0 + 0x300), 0x5A5A);
}

TEST_F(AspFrame, PartialLastCommandReadsOnPastTheChunk) {
    // 12 bytes: the second command's w1 is whatever follows in DMEM (0xEEEEEEEE
    // from the data segment, segment 0xEE, refused).
    task.add(set_segment(3, 0x333333)).add(command(AUDIO_CMD_SET_SEGMENT, 0, 0, 0));
    task.length_override = 12;
    put_u16(task.data, 0x38C, 0x0400);
    put_u16(task.data, 0x38E, 0x0000);
    EXPECT_EQ(task.run(), AUDIO_EXIT_FINISHED);
    EXPECT_EQ(dmem_u32(0x32C), 0x333333u);
    // The last 4 bytes of the list were fetched and dispatched.
    EXPECT_EQ(dmem_u32(0x388), 0x07000000u);
}

std::string expected_dump_pattern(const std::string& target) {
    return "Unhandled jump target " + target +
           " in microcode aspMain, coming from \\[rsp/src/aspMain\\.cpp:[0-9]+\\]\n"
           "Register dump: r0  = 00000000 r1  = ([0-9A-F]{8}) r2  = [0-9A-F]{8} r3  = [0-9A-F]{8} "
           "r4  = [0-9A-F]{8} r5  = [0-9A-F]{8} r6  = [0-9A-F]{8} r7  = [0-9A-F]{8}\n"
           "               r8  = [0-9A-F]{8} r9  = [0-9A-F]{8} r10 = [0-9A-F]{8} r11 = [0-9A-F]{8} "
           "r12 = [0-9A-F]{8} r13 = [0-9A-F]{8} r14 = [0-9A-F]{8} r15 = [0-9A-F]{8}\n"
           "               r16 = [0-9A-F]{8} r17 = [0-9A-F]{8} r18 = [0-9A-F]{8} r19 = [0-9A-F]{8} "
           "r20 = [0-9A-F]{8} r21 = [0-9A-F]{8} r22 = [0-9A-F]{8} r23 = [0-9A-F]{8}\n"
           "               r24 = ([0-9A-F]{8}) r25 = ([0-9A-F]{8}) r26 = [0-9A-F]{8} r27 = [0-9A-F]{8} "
           "r28 = [0-9A-F]{8} r29 = [0-9A-F]{8} r30 = [0-9A-F]{8} r31 = [0-9A-F]{8}\n";
}

TEST_F(AspFrame, BadJumpTargetReportsAndReturnsThree) {
    struct Case {
        uint16_t entry;
        const char* printed;
        const char* r1;
    };
    const Case cases[] = {
        {0x0123, "0x0123", "00000123"},
        {0x8ABC, "0xFFFF8ABC", "FFFF8ABC"},
    };
    for (const auto& c : cases) {
        clear_dmem();
        AudioTask bad{ram};
        put_u16(bad.data, 0x010 + 2 * 0x12, c.entry);
        bad.add(set_segment(4, 0x4444)).add(command(0x92, 0x01, 0x0203, 0xCAFEF00D)).add(set_segment(6, 0x6666));
        ::testing::internal::CaptureStdout();
        const uint32_t reason = bad.run();
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(reason, AUDIO_EXIT_UNHANDLED_JUMP);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(out, match, std::regex(expected_dump_pattern(c.printed)))) << out;
        EXPECT_EQ(match[1].str(), c.r1);
        EXPECT_EQ(match[2].str(), "92010203"); // w0
        EXPECT_EQ(match[3].str(), "CAFEF00D"); // w1
        // Commands before the bad one took effect, later ones did not.
        EXPECT_EQ(dmem_u32(0x330), 0x4444u);
        EXPECT_EQ(dmem_u32(0x338), 0u);
    }
}

TEST_F(AspFrame, JumpTableEntriesUseOnlyTwelveBitsAndBitSevenOfTheOpcodeIsIgnored) {
    put_u16(task.data, 0x010 + 2 * 7, 0xF2D0); // set segment with high bits set
    task.add(command(0x87, 0, 0, (3u << 24) | 0x3333));
    EXPECT_EQ(task.run(), AUDIO_EXIT_FINISHED);
    EXPECT_EQ(dmem_u32(0x32C), 0x3333u);
}

TEST_F(AspFrame, ContinuationPointsInTheJumpTable) {
    // 0x240 (behind the load's DMA) ends the command at once.
    put_u16(task.data, 0x010 + 2 * 0x10, 0x240);
    // 0x130 moves the cursor back to the chunk start without refilling it:
    // the first command runs again and the rest of the chunk is lost.
    put_u16(task.data, 0x010 + 2 * 0x11, 0x130);
    task.add(command(AUDIO_CMD_SET_VOLUME, AUDIO_FLAG_VOLUME | AUDIO_FLAG_LEFT, 0x0100, 0))
        .add(command(0x10, 0, 0, 0))
        .add(command(AUDIO_CMD_SET_VOLUME, AUDIO_FLAG_AUX, 0x0001, 0x0002))
        .add(command(0x11, 0, 0, 0))
        .add(command(AUDIO_CMD_SET_VOLUME, AUDIO_FLAG_VOLUME, 0x0200, 0));
    EXPECT_EQ(task.run(), AUDIO_EXIT_FINISHED);
    EXPECT_EQ(dmem_u16(0x366), 0x0100);
    EXPECT_EQ(dmem_u16(0x37C), 0x0001);
    EXPECT_EQ(dmem_u16(0x368), 0x0000); // the fifth command never ran

    // 0x178 continues where the last DMA would have: after the chunk fetch
    // that is the task start, which clears segment 0 and rewinds.
    clear_dmem();
    AudioTask resume{ram};
    put_u16(resume.data, 0x010 + 2 * 0x12, 0x178);
    resume.add(set_segment(1, 0x111)).add(set_segment(0, 0x100)).add(command(0x12, 0, 0, 0)).add(set_segment(0, 0x200));
    EXPECT_EQ(resume.run(), AUDIO_EXIT_FINISHED);
    EXPECT_EQ(dmem_u32(0x320), 0u);     // cleared again
    EXPECT_EQ(dmem_u32(0x324), 0x111u); // the rerun first command; the last never ran
}

} // namespace
} // namespace morvex::test
