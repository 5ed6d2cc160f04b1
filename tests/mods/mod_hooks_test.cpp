/*
 * Checks how hooks run when registered per slot and per mod: entry hooks in mod order, return
 * hooks in reverse mod order, registers put back after run_hook, and the morvexhook_get_return_*
 * exports that let a running hook read the hooked function's result. Hooks are plain functions
 * with no state of their own, so they record what they see in file-level globals that SetUp
 * clears. Each test declares slots with setup_hooks, can mark return slots with set_hook_type,
 * registers hooks, and calls finish_hook_setup before run_hook. TearDown calls reset_hooks so no
 * table survives into the next test, and a latch holds two threads inside hooks at once to show
 * the hook state is per thread.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <latch>
#include <span>
#include <thread>

#include "mod_test_files.h"
#include "morvex/base_exports.h"
#include "morvex_mods/mod_hooks.h"
#include "morvex_test/guest_memory.h"
#include "morvex_test/temp_folder.h"

namespace morvex::mods {
namespace {

// What the hooks saw, in call order (single-threaded tests unless said).
std::string calls;
// Each recording hook appends the value it read through read_return_u32, so the vector lists
// hooked results in call order.
std::vector<uint64_t> read_returns;

// The result the innermost hook of this thread reads through an export.
uint64_t read_return_u32() {
    // Zero-initialised, so a call made with no hook running, which leaves r2 as it was, returns 0.
    morvex_context scratch{};
    morvexhook_get_return_u32(nullptr, &scratch);
    return scratch.r2;
}

// Templated on a character so one body yields a separate hook per letter; calls then spells out
// the order the hooks ran in, such as "ABba".
template <char Name>
void noting_hook(uint8_t*, morvex_context* ctx) {
    calls.push_back(Name);
    read_returns.push_back(read_return_u32());
    ctx->r2 = 0x1111; // a hook cannot change the hooked function's result
    // Also clobbers r31; the tests check that both r2 and r31 come back from run_hook with their
    // earlier values.
    ctx->r31 = 0;
}

// Stands for a hook that calls another hooked function: slot 1 runs with a
// different result while this hook is active.
void nesting_hook(uint8_t* rdram, morvex_context* ctx) {
    read_returns.push_back(read_return_u32());
    // Works on a copy so the inner slot-1 run sees 0x77 as its result without touching the outer
    // context. The read after it expects the outer result again, so the hook state must be
    // restored when the inner run_hook returns.
    morvex_context inner = *ctx;
    inner.r2 = 0x77;
    run_hook(rdram, &inner, 1);
    read_returns.push_back(read_return_u32());
}

class ModHooksTest : public testing::Test {
protected:
    void SetUp() override {
        // Opens mod a then mod b, giving mod indices 0 and 1, which register_hook's second
        // argument refers to.
        test::open_mods_in_order(context_, folder_.path(), {"a", "b"});
        calls.clear();
        read_returns.clear();
        // Both registers hold sign-extended 32-bit values: sext32(0x80001234) is
        // 0xFFFFFFFF80001234.
        ctx_->r2 = test::sext32(0x80001234u);
        ctx_->r31 = test::sext32(0x80004000u);
    }
    // Clears the hook table so slots and hooks from one test cannot run in the next.
    void TearDown() override { reset_hooks(); }

    test::TempFolder folder_;
    ModContext context_;
    std::unique_ptr<morvex_context> ctx_ = test::make_context();
};

TEST_F(ModHooksTest, EntryHooksInModOrderReturnHooksReversed) {
    // Two slots; set_hook_type(1, true) makes slot 1 a return hook, while slot 0 stays an entry
    // hook.
    setup_hooks(2);
    set_hook_type(1, true);
    // register_hook takes slot, mod index and hook. Mod 1 is registered first here, yet slot 0
    // gives "AB", so entry hooks follow mod index, not registration order. Slot 1 gives "ba", so
    // return hooks run mod 1 first.
    register_hook(0, 1, noting_hook<'B'>);
    register_hook(0, 0, noting_hook<'A'>);
    register_hook(1, 0, noting_hook<'a'>);
    register_hook(1, 1, noting_hook<'b'>);
    finish_hook_setup(context_);

    run_hook(nullptr, ctx_.get(), 0);
    run_hook(nullptr, ctx_.get(), 1);
    EXPECT_EQ(calls, "ABba");
    // Every hook, also after one overwrote r2, reads the hooked function's result.
    EXPECT_EQ(read_returns, std::vector<uint64_t>(4, test::sext32(0x80001234u)));
    EXPECT_EQ(ctx_->r2, test::sext32(0x80001234u));
    EXPECT_EQ(ctx_->r31, test::sext32(0x80004000u));
}

TEST_F(ModHooksTest, EmptySlotLeavesRegistersUnchanged) {
    // A declared slot with no hooks: run_hook must leave every byte of the context as it was, not
    // only r2 and r31.
    setup_hooks(1);
    finish_hook_setup(context_);
    const morvex_context before = *ctx_;
    run_hook(nullptr, ctx_.get(), 0);
    EXPECT_EQ(std::memcmp(&before, ctx_.get(), sizeof(before)), 0);
}

TEST_F(ModHooksTest, NestedHooksReadTheirOwnResults) {
    setup_hooks(2);
    // nesting_hook is mod 0's hook on slot 0 and itself runs slot 1, where mod 1's hook records
    // 'i'.
    register_hook(0, 0, nesting_hook);
    register_hook(1, 1, noting_hook<'i'>);
    finish_hook_setup(context_);
    run_hook(nullptr, ctx_.get(), 0);
    EXPECT_EQ(calls, "i");
    EXPECT_EQ(read_returns,
              (std::vector<uint64_t>{test::sext32(0x80001234u), 0x77, test::sext32(0x80001234u)}));
}

// Both threads sit inside their hooks at once; each reads its own thread's result.
std::latch* both_inside = nullptr;
// Blocks until the other thread is inside its own hook too, then writes the result it reads into
// r3.
void waiting_hook(uint8_t*, morvex_context* ctx) {
    both_inside->arrive_and_wait();
    ctx->r3 = read_return_u32();
}

TEST_F(ModHooksTest, HooksOnTwoThreadsKeepTheirOwnRegisters) {
    setup_hooks(1);
    register_hook(0, 0, waiting_hook);
    finish_hook_setup(context_);
    // A count of 2 makes each arrive_and_wait wait for the other thread, so both hooks are active
    // together when they read.
    std::latch latch(2);
    // Set before the threads start, because hooks receive only rdram and a context and cannot be
    // handed the latch.
    both_inside = &latch;
    uint64_t results[2] = {};
    auto run = [&results](int i) {
        morvex_context ctx{};
        // The two threads' hooked results differ, 100 and 101, so a hook state shared between
        // threads would mix them up.
        ctx.r2 = 100 + i;
        run_hook(nullptr, &ctx, 0);
        results[i] = ctx.r3; // the hook's change of r3 was undone
        morvex_context reading{};
        reading.r2 = 5;
        morvexhook_get_return_u32(nullptr, &reading);
        EXPECT_EQ(reading.r2, 5u); // no hook is running on this thread any more
    };
    std::thread first(run, 0);
    std::thread second(run, 1);
    first.join();
    second.join();
    EXPECT_EQ(results[0], 0u);
    EXPECT_EQ(results[1], 0u);
}

// What each export writes, taken inside a return hook.
struct ExportCase {
    // The name under which register_hook_exports publishes the function; checked against
    // get_base_export.
    const char* name;
    morvex_func_t* function;
    // Expected r2 and r3 in the reader's context after the call. 0x5A5A5A5A5A5A5A5A means the
    // export left that register alone.
    uint64_t r2, r3;
};
// One context per case, in the order of export_cases, filled by exporting_hook.
std::vector<morvex_context> export_results;
std::span<const ExportCase> export_cases;

void exporting_hook(uint8_t*, morvex_context*) {
    for (const ExportCase& c : export_cases) {
        morvex_context out{};
        // Points the reader's odd float half at f0's upper word, so a double written through f0
        // and f_odd reads back whole as out.f0.d.
        out.f_odd = &out.f0.u32h;
        // A marker pattern, so a register that an export does not write keeps it.
        out.r2 = out.r3 = 0x5A5A5A5A5A5A5A5Aull;
        c.function(nullptr, &out);
        export_results.push_back(out);
    }
}

TEST_F(ModHooksTest, GetReturnExports) {
    constexpr uint64_t keep = 0x5A5A5A5A5A5A5A5Aull;
    // Traced with the low word 0xFFFF8080 used below: u16 keeps 0x8080 and s16 sign-extends it to
    // 0xFFFFFFFFFFFF8080. The 8-bit exports do the same with 0x80. The 32-bit and pointer exports
    // give the sign-extended word, dropping r2's upper half 0x12345678. The 64-bit exports also
    // turn r3 into its sign-extended low word, 0x7FFFFFFF. The float and double exports leave r2
    // and r3 alone.
    const ExportCase cases[] = {
        {"morvexhook_get_return_s32", morvexhook_get_return_s32, 0xFFFFFFFFFFFF8080ull, keep},
        {"morvexhook_get_return_u32", morvexhook_get_return_u32, 0xFFFFFFFFFFFF8080ull, keep},
        {"morvexhook_get_return_ptr", morvexhook_get_return_ptr, 0xFFFFFFFFFFFF8080ull, keep},
        {"morvexhook_get_return_s16", morvexhook_get_return_s16, 0xFFFFFFFFFFFF8080ull, keep},
        {"morvexhook_get_return_u16", morvexhook_get_return_u16, 0x8080, keep},
        {"morvexhook_get_return_s8", morvexhook_get_return_s8, 0xFFFFFFFFFFFFFF80ull, keep},
        {"morvexhook_get_return_u8", morvexhook_get_return_u8, 0x80, keep},
        {"morvexhook_get_return_s64", morvexhook_get_return_s64, 0xFFFFFFFFFFFF8080ull, 0x7FFFFFFF},
        {"morvexhook_get_return_u64", morvexhook_get_return_u64, 0xFFFFFFFFFFFF8080ull, 0x7FFFFFFF},
        {"morvexhook_get_return_float", morvexhook_get_return_float, keep, keep},
        {"morvexhook_get_return_double", morvexhook_get_return_double, keep, keep},
    };
    // Positions of the float and double rows in cases; they must move with that table.
    const size_t float_case = 9;
    const size_t double_case = 10;
    export_cases = cases;
    export_results.clear();
    setup_hooks(1);
    // Slot 0 is a return hook, so the exports have a hooked result to read.
    set_hook_type(0, true);
    register_hook(0, 0, exporting_hook);
    finish_hook_setup(context_);

    // The hooked function's result: the upper halves of r2 and r3 are noise.
    ctx_->r2 = 0x12345678FFFF8080ull;
    // r3's upper half 0xFFFFFFFF must be dropped: the 64-bit exports give 0x7FFFFFFF.
    ctx_->r3 = 0xFFFFFFFF7FFFFFFFull;
    ctx_->f0.u32l = 0x3FC00000; // 1.5f
    run_hook(nullptr, ctx_.get(), 0);
    // ASSERT rather than EXPECT, so the indexed checks below never read past export_results.
    ASSERT_EQ(export_results.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(export_results[i].r2, cases[i].r2);
        EXPECT_EQ(export_results[i].r3, cases[i].r3);
    }
    EXPECT_EQ(export_results[float_case].f0.fl, 1.5f);

    // A double result with Status.FR clear: both words in f0's slot.
    export_results.clear();
    ctx_->f0.d = -2.25;
    run_hook(nullptr, ctx_.get(), 0);
    EXPECT_EQ(export_results[double_case].f0.d, -2.25);
    // With FR set the high word is f1's own register.
    export_results.clear();
    ctx_->mips3_float_mode = 1;
    // In FR mode the high word is reached through f_odd, here f1's low half, while f0 is zeroed;
    // reading f0 alone would give 0.0 instead of 1.5.
    ctx_->f_odd = &ctx_->f1.u32l;
    ctx_->f0.u64 = 0;
    ctx_->f1.u32l = 0x3FF80000; // 1.5 as a double, low word zero
    run_hook(nullptr, ctx_.get(), 0);
    EXPECT_EQ(export_results[double_case].f0.d, 1.5);

    // Publishes every export by name; each one in the table must then be found under its own name.
    register_hook_exports();
    for (const ExportCase& c : cases) {
        EXPECT_EQ(overlays::get_base_export(c.name), c.function) << c.name;
    }
}

TEST_F(ModHooksTest, ExportsWithoutARunningHookChangeNothing) {
    // No hook is running on this thread, so every export must leave r2, r3 and f0 as they are.
    morvex_context ctx{};
    ctx.r2 = 9;
    ctx.r3 = 8;
    ctx.f0.u64 = 7;
    for (morvex_func_t* function : {morvexhook_get_return_s32, morvexhook_get_return_u16, morvexhook_get_return_s64,
                                    morvexhook_get_return_float, morvexhook_get_return_double}) {
        function(nullptr, &ctx);
    }
    EXPECT_EQ(ctx.r2, 9u);
    EXPECT_EQ(ctx.r3, 8u);
    EXPECT_EQ(ctx.f0.u64, 7u);
}

TEST_F(ModHooksTest, SlotPastTheTableIsFatal) {
    setup_hooks(2);
    finish_hook_setup(context_);
    // EXPECT_EXIT runs the block in a child process and matches its stderr. dup2 points stdout at
    // stderr so the printed error lines reach the pattern, which names the slot and the number of
    // registered slots.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            run_hook(nullptr, ctx_.get(), 2);
        },
        testing::ExitedWithCode(1),
        "Hook slot 2 triggered, but only 2 hook slots have been registered!\n"
        "Encountered an error with loaded mods: hook slot out of bounds\n"
        "Exiting with exit status '1'. Function run_hook, at file mod_hooks:[0-9]+");
    // After reset_hooks no slots remain, so even slot 0 is out of range.
    reset_hooks();
    EXPECT_EXIT(
        {
            dup2(2, 1);
            run_hook(nullptr, ctx_.get(), 0);
        },
        testing::ExitedWithCode(1), "Hook slot 0 triggered, but only 0 hook slots have been registered!");
}

} // namespace
} // namespace morvex::mods
