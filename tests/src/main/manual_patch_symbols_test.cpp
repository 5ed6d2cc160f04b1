/*
 * Checks the manual_patch_symbols table. The first test walks the rows up to the one whose func is
 * null, and requires each address to be unique, word-aligned and inside one fixed block or equal
 * to one other address. It also requires 54 rows, a zero address on the ending row, and a set of
 * gaps in the block left unused. The second test registers the patches, checks that each address
 * resolves through the absolute section to its row's function, and calls a few of them on a
 * synthetic context, checking what they return.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "morvex/base_exports.h"
#include "morvex/overlays.h"
#include "morvex_test/guest_memory.h"
#include "pellnor/debug_requests.h"
#include "pellnor/registration.h"

namespace pellnor {
namespace {

// Counts only the rows before the ending row with a null func.
constexpr size_t row_count = 54;

TEST(ManualPatchSymbols, FiftyFourFixedAddressesEndedByAnEmptyRow) {
    size_t rows = 0;
    std::set<uint32_t> addresses;
    while (manual_patch_symbols[rows].func != nullptr) {
        const uint32_t address = manual_patch_symbols[rows].ram_addr;
        EXPECT_TRUE(addresses.insert(address).second) << std::hex << address;
        EXPECT_TRUE((address >= 0x8F000000u && address <= 0x8F0000ECu) || address == 0x8F1000B0u)
            << std::hex << address;
        EXPECT_EQ(address % 4, 0u);
        rows++;
    }
    EXPECT_EQ(rows, row_count);
    // The ending row must carry address zero as well as a null func.
    EXPECT_EQ(manual_patch_symbols[rows].ram_addr, 0u);
    // The gaps of the block stay unused.
    for (uint32_t gap : {0x8F000008u, 0x8F00000Cu, 0x8F00005Cu, 0x8F000084u, 0x8F00008Cu, 0x8F000098u, 0x8F0000BCu}) {
        EXPECT_EQ(addresses.count(gap), 0u) << std::hex << gap;
    }
}

// Looks up what is registered at an absolute address; an unused gap gives nullptr.
morvex_func_t* symbol_at(uint32_t address) {
    return morvex::overlays::get_func_by_section_index_function_offset(morvex::overlays::absolute_section_index,
                                                                       address);
}

// Registered with the patch code, every row is what code linking against its
// address (patch code, mods) calls; a few are called there with a synthetic
// context.
TEST(ManualPatchSymbols, EveryAddressCallsItsFunctionOnceRegistered) {
    // The lookups below find the rows only after this registration.
    register_patches();
    for (size_t i = 0; manual_patch_symbols[i].func != nullptr; i++) {
        EXPECT_EQ(symbol_at(manual_patch_symbols[i].ram_addr), manual_patch_symbols[i].func)
            << std::hex << manual_patch_symbols[i].ram_addr;
    }
    EXPECT_EQ(symbol_at(0x8F000008u), nullptr);
    morvex::test::Rdram rdram;
    auto ctx = morvex::test::make_context();
    auto call = [&](uint32_t address) { symbol_at(address)(rdram.base(), ctx.get()); };

    // Float arguments go in f12 and f14 and the result comes back in f0, as in the MIPS calling
    // convention.
    ctx->f12.fl = 2.0f;
    call(0x8F0000B8u);
    // Compared exactly: the call must give the same float as std::sqrt(2.0f).
    EXPECT_EQ(ctx->f0.fl, std::sqrt(2.0f)) << "the game's sqrtf";
    ctx->f12.fl = 3.0f;
    ctx->f14.fl = 2.0f;
    call(0x8F000024u);
    EXPECT_EQ(ctx->f0.fl, 9.0f) << "powf";
    // The warp set here is what the call at 0x8F000020 reports in r2.
    do_warp(0, 0, 3);
    call(0x8F000020u);
    EXPECT_EQ(ctx->r2, 0x30u) << "the pending warp";
    // Both addresses are sign-extended to fill the 64-bit registers; with no window, zero is
    // written at the first.
    ctx->r4 = morvex::test::sext32(0x80400000u);
    ctx->r5 = morvex::test::sext32(0x80400004u);
    call(0x8F1000B0u);
    EXPECT_EQ(rdram.u32(0x80400000u), 0u) << "no window: no width";
}

} // namespace
} // namespace pellnor
