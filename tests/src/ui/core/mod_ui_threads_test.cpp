// A mod's game thread changing its UI while the present thread draws frames:
// the exports, and the mod callbacks the game thread runs, change toolkit
// elements only between a frame's update and render. Run under the thread
// sanitizer, this shows any change made beside a frame.
#include "mod_guest.h"
#include "ui_fixture.h"

#include "morvexui/ui_api.h"
#include "morvexui/ui_event.h"

#include "morvex/overlays.h"

namespace morvexui::test {
namespace {

constexpr uint32_t callback_address = 0x80310000u;
constexpr uint32_t percent = 2;
constexpr uint32_t column = 1;

// The mod the callback belongs to (set by the test before its calls begin).
ModGuest* callback_mod = nullptr;

// A mod callback restyling the element it was called for, as mods do on hover
// or on their element's first update.
void restyle_callback(uint8_t*, morvex_context* ctx) {
    const uint32_t element = uint32_t(ctx->r4);
    ModGuest& mod = *callback_mod;
    mod.call("morvexui_set_height", {element, float_bits(40.0f), 0});
    mod.call("morvexui_set_opacity", {element, float_bits(0.5f)});
}

using ModUiThreads = UiTest;

TEST_F(ModUiThreads, AModBuildsStylesAndDestroysElementsWhileFramesAreDrawn) {
    QueuedCallback stale;
    while (try_dequeue_ui_callback(stale)) {
    }
    ModGuest mod;
    callback_mod = &mod;
    morvex::overlays::add_loaded_function(int32_t(callback_address), restyle_callback);
    const uint32_t text = mod.string("Mod option");
    const uint32_t colour = mod.bytes({0x20, 0x40, 0x60, 0xFF});
    const uint32_t options = mod.string_array({"Low", "High"});
    const uint32_t context = mod.call("morvexui_create_context");
    mod.call("morvexui_show_context", {context});

    // The game's thread is this one; frames are drawn meanwhile.
    while_frames_are_drawn([&] {
        for (int round = 0; round < 20; ++round) {
            mod.call("morvexui_open_context", {context});
            const uint32_t row = mod.call("morvexui_create_element", {context, root});
            mod.call("morvexui_set_flex_direction", {row, column});
            mod.call("morvexui_set_width", {row, float_bits(50.0f), percent});
            mod.call("morvexui_set_background_color", {row, colour});
            const uint32_t label = mod.call("morvexui_create_label", {context, row, text, 0});
            mod.call("morvexui_set_text", {label, text});
            const uint32_t radio = mod.call("morvexui_create_labelradio", {context, row, options, 2});
            mod.call("morvexui_set_input_value_u32", {radio, 1});
            mod.call("morvexui_get_input_value_u32", {radio});
            const uint32_t input = mod.call("morvexui_create_textinput", {context, row});
            mod.call("morvexui_set_input_text", {input, text});
            mod.call("morvexui_get_input_text", {input});
            const uint32_t button = mod.call("morvexui_create_button", {context, root, text, 0});
            mod.call("morvexui_register_callback", {button, callback_address, uint32_t(round)});
            if (round % 2 == 1) mod.call("morvexui_destroy_element", {root, row});
            mod.call("morvexui_close_context", {context});
            // The game's frame point: callbacks for the updates drawn so far.
            morvex_run_ui_callbacks(mod.rdram(), &mod.ctx());
        }
    });

    // Every round left its button; the odd rounds destroyed their row.
    ContextId{context}.open();
    EXPECT_EQ(ContextId{context}.get_root_element()->get_children().size(), 30u);
    ContextId{context}.close();
    hide_context(ContextId{context});
}

} // namespace
} // namespace morvexui::test
