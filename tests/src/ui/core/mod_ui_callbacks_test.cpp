// Mod UI callbacks: the event records mods receive, and their delivery on a
// game thread: in order, with the element's context open, on the guest stack
// below the caller, only what was queued when the drain began, and never more
// than the queue's bound.
#include "mod_guest.h"
#include "ui_fixture.h"

#include "morvexui/ui_api.h"
#include "morvexui/ui_button.h"
#include "morvexui/ui_event.h"

#include "morvex/overlays.h"
#include "tessavarine/events.h"
#include "tessavarine/sdk_entry_points.h"

#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

namespace morvexui::test {
namespace {

constexpr uint32_t callback_address = 0x80300000u;

// What one guest callback saw.
struct Delivery {
    uint32_t element;
    uint32_t record;
    uint32_t userdata;
    uint32_t stack_pointer;
    uint32_t words[4];
    ContextId open_context;
    std::thread::id thread;
};

std::vector<Delivery> deliveries;
morvex::test::Rdram* guest_memory = nullptr;
// Run inside a callback when set (a mod changing its UI from its callback).
std::function<void()> inside_callback;

void recording_callback(uint8_t*, morvex_context* ctx) {
    const uint32_t record = uint32_t(ctx->r5);
    deliveries.push_back({uint32_t(ctx->r4), record, uint32_t(ctx->r6), uint32_t(ctx->r29),
                          {guest_memory->u32(record), guest_memory->u32(record + 4), guest_memory->u32(record + 8),
                           guest_memory->u32(record + 12)},
                          get_current_context(), std::this_thread::get_id()});
    // Clobbers what a called function may clobber.
    ctx->r2 = 0xDEAD;
    ctx->r4 = 0xBEEF;
    if (inside_callback) inside_callback();
}

class ModUiCallbacks : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        QueuedCallback stale;
        while (try_dequeue_ui_callback(stale)) {
        }
        deliveries.clear();
        inside_callback = {};
        guest_memory = &mod.memory;
        morvex::overlays::add_loaded_function(int32_t(callback_address), recording_callback);
    }
    // A plain element with one registration, made in a context of its own.
    Element* element_with_callback(uint32_t userdata) {
        const ContextId context = open_new_context();
        Element* element = context.create_element<Element>(context.get_root_element(), 0u, "div", false);
        element->register_callback(context, callback_address, userdata);
        context.close();
        return element;
    }
    void drain() { morvex_run_ui_callbacks(mod.rdram(), &mod.ctx()); }
    ModGuest mod;
};

