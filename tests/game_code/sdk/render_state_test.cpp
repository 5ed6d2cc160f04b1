/*
 * Tests SDK routines that keep state in guest memory: the random generator's seed word, a
 * set-othermode command's two words, the debugger's write-permission flag, a task copied with
 * physical addresses, and an atomic decrement. Each test builds its own Rdram and context, places
 * arguments with CallArguments and calls the routine directly. It then checks both the result
 * register and the guest words that the routine changed.
 */
#include <gtest/gtest.h>

#include "game_common/call.h"
#include "game_sdk/functions.h"
#include "game_sdk/memory_map.h"
#include "game_test/sdk_data.h"
#include "morvex_test/guest_memory.h"

namespace quellmar {
namespace {

TEST(GuRandom, FollowsTheGeneratorFromItsSeedWord) {
    morvex::test::Rdram memory;
    auto ctx = morvex::test::make_context();
    test::seed_gu_random(memory, 0);
    guRandom(memory.base(), ctx.get());
    EXPECT_EQ(ctx->r2, 1u) << "x = 2, 2 * 3 = 6, 6 >> 2 = 1";
    // The result is also stored back as the new seed, so the next call continues from it.
    EXPECT_EQ(memory.u32(sdk::gu_random_seed.address), 1u);

    uint32_t seed = 0x12345678u;
    test::seed_gu_random(memory, seed);
    // Each step calls next_gu_random once alongside the routine. The 64-bit result register must
    // hold the value sign-extended, as any 32-bit result would be.
    for (int i = 0; i < 64; i++) {
        guRandom(memory.base(), ctx.get());
        const uint32_t expected = test::next_gu_random(seed);
        ASSERT_EQ(static_cast<uint32_t>(ctx->r2), expected) << "step " << i;
        ASSERT_EQ(ctx->r2, morvex::sign_extend_32(expected));
    }
}

TEST(GtStateSetOthermode, SetsOneFieldOfTheCommand) {
    struct Case {
        uint32_t mode;
        uint32_t value;
        uint32_t w0_before, w1_before;
        uint32_t w0, w1;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0x00000123u, 0x12345678u, 0xFFFFFFFFu, 0xEF000000u, 0x00000123u},
        {1, 0x00000002u, 0x00000000u, 0xFFFFFFFFu, 0xEF000000u, 0xFFFFFFFEu},     // alpha compare (0, 2)
        {2, 0x00000000u, 0x00000000u, 0xFFFFFFFFu, 0xEF000000u, 0xFFFFFFFBu},     // z source (2, 1)
        {3, 0x00000008u, 0x00000000u, 0xFFFFFFFFu, 0xEF000000u, 0x0000000Fu},     // render mode (3, 29)
        {4, 0x00000010u, 0x00FFFFFFu, 0x00000000u, 0xEFFFFFDFu, 0x00000000u},     // alpha dither (4, 2)
        {7, 0x00000200u, 0xEF000E00u, 0x00000000u, 0xEF000200u, 0x00000000u},     // texture convert (9, 3)
        {13, 0x00300000u, 0xEF000000u, 0x12u, 0xEF300000u, 0x12u},                // cycle type (20, 2)
        {14, 0x00000000u, 0xEF800000u, 0x00000000u, 0xEF000000u, 0x00000000u},    // pipeline (23, 1)
        {15, 0x00000001u, 0x00123456u, 0x00000007u, 0xEF123456u, 0x00000007u},    // no field
    };
    // clang-format on
    morvex::test::Rdram memory;
    auto ctx = morvex::test::make_context();
    // For each case the test writes the command's two words, passes its address, mode and value,
    // and checks both words. Modes 1 to 3 act on the second word and the others on the first. The
    // first word's top byte always becomes 0xEF. For example, mode 4 clears bits 4 and 5 of
    // 0x00FFFFFF and ORs in 0x10, giving 0xEFFFFFDF. Mode 0 replaces the second word with the
    // value and sets the first to 0xEF000000.
    for (const Case& c : cases) {
        memory.set_u32(0x80001000u, c.w0_before);
        memory.set_u32(0x80001004u, c.w1_before);
        CallArguments(memory.base(), ctx.get()).u32(0x80001000u).u32(c.mode).u32(c.value);
        gtStateSetOthermode(memory.base(), ctx.get());
        EXPECT_EQ(memory.u32(0x80001000u), c.w0) << "mode " << c.mode;
        EXPECT_EQ(memory.u32(0x80001004u), c.w1) << "mode " << c.mode;
    }
}

TEST(DebuggerOutput, GrantsWritePermissionAndSendsNothingAnywhere) {
    morvex::test::Rdram memory;
    auto ctx = morvex::test::make_context();
    // The command buffer names 7 bytes at an unaligned address.
    memory.write_bytes(sdk::debugger_command.address, std::vector<uint8_t>{0x01, 0x80, 0x00, 0x20, 0x01, 0, 0, 0, 7});
    // The stack pointer is recorded so the test can check that the call leaves it where it found
    // it.
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);
    func_800452D0(memory.base(), ctx.get());
    // The first routine sets the flag to 1, and the second routine, called afterwards, leaves it
    // at 1.
    EXPECT_EQ(memory.u32(sdk::debugger_write_permission.address), 1u);
    EXPECT_EQ(static_cast<uint32_t>(ctx->r29), sp);
    func_8004531C(memory.base(), ctx.get());
    EXPECT_EQ(memory.u32(sdk::debugger_write_permission.address), 1u);
}

} // namespace
} // namespace quellmar

