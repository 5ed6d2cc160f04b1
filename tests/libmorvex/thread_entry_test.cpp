/*
 * Checks run_thread_function for a registered game. It builds a zeroed context holding only the
 * stack pointer, the argument and f_odd, calls the game's thread-create hook, then calls the
 * function registered at the entry address. An unknown entry ends the process. The hook and body
 * keep copies of the context they receive and append digits to calls, so both order and contents
 * can be compared afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "morvex/game_registry.h"
#include "morvex/overlays.h"
#include "morvex/thread_entry.h"
#include "morvex_test/guest_memory.h"

namespace morvex::test {
namespace {

// What the thread-create hook and the thread's function saw.
morvex_context seen_by_hook;
morvex_context seen_by_entry;
int calls = 0;
ptrdiff_t hook_f_odd_offset = 0;

void thread_create_hook(uint8_t*, morvex_context* ctx) {
    seen_by_hook = *ctx;
    hook_f_odd_offset = reinterpret_cast<uint8_t*>(ctx->f_odd) - reinterpret_cast<uint8_t*>(&ctx->f0);
    // calls becomes 1 after the hook and 12 after the body; the reverse order would give 21.
    calls = calls * 10 + 1;
    ctx->r16 = 0x1234; // visible to the thread's function
}

void thread_body(uint8_t*, morvex_context* ctx) {
    seen_by_entry = *ctx;
    calls = calls * 10 + 2;
}

TEST(ThreadEntry, StartsWithOnlySpArgumentAndOddBaseSet) {
    GameEntry game;
    game.game_id = u8"thread.entry.test";
    game.thread_create_callback = thread_create_hook;
    register_game(game);
    set_current_game(game.game_id);
    overlays::add_loaded_function(static_cast<int32_t>(0x80012340u), thread_body);

    calls = 0;
    run_thread_function(nullptr, sext32(0x80012340u), sext32(0x80400000u), 0x55);
    EXPECT_EQ(calls, 12) << "hook first, then the thread's function";

    morvex_context expected;
    std::memset(&expected, 0, sizeof(expected));
    expected.r29 = sext32(0x80400000u);
    expected.r4 = 0x55;
    // f_odd points into the record itself, so its value can't be fixed ahead; the offset check
    // below pins it instead.
    expected.f_odd = seen_by_hook.f_odd;
    EXPECT_EQ(std::memcmp(&seen_by_hook, &expected, sizeof(expected)), 0);
    EXPECT_EQ(hook_f_odd_offset, 4) << "f_odd is the upper half of the record's own f0";
    EXPECT_EQ(seen_by_entry.r16, 0x1234u);
    // Clears the current game so later tests don't see it.
    set_current_game(std::nullopt);
}

TEST(ThreadEntry, UnknownEntryIsFatal) {
    EXPECT_EXIT(run_thread_function(nullptr, sext32(0x80DEAD00u), 0, 0), ::testing::ExitedWithCode(1),
                "^Failed to find function at 0x80DEAD00\n$");
}

} // namespace
} // namespace morvex::test