TEST_F(ModUiCallbacks, EventsBecomeTheRecordsModsRead) {
    struct Case {
        Event event;
        bool has_record;
        uint32_t words[4]; // word 3 starts as 0xCCCCCCCC: only a drag writes it
    };
    const Case cases[] = {
        {Event::focus_event(true), true, {2, 1, 0, 0xCCCCCCCC}},
        {Event::focus_event(false), true, {2, 0, 0, 0xCCCCCCCC}},
        {Event::hover_event(true), true, {3, 1, 0, 0xCCCCCCCC}},
        {Event::enable_event(false), true, {4, 0, 0, 0xCCCCCCCC}},
        {Event::click_event(1.5f, -2.0f), true, {1, float_bits(1.5f), float_bits(-2.0f), 0xCCCCCCCC}},
        {Event::drag_event(3.0f, 4.0f, DragPhase::Move), true, {5, float_bits(3.0f), float_bits(4.0f), 2}},
        {Event::update_event(), true, {7, 0, 0, 0xCCCCCCCC}},
        {Event::text_event("typed"), false, {}},
        {Event::navigate_event(NavDirection::Up), false, {}},
        {Event::mousebutton_event(1, 1, MouseButton::Left, true), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(uint32_t(c.event.type));
        MorvexuiEventData record{0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, 0xCCCCCCCC};
        ASSERT_EQ(convert_event(c.event, record), c.has_record);
        if (!c.has_record) continue;
        EXPECT_EQ(record.type, c.words[0]);
        EXPECT_EQ(record.x_or_flag, c.words[1]);
        EXPECT_EQ(record.y, c.words[2]);
        EXPECT_EQ(record.phase, c.words[3]);
    }
    // In guest memory the flag is the word's least significant byte: guest byte offset 7.
    Element* element = element_with_callback(0);
    element->handle_event(Event::focus_event(true));
    drain();
    ASSERT_EQ(deliveries.size(), 1u);
    const uint32_t record = deliveries[0].record;
    EXPECT_EQ(mod.memory.u8(record + 7), 1);
    EXPECT_EQ(mod.memory.u8(record + 4), 0);
}

// A mod registers callbacks through the exports; the UI thread produces events,
// and the game thread's framebuffer swap delivers them.
TEST_F(ModUiCallbacks, CallbacksArriveOnTheGameThreadInOrderWithTheirContextOpen) {
    const uint32_t context = mod.call("morvexui_create_context");
    mod.call("morvexui_open_context", {context});
    const uint32_t button = mod.call("morvexui_create_button", {context, root, mod.string("Go"), 0});
    const uint32_t input = mod.call("morvexui_create_textinput", {context, root});
    mod.call("morvexui_register_callback", {button, callback_address, 11});
    mod.call("morvexui_register_callback", {button, callback_address, 22});
    mod.call("morvexui_register_callback", {input, callback_address, 33});
    mod.call("morvexui_close_context", {context});

    // The UI thread: the first Update of every new element, a click, typing.
    ContextId{context}.open();
    ContextId{context}.process_updates();
    Element* made = ResourceId{button}.as_element();
    made->handle_event(Event::click_event(10.0f, 20.0f));
    ResourceId{input}.as_element()->handle_event(Event::text_event("abc"));
    ContextId{context}.close();

    // The game swaps its framebuffer: the runtime's frame point drains the queue there.
    tessavarine::events::set_callbacks({.game_frame_callback = run_ui_callbacks_at_frame});
    mod.ctx().r4 = morvex::sign_extend_32(0x80200000u);
    const uint32_t stack_top = uint32_t(mod.ctx().r29);
    for (uint32_t i = 0; i < 16; i += 4) mod.memory.set_u32(stack_top + i, 0x5A5A0000u + i);
    const morvex_context before = mod.ctx();
    std::thread game_thread([&] { osViSwapBuffer_morvex(mod.rdram(), &mod.ctx()); });
    const std::thread::id game_id = game_thread.get_id();
    game_thread.join();

    // Update of the button for each registration, then of the input, then the click.
    // The text event is queued but has no record.
    ASSERT_EQ(deliveries.size(), 5u);
    const uint32_t expected[][3] = {
        {button, 11, 7}, {button, 22, 7}, {input, 33, 7}, {button, 11, 1}, {button, 22, 1}};
    for (size_t i = 0; i < deliveries.size(); ++i) {
        SCOPED_TRACE(i);
        const Delivery& d = deliveries[i];
        EXPECT_EQ(d.element, expected[i][0]);
        EXPECT_EQ(d.userdata, expected[i][1]);
        EXPECT_EQ(d.words[0], expected[i][2]);
        // Below the game's stack pointer: the record, then the callee's save area.
        EXPECT_EQ(d.record, stack_top - 16);
        EXPECT_EQ(d.stack_pointer, stack_top - 32);
        EXPECT_EQ(d.open_context, ContextId{context});
        EXPECT_EQ(d.thread, game_id);
    }
    EXPECT_EQ(deliveries[3].words[1], float_bits(10.0f));
    EXPECT_EQ(deliveries[3].words[2], float_bits(20.0f));
    for (uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(mod.memory.u32(stack_top + i), 0x5A5A0000u + i);
    // The game goes on with the registers it had.
    EXPECT_EQ(std::memcmp(&before, &mod.ctx(), sizeof(morvex_context)), 0);
    EXPECT_EQ(try_close_current_context(), no_context);
    EXPECT_EQ(queued_ui_callback_count(), 0u);
    tessavarine::events::set_callbacks({});
}

// A callback runs as code of the mod that registered it: it changes its own
// elements through the exports in the context the drain opened, which that mod
// made; another mod that it calls reaches nothing there.
TEST_F(ModUiCallbacks, ACallbackChangesItsOwnModsElementsAndNoOtherMods) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ContextId context = mod.open_own_context();
    const uint32_t button = mod.call("morvexui_create_button", {context.slot_id, root, mod.string("Go"), 0});
    mod.call("morvexui_register_callback", {button, callback_address, 5});
    mod.call("morvexui_close_context", {context.slot_id});
    const auto click = [&] {
        context.open();
        ResourceId{button}.as_element()->handle_event(Event::click_event(1.0f, 1.0f));
        context.close();
    };

    click();
    inside_callback = [&] { mod.call("morvexui_set_width", {button, float_bits(40.0f), uint32_t(Unit::Px)}); };
    drain();
    ASSERT_EQ(deliveries.size(), 1u);
    context.open();
    EXPECT_TRUE(ResourceId{button}.as_element()->properties().contains(uikit::PropertyId::Width));
    context.close();

    click();
    ModGuest other(mod.mod_index + 1);
    inside_callback = [&] { other.call("morvexui_set_width", {button, float_bits(80.0f), uint32_t(Unit::Px)}); };
    EXPECT_EXIT(
        {
            dup2(2, 1);
            drain();
        },
        ::testing::ExitedWithCode(1),
        "Fatal error in mod - attempted to reach a UI context the mod did not create.*Function morvexui_set_width,");
}

TEST_F(ModUiCallbacks, ADrainTakesOnlyWhatWasQueuedWhenItBegan) {
    Element* element = element_with_callback(5);
    // A callback that changes its element's enabled state queues an Enable event of its own.
    element->register_event_listeners(Events::Enable);
    inside_callback = [&] { element->set_enabled(!element->is_enabled()); };
    element->handle_event(Event::hover_event(true));

    const uint32_t stack_top = uint32_t(mod.ctx().r29);
    drain();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].words[0], 3u);
    EXPECT_EQ(uint32_t(mod.ctx().r29), stack_top);
    EXPECT_EQ(queued_ui_callback_count(), 1u);
    drain(); // the next frame
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[1].words[0], 4u);
    inside_callback = {};
    drain();
    EXPECT_EQ(queued_ui_callback_count(), 0u);

    // An empty drain lowers and raises the stack pointer and changes nothing else.
    const morvex_context before = mod.ctx();
    drain();
    EXPECT_EQ(std::memcmp(&before, &mod.ctx(), sizeof(morvex_context)), 0);
}

