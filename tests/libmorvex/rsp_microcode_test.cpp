/*
 * Checks the RSP lookup tables against fixed values and an ordering rule, then checks run_task. A
 * callback picks a microcode by task type, and a recording microcode keeps its ucode argument and
 * a copy of DMEM taken while it runs. The fixture fills DMEM with 0xCC and gives every RDRAM word
 * a distinct pattern. That way the test can tell which DMEM bytes came from the task data, which
 * from the task record, and which were left alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "morvex/rsp_microcode.h"
#include "morvex_test/guest_memory.h"

namespace morvex::rsp {
namespace {

TEST(RspTables, MatchTheConsoleRomValues) {
    // The tables are read only after this call has run.
    constants_init();
    const std::pair<int, uint16_t> reciprocals[] = {{0, 0xFFFF}, {1, 0xFF00},   {2, 0xFE01},   {3, 0xFD04},
                                                    {4, 0xFC07}, {509, 0x00C0}, {510, 0x0080}, {511, 0x0040}};
    for (const auto& [index, value] : reciprocals) {
        EXPECT_EQ(rspReciprocals[index], value) << index;
    }
    const std::pair<int, uint16_t> inverse_roots[] = {{0, 0x6A09}, {1, 0xFFFF}, {2, 0x6955}};
    for (const auto& [index, value] : inverse_roots) {
        EXPECT_EQ(rspInverseSquareRoots[index], value) << index;
    }
    // Both tables fall as the index grows within each parity.
    for (int i = 2; i < 512; i++) {
        EXPECT_LT(rspReciprocals[i], rspReciprocals[i - 1]) << i;
        // The square-root table is compared two entries back, for example 0x6955 at index 2
        // against 0x6A09 at index 0, because index 1 holds 0xFFFF.
        EXPECT_LT(rspInverseSquareRoots[i], rspInverseSquareRoots[i - 2]) << i;
    }
}

// A stand-in microcode that remembers what it was given and found in DMEM.
uint32_t exit_reason = 1;
uint32_t seen_ucode = 0;
uint8_t seen_dmem[0x1000];
uint32_t fake_microcode(uint8_t*, uint32_t ucode) {
    seen_ucode = ucode;
    // The copy is taken here because the test inspects DMEM only after run_task returns, and the
    // copy shows what the microcode saw.
    std::memcpy(seen_dmem, dmem, sizeof(dmem));
    return exit_reason;
}
// Only type 2 gets a microcode; any other type yields nullptr, which run_task must report.
microcode_t* provide(const OSTask* task) { return task->type == 2 ? fake_microcode : nullptr; }

class RspTask : public testing::Test {
protected:
    void SetUp() override {
        set_callbacks({.get_rsp_microcode = provide});
        exit_reason = 1;
        // 0xCC marks every byte that run_task did not write.
        std::memset(dmem, 0xCC, sizeof(dmem));
        for (uint32_t offset = 0; offset < 0x1000; offset += 4) {
            rdram.set_u32(0x80123450u + offset, 0xD0000000u + offset);
        }
        for (uint32_t offset = 0; offset < 64; offset += 4) {
            rdram.set_u32(task_address + offset, 0x7A000000u + offset);
        }
        // Type 2 makes provide hand back fake_microcode.
        rdram.set_u32(task_address, 2);
        rdram.set_u32(task_address + 0x10, 0x80200000u); // ucode
        rdram.set_u32(task_address + 0x18, 0x80123457u); // ucode_data, read from physical 0x123450
    }
    void TearDown() override { set_callbacks({}); }
    const OSTask* task() { return reinterpret_cast<const OSTask*>(rdram.host(task_address)); }

    static constexpr uint32_t task_address = 0x80010000u;
    morvex::test::Rdram rdram;
};

TEST_F(RspTask, LoadsDataAndTaskIntoDmemAndNothingElse) {
    EXPECT_TRUE(run_task(rdram.base(), task()));
    EXPECT_EQ(seen_ucode, 0x80200000u);
    // DMEM 0 to 0xF7F comes from the data, 0xF80 to 0xFBF keeps its fill, and the last 64 bytes
    // hold the task record.
    EXPECT_EQ(std::memcmp(seen_dmem, rdram.host(0x80123450u), 0xF80), 0);
    for (uint32_t i = 0xF80; i < 0xFC0; i++) {
        EXPECT_EQ(seen_dmem[i], 0xCC) << std::hex << i;
    }
    EXPECT_EQ(std::memcmp(seen_dmem + 0xFC0, rdram.host(task_address), 64), 0);
    // Byte order: DMEM byte 0 is the data's first big-endian byte.
    EXPECT_EQ(seen_dmem[0 ^ 3], 0xD0);
}

TEST_F(RspTask, AMissingOrFailingMicrocodeIsReported) {
    rdram.set_u32(task_address, 7);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(run_task(rdram.base(), task()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No registered RSP ucode for 7 (returned `nullptr`)\n");
    // DMEM still holds its fill, so nothing was loaded when no microcode was found.
    EXPECT_EQ(dmem[0], 0xCC);

    rdram.set_u32(task_address, 2);
    exit_reason = 3;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(run_task(rdram.base(), task()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "RSP ucode 2 exited unexpectedly. exit_reason: 3\n");
}

} // namespace
} // namespace morvex::rsp
