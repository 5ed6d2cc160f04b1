#include <gtest/gtest.h>

#include <unistd.h>

#include "mod_test_files.h"
#include "morvex_mods/mod_events.h"
#include "morvex_test/guest_memory.h"
#include "morvex_test/temp_folder.h"

namespace morvex::mods {
namespace {

// What the callbacks saw, in call order (single-threaded tests).
std::string calls;
std::vector<uint64_t> seen_r2;

// Each callback notes itself and the r2 it was given, then changes registers
// a caller relies on.
template <char Name>
void scribbling_callback(uint8_t*, morvex_context* ctx) {
    calls.push_back(Name);
    seen_r2.push_back(ctx->r2);
    ctx->r2 = 0x1111;
    ctx->r29 = 0;
    ctx->f0.d = 5.0;
}

// Triggers event 1 from inside a callback of event 0.
void nesting_callback(uint8_t* rdram, morvex_context* ctx) {
    calls.push_back('N');
    ctx->r2 = 0x2222;
    morvex_trigger_event(rdram, ctx, 1);
    seen_r2.push_back(ctx->r2); // back to this callback's own value
}

class ModEventsTest : public testing::Test {
protected:
    void SetUp() override {
        test::open_mods_in_order(context_, folder_.path(), {"a", "b"});
        calls.clear();
        seen_r2.clear();
        ctx_->r2 = 0xABCD;
        ctx_->r29 = test::sext32(0x807FF000u);
        ctx_->f0.d = 1.25;
    }
    void TearDown() override { reset_events(); }

    void expect_registers_as_at_trigger() const {
        EXPECT_EQ(ctx_->r2, 0xABCDu);
        EXPECT_EQ(ctx_->r29, test::sext32(0x807FF000u));
        EXPECT_EQ(ctx_->f0.d, 1.25);
    }

    test::TempFolder folder_;
    ModContext context_;
    std::unique_ptr<morvex_context> ctx_ = test::make_context();
};

TEST_F(ModEventsTest, CallbacksRunInModOrderAndSeeTheTriggersRegisters) {
    setup_events(2);
    // Registered b first; mod a comes first in the user's order.
    register_event_callback(0, 1, scribbling_callback<'b'>);
    register_event_callback(0, 0, scribbling_callback<'a'>);
    register_event_callback(0, 0, scribbling_callback<'c'>);
    finish_event_setup(context_);

    morvex_trigger_event(nullptr, ctx_.get(), 0);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls.back(), 'b'); // a's two callbacks first, in either order
    EXPECT_EQ(seen_r2, (std::vector<uint64_t>{0xABCD, 0xABCD, 0xABCD}));
    expect_registers_as_at_trigger();

    // An event without callbacks changes nothing.
    calls.clear();
    morvex_trigger_event(nullptr, ctx_.get(), 1);
    EXPECT_TRUE(calls.empty());
    expect_registers_as_at_trigger();
}

TEST_F(ModEventsTest, NestedTriggersRestoreTheirOwnCaller) {
    setup_events(2);
    register_event_callback(0, 0, nesting_callback);
    register_event_callback(1, 1, scribbling_callback<'i'>);
    finish_event_setup(context_);
    morvex_trigger_event(nullptr, ctx_.get(), 0);
    EXPECT_EQ(calls, "Ni");
    EXPECT_EQ(seen_r2, (std::vector<uint64_t>{0x2222, 0x2222}));
    expect_registers_as_at_trigger();
}

TEST_F(ModEventsTest, IndexPastTheTableIsFatal) {
    setup_events(1);
    finish_event_setup(context_);
    // Standard output goes to standard error in the child so that the death
    // test sees all three steps.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            morvex_trigger_event(nullptr, ctx_.get(), 1);
        },
        testing::ExitedWithCode(1),
        "Event 1 triggered, but only 1 events have been registered!\n"
        "Encountered an error with loaded mods: event index out of bounds\n"
        "Exiting with exit status '1'. Function morvex_trigger_event, at file mod_events:[0-9]+");
    reset_events();
    EXPECT_EXIT(
        {
            dup2(2, 1);
            morvex_trigger_event(nullptr, ctx_.get(), 0);
        },
        testing::ExitedWithCode(1), "Event 0 triggered, but only 0 events have been registered!");
}

} // namespace
} // namespace morvex::mods