TEST_F(ModUiCallbacks, TheQueueIsBoundedWhileNoGameDrainsIt) {
    Element* element = element_with_callback(0);
    ::testing::internal::CaptureStdout();
    for (size_t i = 0; i < max_queued_ui_callbacks + 100; ++i) {
        element->handle_event(Event::click_event(float(i), 0.0f));
    }
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(queued_ui_callback_count(), max_queued_ui_callbacks);
    // One line for the whole stretch of dropped events.
    EXPECT_EQ(output, "[WARN] 4096 mod UI callbacks are waiting for the game; further UI events are not delivered "
                      "to mods until it takes them\n");
    drain();
    ASSERT_EQ(deliveries.size(), max_queued_ui_callbacks);
    // The oldest are kept, in order.
    for (size_t i = 0; i < deliveries.size(); ++i) ASSERT_EQ(deliveries[i].words[1], float_bits(float(i)));
    element->handle_event(Event::click_event(0.0f, 0.0f));
    EXPECT_EQ(queued_ui_callback_count(), 1u);
}

TEST_F(ModUiCallbacks, AStackPointerOutsideRdramDeliversNothing) {
    Element* element = element_with_callback(0);
    element->handle_event(Event::hover_event(true));
    mod.ctx().r29 = morvex::sign_extend_32(0x80000008u); // the record would reach below RDRAM
    drain();
    EXPECT_TRUE(deliveries.empty());
    EXPECT_EQ(queued_ui_callback_count(), 1u);
}

} // namespace
} // namespace morvexui::test
