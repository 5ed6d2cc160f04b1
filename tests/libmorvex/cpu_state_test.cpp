/*
 * Checks runtime helpers called from translated code: break and switch-error traps that print a
 * line and end the process, the COP0 Status write that only lets the FR bit change and repoints
 * the odd float register, the COP1 control write that sets the host rounding mode from the RM
 * bits, and the memory size reported to the game.
 */
#include <gtest/gtest.h>

#include <cfenv>

#include "morvex/cpu_state.h"
#include "morvex/memory_size.h"
#include "morvex/traps.h"
#include "morvex_test/game_thread_stop.h"
#include "morvex_test/guest_memory.h"

namespace morvex::test {
namespace {

// Traps end the process from the game thread that met them, while the
// runtime's other threads run and the output goes into a pipe.
#define EXPECT_TRAP(statement, line)                                                                                   \
    tessavarine::test::expect_stop_on_game_thread([&](uint8_t*, morvex_context*) { statement; }, line)

TEST(Traps, PrintTheirLineAndExitWithStatusOne) {
    EXPECT_TRAP(do_break(0x80012344u), "Encountered break at original vram 0x80012344\n");
    EXPECT_TRAP(switch_error("alResampleParam", 0x8003A1C0u, 0x80051230u),
                "Switch-case out of bounds in alResampleParam at 0x8003A1C0 for jump table at 0x80051230\n");
}

TEST(Cop0Status, FlippingFrSwitchesOddRegisterBase) {
    auto ctx = make_context();
    // 0x04000000 is the FR bit; with it set each odd float register is its own register, so f_odd
    // points at f1 rather than at the upper half of f0.
    cop0_status_write(ctx.get(), 0x04000000u);
    EXPECT_EQ(ctx->f_odd, &ctx->f1.u32l);
    EXPECT_EQ(ctx->mips3_float_mode, 1);
    EXPECT_EQ(cop0_status_read(ctx.get()), 0x04000000u);

    // Writing the value already held is always accepted.
    cop0_status_write(ctx.get(), 0x04000000u);
    EXPECT_EQ(ctx->f_odd, &ctx->f1.u32l);

    cop0_status_write(ctx.get(), 0);
    EXPECT_EQ(ctx->f_odd, &ctx->f0.u32h);
    EXPECT_EQ(ctx->mips3_float_mode, 0);
    EXPECT_EQ(cop0_status_read(ctx.get()), 0u);
}

TEST(Cop0Status, OtherChangedBitsAreFatal) {
    auto ctx = make_context();
    // The reported mask is old XOR new without the FR bit: 0 to 0x04000001 reports 0x00000001, and
    // 0x10000000 to 0x00000F00 reports 0x10000F00.
    EXPECT_TRAP(cop0_status_write(ctx.get(), 0x04000001u), "Unhandled status register bits changed: 0x00000001\n");
    ctx->status_reg = 0x10000000u;
    EXPECT_TRAP(cop0_status_write(ctx.get(), 0x00000F00u), "Unhandled status register bits changed: 0x10000F00\n");
}

TEST(Cop1ControlStatus, RoundingModeFollowsTheRmBits) {
    struct Row {
        uint32_t rm;
        int host_mode;
    };
    // RM values 0 to 3 select round to nearest, toward zero, upward and downward.
    const Row rows[] = {{0, FE_TONEAREST}, {1, FE_TOWARDZERO}, {2, FE_UPWARD}, {3, FE_DOWNWARD}};
    for (const Row& row : rows) {
        set_cop1_cs(0x01000000u | row.rm); // bits above RM do not matter
        EXPECT_EQ(std::fegetround(), row.host_mode) << row.rm;
        EXPECT_EQ(get_cop1_cs(), row.rm);
    }
    set_cop1_cs(3);
    // volatile keeps the division at run time under the mode just set, rather than folded at
    // compile time.
    volatile float third = 1.0f;
    third = third / 3.0f;
    set_cop1_cs(2);
    volatile float third_up = 1.0f;
    third_up = third_up / 3.0f;
    // Restores round to nearest for the tests that follow.
    set_cop1_cs(0);
    EXPECT_LT(third, third_up);
}

TEST(MemorySize, GameIsToldEightMegabytes) {
    auto ctx = make_context();
    osGetMemSize_morvex(nullptr, ctx.get());
    EXPECT_EQ(ctx->r2, 0x800000u);
}

} // namespace
} // namespace morvex::test
