// The parts a widget keeps pointers to (a radio's options, a slider's value
// label, bar area, bar and circle, a toggle's knob) as a mod reaches for them
// by guessed handles: every export that would destroy, move, restyle or follow
// one ends the process, so the widget never uses a part that is gone.
#include "mod_guest.h"
#include "ui_fixture.h"

#include "morvexui/ui_slider.h"
#include "morvexui/ui_widgets.h"

#include <string>
#include <vector>

namespace morvexui::test {
namespace {

uint32_t handle(const Element* element) { return element->get_resource_id().slot_id; }

class ModUiParts : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        context = mod.open_own_context();
        radio = mod.call("morvexui_create_labelradio", {context.slot_id, root, mod.string_array({"A", "B", "C"}), 3});
        slider = mod.call("morvexui_create_slider", {context.slot_id, root, 0, 0},
                          {float_bits(10.0f), float_bits(1.0f), float_bits(5.0f)});
        const std::vector<Element*>& options = ResourceId{radio}.as_element()->get_children();
        option = handle(options[1]);
        const std::vector<Element*>& slider_parts = ResourceId{slider}.as_element()->get_children();
        value_label = handle(slider_parts[0]);
        bar_area = handle(slider_parts[1]);
        bar = handle(slider_parts[1]->get_children()[0]);
        circle = handle(slider_parts[1]->get_children()[0]->get_children()[0]);
        // Mods cannot make toggles; the program's knob is out of reach all the same.
        knob = handle(context.create_element<Toggle>(context.get_root_element())->get_floater());
    }

    ModGuest mod;
    ContextId context;
    uint32_t radio = 0;
    uint32_t slider = 0;
    uint32_t option = 0;
    uint32_t value_label = 0;
    uint32_t bar_area = 0;
    uint32_t bar = 0;
    uint32_t circle = 0;
    uint32_t knob = 0;
};

TEST_F(ModUiParts, EveryExportThatReachesAPartEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint32_t element = mod.call("morvexui_create_element", {context.slot_id, root});
    const uint32_t text = mod.string("text");
    const uint32_t colour = mod.bytes({1, 2, 3, 4});
    struct Attack {
        const char* name;
        std::vector<uint32_t> args;
    };
    const std::vector<Attack> attacks = {
        // Destroyed as a child of its widget, or of another part.
        {"morvexui_destroy_element", {radio, option}},
        {"morvexui_destroy_element", {slider, value_label}},
        {"morvexui_destroy_element", {slider, bar_area}},
        {"morvexui_destroy_element", {bar, circle}},
        // Restyled, given text, values, navigation or callbacks.
        {"morvexui_set_width", {circle, float_bits(1.0f), 0}},
        {"morvexui_set_background_color", {knob, colour}},
        {"morvexui_set_text", {value_label, text}},
        {"morvexui_set_input_value_u32", {option, 0}},
        {"morvexui_get_input_text", {bar}},
        {"morvexui_set_nav_auto", {option, 0}},
        {"morvexui_register_callback", {circle, 0x80001000u, 0}},
        // A navigation target.
        {"morvexui_set_nav", {element, 0, option}},
        // A parent of the mod's own elements.
        {"morvexui_create_element", {context.slot_id, bar_area}},
        {"morvexui_create_label", {context.slot_id, bar, text, 0}},
        {"morvexui_create_imageview", {context.slot_id, option, 0}},
        // An image view.
        {"morvexui_set_imageview_texture", {value_label, 0}},
    };
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.name);
        EXPECT_EXIT(mod.call_dying(attack.name, attack.args), ::testing::ExitedWithCode(1),
                    std::string("Fatal error in mod - attempted to reach a part of a widget.*Function ") + attack.name +
                        ",");
    }
    context.close();
}

// The widgets themselves stay the mod's: it changes them, adds its own
// elements under them and destroys them whole, parts and all.
TEST_F(ModUiParts, WholeWidgetsStayTheMods) {
    mod.call("morvexui_set_input_value_u32", {radio, 2});
    EXPECT_EQ(mod.call("morvexui_get_input_value_u32", {radio}), 2u);
    mod.call("morvexui_set_input_value_float", {slider, float_bits(7.0f)});
    mod.call("morvexui_set_nav_auto", {radio, 0});
    const uint32_t own = mod.call("morvexui_create_element", {context.slot_id, slider});
    mod.call("morvexui_set_width", {own, float_bits(1.0f), 0});
    mod.call("morvexui_destroy_element", {slider, own});
    const size_t before = context.get_root_element()->get_children().size();
    mod.call("morvexui_destroy_element", {root, slider});
    mod.call("morvexui_destroy_element", {root, radio});
    EXPECT_EQ(context.get_root_element()->get_children().size(), before - 2);
    context.close();
}

} // namespace
} // namespace morvexui::test
