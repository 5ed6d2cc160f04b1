#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "morvex_mods/function_patch.h"
#include "morvex_test/guest_memory.h"

namespace morvex::mods {
namespace {

void target(uint8_t*, morvex_context* ctx) { ctx->r2 = 42; }

TEST(FunctionPatch, TheJumpIsAnAbsoluteIndirectJumpPaddedToSixteenBytes) {
    const auto bytes = jump_bytes(reinterpret_cast<const void*>(0x1122334455667788ull));
    EXPECT_EQ(bytes, (std::array<uint8_t, 16>{0xFF, 0x25, 0, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,
                                              0xCC, 0xCC}));
}

// A function whose entry lies 8 bytes before a page boundary: the jump spans
// two pages, both read-and-execute only before and after.
TEST(FunctionPatch, AnEntryAcrossAPageBoundaryIsWrittenAndRestored) {
    const size_t page = static_cast<size_t>(getpagesize());
    auto* pages = static_cast<uint8_t*>(
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    uint8_t* entry = pages + page - 8;
    std::memcpy(entry, function_patch_pad.data(), function_patch_pad.size());
    entry[16] = 0xC3; // ret: the pad alone does nothing
    ASSERT_EQ(mprotect(pages, 2 * page, PROT_READ | PROT_EXEC), 0);
    auto* function = reinterpret_cast<morvex_func_t*>(entry);

    std::unique_ptr<morvex_context> ctx = test::make_context();
    ctx->r2 = 7;
    function(nullptr, ctx.get());
    EXPECT_EQ(ctx->r2, 7u);

    ASSERT_TRUE(patch_func(function, target));
    EXPECT_EQ(read_entry(function), jump_bytes(reinterpret_cast<const void*>(target)));
    function(nullptr, ctx.get());
    EXPECT_EQ(ctx->r2, 42u);
    // Not a second time over: the entry no longer holds the pad.
    EXPECT_FALSE(patch_func(function, target));

    ASSERT_TRUE(unpatch_func(function, function_patch_pad));
    EXPECT_TRUE(is_patchable(function));
    ctx->r2 = 7;
    function(nullptr, ctx.get());
    EXPECT_EQ(ctx->r2, 7u);
    munmap(pages, 2 * page);
}

// Compiled without the pad: its entry is real code, never overwritten.
__attribute__((noipa)) void short_function(uint8_t*, morvex_context* ctx) { ctx->r2 = 1; }

TEST(FunctionPatch, AFunctionBuiltWithoutThePadIsRefused) {
    EXPECT_FALSE(is_patchable(short_function));
    EXPECT_FALSE(patch_func(short_function, target));
    std::unique_ptr<morvex_context> ctx = test::make_context();
    short_function(nullptr, ctx.get());
    EXPECT_EQ(ctx->r2, 1u);
}

} // namespace
} // namespace morvex::mods
