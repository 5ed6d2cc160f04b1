/*
 * Runs morvex_entrypoint with boot_main replaced by a watcher, checking that the entry zeroes the
 * uninitialised-data area and nothing beyond it and sets the stack pointer before handing over; it
 * also checks that the spin helper stores its argument and returns the count.
 */
#include <gtest/gtest.h>

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "morvex/overlays.h"
#include "morvex_test/guest_memory.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;

// What boot_main found when the entry handed over to it.
morvex::test::Rdram* entry_memory = nullptr;
uint32_t nonzero_words = 0;
uint64_t sp_at_boot_main = 0;

// Registered at boot_main's address, it records the stack pointer and counts the words of the area
// that are still nonzero when control arrives.
void watch_boot_main(uint8_t*, morvex_context* ctx) {
    sp_at_boot_main = ctx->r29;
    nonzero_words = 0;
    for (uint32_t a = bss_start.address; a < bss_start.address + bss_start.size; a += 4) {
        nonzero_words += entry_memory->u32(a) != 0 ? 1 : 0;
    }
}

TEST(BootEntry, ClearsTheUninitialisedDataAndGoesOnToBootMain) {
    morvex::test::Rdram memory;
    entry_memory = &memory;
    // The pattern reaches 8 bytes past each end, so the words just outside the area show whether
    // the clear overran.
    for (uint32_t a = bss_start.address - 8; a < bss_start.address + bss_start.size + 8; a += 4) {
        memory.set_u32(a, 0xABABABABu);
    }
    morvex::overlays::add_loaded_function(static_cast<int32_t>(address_of::boot_main), watch_boot_main);
    auto ctx = morvex::test::make_context();
    morvex_entrypoint(memory.base(), ctx.get());
    EXPECT_EQ(nonzero_words, 0u);
    EXPECT_EQ(memory.u32(0x8013F0B0u), 0xABABABABu) << "the byte after the area is untouched";
    EXPECT_EQ(memory.u32(0x80056ED8u + 4), 0xABABABABu) << "and the word before it";
    EXPECT_EQ(sp_at_boot_main, morvex::sign_extend_32(0x80058EE0u));
    // r8 is left at the end of the cleared area.
    EXPECT_EQ(ctx->r8, morvex::sign_extend_32(0x8013F0B0u));
}

TEST(BootEntry, SpinHelperStoresItsArgumentAndReturnsTheCount) {
    morvex::test::Rdram memory;
    auto ctx = morvex::test::make_context(0x80200000u);
    CallArguments(memory.base(), ctx.get()).u32(0x1234).u32(77);
    // The first argument is stored at the address the context was made with, and the second comes
    // back in r2.
    func_80000710(memory.base(), ctx.get());
    EXPECT_EQ(memory.u32(0x80200000u), 0x1234u);
    EXPECT_EQ(ctx->r2, 77u);
}

} // namespace
} // namespace quellmar
