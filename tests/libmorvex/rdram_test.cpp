/*
 * Checks the Rdram test helper and the MIPS oracle. A stored word reads back byte by byte and
 * halfword by halfword in big-endian order, writes outside committed space crash, and a C program
 * cross-compiled for O32 runs and reports its output and exit status.
 */
#include <gtest/gtest.h>

#include "morvex_test/guest_memory.h"
#include "morvex_test/mips_oracle.h"

namespace morvex::test {
namespace {

TEST(Rdram, BytesAndHalfwordsFollowTheBigEndianWordMapping) {
    Rdram rdram;
    rdram.set_u32(0x80000000u, 0x11223344u);
    EXPECT_EQ(rdram.u8(0x80000000u), 0x11);
    EXPECT_EQ(rdram.u8(0x80000001u), 0x22);
    EXPECT_EQ(rdram.u8(0x80000003u), 0x44);
    EXPECT_EQ(rdram.u16(0x80000000u), 0x1122);
    EXPECT_EQ(rdram.u16(0x80000002u), 0x3344);
    rdram.set_u64(0x80000008u, 0x0102030405060708ull);
    EXPECT_EQ(rdram.u32(0x80000008u), 0x01020304u);
    EXPECT_EQ(rdram.u32(0x8000000Cu), 0x05060708u);
}

TEST(Rdram, UncommittedSpaceFaults) {
    Rdram rdram;
    // The empty pattern accepts any death message.
    EXPECT_DEATH(rdram.set_u32(0xA0000000u, 1), "");
}

TEST(MipsOracle, RunsACrossCompiledProgram) {
    std::string failure;
    auto run = run_mips_program(R"(
#include "prelude.h"
long long divide(long long a, long long b) { return a / b; }
int test_main(void) {
    volatile long long x = -10, y = 3;
    put_hex64((unsigned long long)divide(x, y));
    return 7;
})",
                                MipsAbi::O32, &failure);
    ASSERT_TRUE(run.has_value()) << failure;
    // -10 / 3 truncates toward zero to -3, printed as 64-bit two's complement. 7 is test_main's
    // return value.
    EXPECT_EQ(run->output, "FFFFFFFFFFFFFFFD");
    EXPECT_EQ(run->exit_status, 7);
}

} // namespace
} // namespace morvex::test