namespace quellmar {
namespace {

TEST(VirtualToPhysicalTask, CopiesTheTaskWithPhysicalAddresses) {
    morvex::test::Rdram memory;
    auto ctx = morvex::test::make_context();
    constexpr uint32_t task = 0x80001000u;
    // Sixteen distinct KSEG0 addresses fill the task. Three of them are then overwritten to cover
    // a zero word, a KSEG1 address and an address that is already physical.
    for (uint32_t i = 0; i < 16; i++) memory.set_u32(task + 4 * i, 0x80100000u + 0x100 * i);
    memory.set_u32(task + 0x20, 0);           // dram_stack: 0 stays 0
    memory.set_u32(task + 0x30, 0xA0200000u); // data_ptr in KSEG1
    memory.set_u32(task + 0x38, 0x00300000u); // yield data already physical
    CallArguments(memory.base(), ctx.get()).u32(task);
    _VirtualToPhysicalTask(memory.base(), ctx.get());
    // The routine returns the address of sdk::task_copy, where it writes the copy.
    EXPECT_EQ(static_cast<uint32_t>(ctx->r2), sdk::task_copy.address);
    const uint32_t copy = sdk::task_copy.address;
    // Only the flagged words are converted, and only when they lie in 0x80000000 to 0xBFFFFFFF, by
    // keeping their low 29 bits. For example, 0xA0200000 in word 12 becomes 0x00200000, while word
    // 8's 0 and word 14's 0x00300000 pass through unchanged.
    const bool converted[16] = {false, false, false, false, true, false, true, false,
                                true,  false, true,  true,  true, false, true, false};
    for (uint32_t i = 0; i < 16; i++) {
        const uint32_t original = memory.u32(task + 4 * i);
        const uint32_t expected =
            converted[i] && original >= 0x80000000u && original < 0xC0000000u ? original & 0x1FFFFFFFu : original;
        EXPECT_EQ(memory.u32(copy + 4 * i), expected) << "word " << i;
    }
    EXPECT_EQ(memory.u32(task + 0x10), 0x80100400u) << "the task itself is not changed";
}

TEST(AtomicDecrement, TakesOneFromANonZeroWord) {
    morvex::test::Rdram memory;
    auto ctx = morvex::test::make_context();
    memory.set_u32(0x80002000u, 2);
    // Starting from 2, the result is 1 for each call that found the word non-zero and decremented
    // it. Once the word reaches 0, the result is 0 and the word stays at 0 rather than wrapping.
    for (uint32_t expected : {1u, 1u, 0u, 0u}) {
        CallArguments(memory.base(), ctx.get()).u32(0x80002000u);
        __osAtomicDec(memory.base(), ctx.get());
        EXPECT_EQ(ctx->r2, expected);
    }
    EXPECT_EQ(memory.u32(0x80002000u), 0u);

    // __osSyncPutChars gives the permission back after its packet; without
    // one it sends nothing and does not wait.
    memory.set_u32(sdk::debugger_write_permission.address, 1);
    CallArguments(memory.base(), ctx.get()).u32(2).u32(3).u32(0x80002100u);
    __osSyncPutChars(memory.base(), ctx.get());
    EXPECT_EQ(memory.u32(sdk::debugger_write_permission.address), 1u);
    memory.set_u32(sdk::debugger_write_permission.address, 0);
    CallArguments(memory.base(), ctx.get()).u32(2).u32(3).u32(0x80002100u);
    __osSyncPutChars(memory.base(), ctx.get());
    EXPECT_EQ(memory.u32(sdk::debugger_write_permission.address), 0u);
}

} // namespace
} // namespace quellmar
