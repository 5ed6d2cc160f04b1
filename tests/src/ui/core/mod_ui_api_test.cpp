// The UI exports as a mod calls them: a small screen built on a real RDRAM
// reservation, every style setter's argument decoding, the values and texts
// that come back, and the fatal checks with their messages.
#include "mod_guest.h"
#include "ui_fixture.h"

#include "morvexui/ui_button.h"
#include "morvexui/ui_slider.h"
#include "morvexui/ui_state.h"
#include "morvexui/ui_widgets.h"

#include <unistd.h>

#include <functional>

namespace morvexui::test {
namespace {

class ModUiApi : public UiTest {
protected:
    // Turns a handle into its resource and narrows it to T. The dynamic_cast gives null when the
    // resource is of another type, which lets tests check which widget an export built.
    template <typename T = Element>
    T* resource(uint32_t id) {
        Style* style = *ResourceId{id};
        return dynamic_cast<T*>(style);
    }
    // A fresh guest for each test, acting as mod 0 with its own RDRAM, heap and bump pointer.
    ModGuest mod;
};

TEST_F(ModUiApi, AModBuildsAScreenThroughTheExports) {
    const uint32_t context = mod.call("morvexui_create_context");
    // Creating a context does not open it. Exports that act on the current context need this open
    // call first.
    mod.call("morvexui_open_context", {context});
    // The root is 0xFFFFFFFE, sign-extended in v0.
    mod.call("morvexui_context_root");
    EXPECT_EQ(mod.ctx().r2, 0xFFFFFFFFFFFFFFFEull);

    // A new element is added as the parent's last child, which is how the next line finds it.
    const uint32_t panel = mod.call("morvexui_create_element", {context, root});
    EXPECT_EQ(ContextId{context}.get_root_element()->get_children().back(), resource(panel));
    // A length is passed as the float's bit pattern in a1 plus a Unit value in a2, here 50
    // percent.
    mod.call("morvexui_set_width", {panel, float_bits(50.0f), uint32_t(Unit::Percent)});
    // A colour is passed by address, and its four bytes are read in guest memory order as red,
    // green, blue and alpha.
    mod.call("morvexui_set_background_color", {panel, mod.bytes({0x11, 0x22, 0x33, 0x44})});
    const uikit::Property* background =
        resource(panel)->get_toolkit_element()->get_local_property(uikit::PropertyId::BackgroundColor);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->colour, (uikit::Colourb{0x11, 0x22, 0x33, 0x44}));

    // A string at an odd address is read byte by byte.
    const uint32_t label = mod.call("morvexui_create_label", {context, panel, mod.string("Hello, mod", 1), 2});
    // The label's type name confirms which widget the export built.
    EXPECT_EQ(resource(label)->get_type_name(), "Label");
    const uint32_t button = mod.call("morvexui_create_button", {context, panel, mod.string("Press"), 1});
    // resource<Button> is non-null only if the export really built a Button.
    EXPECT_NE(resource<Button>(button), nullptr);
    // The label's text shows in its inner RML only after pending updates are processed.
    ContextId{context}.process_updates();
    EXPECT_NE(resource(label)->get_toolkit_element()->get_inner_rml().find("Hello, mod"), std::string::npos);
    mod.call("morvexui_set_text", {label, mod.string("a < b")});
    ContextId{context}.process_updates();
    // Set text is escaped, so "<" comes out as "&lt;" instead of opening a tag.
    EXPECT_NE(resource(label)->get_toolkit_element()->get_inner_rml().find("a &lt; b"), std::string::npos);

    const uint32_t radio =
        mod.call("morvexui_create_labelradio", {context, panel, mod.string_array({"One", "Two", "Three"}), 3});
    EXPECT_EQ(resource<Radio>(radio)->num_options(), 3u);
    // A new radio starts at option 0.
    EXPECT_EQ(mod.call("morvexui_get_input_value_u32", {radio}), 0u);
    mod.call("morvexui_set_input_value_u32", {radio, 2});
    EXPECT_EQ(mod.call("morvexui_get_input_value_u32", {radio}), 2u);
    mod.call("morvexui_set_input_value_u32", {radio, 7}); // no such option
    // Index 7 is out of range for three options, so the value stays at 2.
    EXPECT_EQ(mod.call("morvexui_get_input_value_u32", {radio}), 2u);
    // A null array with a count of zero builds a radio with no options, made under the none
    // parent.
    const uint32_t empty_radio = mod.call("morvexui_create_labelradio", {context, none, 0, 0});
    EXPECT_EQ(resource<Radio>(empty_radio)->num_options(), 0u);

    // min in a3, then max, step and the initial value on the stack.
    const uint32_t slider = mod.call("morvexui_create_slider", {context, panel, 0, float_bits(1.0f)},
                                     {float_bits(3.0f), float_bits(0.5f), float_bits(2.2f)});
    // The initial value 2.2 is snapped onto the 0.5 step grid counted from the minimum 1.0, giving
    // 2.0. In the same way, 2.74 below becomes 2.5.
    Slider* made = resource<Slider>(slider);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->get_min_value(), 1.0);
    EXPECT_EQ(made->get_max_value(), 3.0);
    EXPECT_EQ(made->get_step_value(), 0.5);
    EXPECT_EQ(made->get_value(), 2.0);
    // Puts a marker in f0's high word, so the next checks show that a float result writes only the
    // low word.
    const uint32_t f0_high = mod.ctx().f0.u32h = 0xABCDEF01u;
    mod.call("morvexui_get_input_value_float", {slider});
    EXPECT_EQ(mod.float_result(), 2.0f);
    EXPECT_EQ(mod.ctx().f0.u32h, f0_high);
    mod.call("morvexui_set_input_value_float", {slider, float_bits(2.74f)});
    EXPECT_EQ(made->get_value(), 2.5);
    // Reading the slider as a whole number gives 2 for the value 2.5.
    EXPECT_EQ(mod.call("morvexui_get_input_value_u32", {slider}), 2u);

    const uint32_t input = mod.call("morvexui_create_textinput", {context, panel});
    const uint32_t password = mod.call("morvexui_create_passwordinput", {context, panel});
    // The password input differs from the text input only in its type attribute.
    EXPECT_EQ(resource(password)->get_toolkit_element()->get_attribute_or("type"), "password");
    // An empty input still gives a readable address whose first byte is zero.
    EXPECT_EQ(mod.read_string(mod.call("morvexui_get_input_text", {input})), "");
    mod.call("morvexui_set_input_text", {input, mod.string("typed")});
    // Each read of the text is a new heap block holding the current value.
    const uint32_t text = mod.call("morvexui_get_input_text", {input});
    EXPECT_GE(text, 0x80400000u); // a block of the mod heap, the mod's to free
    EXPECT_EQ(mod.read_string(text), "typed");
    // An element without a "value" gives a single zero byte.
    EXPECT_EQ(mod.read_string(mod.call("morvexui_get_input_text", {panel})), "");
    // Labels take no value.
    mod.call("morvexui_set_input_value_u32", {label, 5});
    // Setting a value on a label is ignored, and reading it back gives 0.
    EXPECT_EQ(mod.call("morvexui_get_input_value_u32", {label}), 0u);

    mod.call("morvexui_set_nav", {button, uint32_t(NavDirection::Down), input});
    // Pointing Down at the input sets the button's local NavDown property.
    EXPECT_NE(resource(button)->get_toolkit_element()->get_local_property(uikit::PropertyId::NavDown), nullptr);
    // The none and auto forms take only the handle and the direction. Here they are checked only
    // for running without a fatal error.
    mod.call("morvexui_set_nav_none", {button, uint32_t(NavDirection::Down)});
    mod.call("morvexui_set_nav_auto", {button, uint32_t(NavDirection::Up)});

    // A direct child of the root goes with its own children.
    const size_t before = ContextId{context}.get_root_element()->get_children().size();
    // The parent is named explicitly, and the export checks that the element really is its child
    // (see the wrong-parent case below).
    mod.call("morvexui_destroy_element", {root, panel});
    EXPECT_EQ(ContextId{context}.get_root_element()->get_children().size(), before - 1);

    // The capture flags take 1 or 0 in a1.
    mod.call("morvexui_set_context_captures_input", {context, 1});
    EXPECT_TRUE(ContextId{context}.captures_input());
    mod.call("morvexui_set_context_captures_mouse", {context, 0});
    EXPECT_FALSE(ContextId{context}.captures_mouse());
    // The context is closed first, which shows that show and hide work on the handle without the
    // context being open.
    mod.call("morvexui_close_context", {context});
    mod.call("morvexui_show_context", {context});
    EXPECT_TRUE(is_context_shown(ContextId{context}));
    mod.call("morvexui_hide_context", {context});
    EXPECT_FALSE(is_context_shown(ContextId{context}));
}

// Each style export against the setter it names: the same properties come out.
TEST_F(ModUiApi, StyleSettersDecodeTheirArguments) {
    // One colour block in guest memory is reused by every Colour row.
    const uint32_t colour = mod.bytes({0x11, 0x22, 0x33, 0x44});
    const float length = 12.5f;
    // Each kind is one argument layout: Length is a float plus a unit, Auto is the handle alone,
    // Colour is a guest address, Number is a float, and Keyword is the enum value 1.
    enum class Kind { Length, Auto, Colour, Number, Keyword };
    struct Row {
        const char* name;
        Kind kind;
        // Builds the expected properties by calling the named Style setter directly with the same
        // values.
        std::function<void(Style&)> direct;
    };
    const Color c{0x11, 0x22, 0x33, 0x44};
    const Unit unit = Unit::Percent;
    const std::vector<Row> rows = {
        {"morvexui_set_visibility", Kind::Keyword, [](Style& s) { s.set_visibility(Visibility(1)); }},
        {"morvexui_set_position", Kind::Keyword, [](Style& s) { s.set_position(Position(1)); }},
        {"morvexui_set_left", Kind::Length, [&](Style& s) { s.set_left(length, unit); }},
        {"morvexui_set_top", Kind::Length, [&](Style& s) { s.set_top(length, unit); }},
        {"morvexui_set_right", Kind::Length, [&](Style& s) { s.set_right(length, unit); }},
        {"morvexui_set_bottom", Kind::Length, [&](Style& s) { s.set_bottom(length, unit); }},
        {"morvexui_set_width", Kind::Length, [&](Style& s) { s.set_width(length, unit); }},
        {"morvexui_set_width_auto", Kind::Auto, [](Style& s) { s.set_width_auto(); }},
        {"morvexui_set_height", Kind::Length, [&](Style& s) { s.set_height(length, unit); }},
        {"morvexui_set_height_auto", Kind::Auto, [](Style& s) { s.set_height_auto(); }},
        {"morvexui_set_min_width", Kind::Length, [&](Style& s) { s.set_min_width(length, unit); }},
        {"morvexui_set_min_height", Kind::Length, [&](Style& s) { s.set_min_height(length, unit); }},
        {"morvexui_set_max_width", Kind::Length, [&](Style& s) { s.set_max_width(length, unit); }},
        {"morvexui_set_max_height", Kind::Length, [&](Style& s) { s.set_max_height(length, unit); }},
        {"morvexui_set_padding", Kind::Length, [&](Style& s) { s.set_padding(length, unit); }},
        {"morvexui_set_padding_left", Kind::Length, [&](Style& s) { s.set_padding_left(length, unit); }},
        {"morvexui_set_padding_top", Kind::Length, [&](Style& s) { s.set_padding_top(length, unit); }},
        {"morvexui_set_padding_right", Kind::Length, [&](Style& s) { s.set_padding_right(length, unit); }},
        {"morvexui_set_padding_bottom", Kind::Length, [&](Style& s) { s.set_padding_bottom(length, unit); }},
        {"morvexui_set_margin", Kind::Length, [&](Style& s) { s.set_margin(length, unit); }},
        {"morvexui_set_margin_left", Kind::Length, [&](Style& s) { s.set_margin_left(length, unit); }},
        {"morvexui_set_margin_top", Kind::Length, [&](Style& s) { s.set_margin_top(length, unit); }},
        {"morvexui_set_margin_right", Kind::Length, [&](Style& s) { s.set_margin_right(length, unit); }},
        {"morvexui_set_margin_bottom", Kind::Length, [&](Style& s) { s.set_margin_bottom(length, unit); }},
        {"morvexui_set_margin_auto", Kind::Auto, [](Style& s) { s.set_margin_auto(); }},
        {"morvexui_set_margin_left_auto", Kind::Auto, [](Style& s) { s.set_margin_left_auto(); }},
        {"morvexui_set_margin_top_auto", Kind::Auto, [](Style& s) { s.set_margin_top_auto(); }},
        {"morvexui_set_margin_right_auto", Kind::Auto, [](Style& s) { s.set_margin_right_auto(); }},
        {"morvexui_set_margin_bottom_auto", Kind::Auto, [](Style& s) { s.set_margin_bottom_auto(); }},
        {"morvexui_set_border_width", Kind::Length, [&](Style& s) { s.set_border_width(length, unit); }},
        {"morvexui_set_border_left_width", Kind::Length, [&](Style& s) { s.set_border_left_width(length, unit); }},
        {"morvexui_set_border_top_width", Kind::Length, [&](Style& s) { s.set_border_top_width(length, unit); }},
        {"morvexui_set_border_right_width", Kind::Length, [&](Style& s) { s.set_border_right_width(length, unit); }},
        {"morvexui_set_border_bottom_width", Kind::Length,
         [&](Style& s) { s.set_border_bottom_width(length, unit); }},
        {"morvexui_set_border_radius", Kind::Length, [&](Style& s) { s.set_border_radius(length, unit); }},
        {"morvexui_set_border_top_left_radius", Kind::Length,
         [&](Style& s) { s.set_border_top_left_radius(length, unit); }},
        {"morvexui_set_border_top_right_radius", Kind::Length,
         [&](Style& s) { s.set_border_top_right_radius(length, unit); }},
        {"morvexui_set_border_bottom_left_radius", Kind::Length,
         [&](Style& s) { s.set_border_bottom_left_radius(length, unit); }},
        {"morvexui_set_border_bottom_right_radius", Kind::Length,
         [&](Style& s) { s.set_border_bottom_right_radius(length, unit); }},
        {"morvexui_set_background_color", Kind::Colour, [&](Style& s) { s.set_background_color(c); }},
        {"morvexui_set_border_color", Kind::Colour, [&](Style& s) { s.set_border_color(c); }},
        {"morvexui_set_border_left_color", Kind::Colour, [&](Style& s) { s.set_border_left_color(c); }},
        {"morvexui_set_border_top_color", Kind::Colour, [&](Style& s) { s.set_border_top_color(c); }},
        {"morvexui_set_border_right_color", Kind::Colour, [&](Style& s) { s.set_border_right_color(c); }},
        {"morvexui_set_border_bottom_color", Kind::Colour, [&](Style& s) { s.set_border_bottom_color(c); }},
        {"morvexui_set_color", Kind::Colour, [&](Style& s) { s.set_color(c); }},
        {"morvexui_set_cursor", Kind::Keyword, [](Style& s) { s.set_cursor(Cursor(1)); }},
        {"morvexui_set_opacity", Kind::Number, [&](Style& s) { s.set_opacity(length); }},
        {"morvexui_set_display", Kind::Keyword, [](Style& s) { s.set_display(Display(1)); }},
        {"morvexui_set_justify_content", Kind::Keyword, [](Style& s) { s.set_justify_content(JustifyContent(1)); }},
        {"morvexui_set_flex_grow", Kind::Number, [&](Style& s) { s.set_flex_grow(length); }},
        {"morvexui_set_flex_shrink", Kind::Number, [&](Style& s) { s.set_flex_shrink(length); }},
        {"morvexui_set_flex_basis_auto", Kind::Auto, [](Style& s) { s.set_flex_basis_auto(); }},
        {"morvexui_set_flex_basis", Kind::Length, [&](Style& s) { s.set_flex_basis(length, unit); }},
        {"morvexui_set_flex_direction", Kind::Keyword, [](Style& s) { s.set_flex_direction(FlexDirection(1)); }},
        {"morvexui_set_align_items", Kind::Keyword, [](Style& s) { s.set_align_items(AlignItems(1)); }},
        {"morvexui_set_overflow", Kind::Keyword, [](Style& s) { s.set_overflow(Overflow(1)); }},
        {"morvexui_set_overflow_x", Kind::Keyword, [](Style& s) { s.set_overflow_x(Overflow(1)); }},
        {"morvexui_set_overflow_y", Kind::Keyword, [](Style& s) { s.set_overflow_y(Overflow(1)); }},
        {"morvexui_set_font_size", Kind::Length, [&](Style& s) { s.set_font_size(length, unit); }},
        {"morvexui_set_letter_spacing", Kind::Length, [&](Style& s) { s.set_letter_spacing(length, unit); }},
        {"morvexui_set_line_height", Kind::Length, [&](Style& s) { s.set_line_height(length, unit); }},
        {"morvexui_set_font_style", Kind::Keyword, [](Style& s) { s.set_font_style(FontStyle(1)); }},
        {"morvexui_set_font_weight", Kind::Keyword, [](Style& s) { s.set_font_weight(1); }},
        {"morvexui_set_text_align", Kind::Keyword, [](Style& s) { s.set_text_align(TextAlign(1)); }},
        {"morvexui_set_gap", Kind::Length, [&](Style& s) { s.set_gap(length, unit); }},
        {"morvexui_set_row_gap", Kind::Length, [&](Style& s) { s.set_row_gap(length, unit); }},
        {"morvexui_set_column_gap", Kind::Length, [&](Style& s) { s.set_column_gap(length, unit); }},
        {"morvexui_set_drag", Kind::Keyword, [](Style& s) { s.set_drag(Drag(1)); }},
        {"morvexui_set_tab_index", Kind::Keyword, [](Style& s) { s.set_tab_index(TabIndex(1)); }},
    };
    // Pins the table's size, so a row added or dropped is noticed.
    ASSERT_EQ(rows.size(), 70u);
    const ContextId context = mod.open_own_context();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh style for each row, so each comparison sees only that row's properties.
        const uint32_t style = mod.call("morvexui_create_style", {context.slot_id});
        // The switch must pass exactly the values the direct setter uses: 12.5 as bits, the
        // Percent unit, the colour's address or 1.
        switch (row.kind) {
        case Kind::Length: mod.call(row.name, {style, float_bits(length), uint32_t(unit)}); break;
        case Kind::Auto: mod.call(row.name, {style}); break;
        case Kind::Colour: mod.call(row.name, {style, colour}); break;
        case Kind::Number: mod.call(row.name, {style, float_bits(length)}); break;
        case Kind::Keyword: mod.call(row.name, {style, 1}); break;
        }
        Style expected;
        row.direct(expected);
        // Rules out a match where neither side set anything.
        EXPECT_FALSE(expected.properties().empty());
        // The export and the direct setter must leave equal property sets, values and units
        // included.
        EXPECT_EQ(resource<Style>(style)->properties(), expected.properties());
    }
    // The root of the open context takes style settings too.
    mod.call("morvexui_set_opacity", {root, float_bits(0.25f)});
    EXPECT_TRUE(context.get_root_element()->properties().contains(uikit::PropertyId::Opacity));
    context.close();
}

TEST_F(ModUiApi, MisuseEndsTheProcessWithItsMessage) {
    // Each death assertion re-runs this test in a child process, so the resources below are made
    // again there before the failing call.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ContextId context = mod.open_own_context();
    // Two sibling elements: parent is a real element but not element's parent, which the
    // wrong-parent case needs.
    const uint32_t parent = mod.call("morvexui_create_element", {context.slot_id, root});
    const uint32_t element = mod.call("morvexui_create_element", {context.slot_id, root});
    const uint32_t style = mod.call("morvexui_create_style", {context.slot_id});
    // A valid string for the button row, so only its parent handle is at fault.
    const uint32_t label = mod.string("label");
    const uint32_t outside = 0x9FFFFFFEu; // two bytes short of the end of usable RDRAM
    // Two non-zero bytes and no room for a terminator before the end, so a string read here must
    // be refused before it runs past.
    mod.memory.set_u8(outside, 'x');
    mod.memory.set_u8(outside + 1, 'y');
    struct Case {
        const char* name;
        std::vector<uint32_t> args;
        const char* message; // what follows "Fatal error in mod - ", up to the exit line's source
    };
    // Each row gives an export, its a0-a3 words and the message pattern. The address rows fail on
    // length: a 0x00001000 string lies below KSEG0, a colour at 0x9FFFFFFE needs four bytes with
    // two left, and four array entries at 0x9FFFFFF8 need 16 bytes with eight left.
    const std::vector<Case> cases = {
        {"morvexui_destroy_element", {style, element}, "attempted to remove child from non-element.*src/ui/ui_api"},
        {"morvexui_destroy_element", {none, element}, "attempted to remove child from non-element.*src/ui/ui_api"},
        {"morvexui_destroy_element", {parent, element}, "attempted to remove child from wrong parent.*src/ui/ui_api"},
        {"morvexui_set_text", {none, 0}, "attempted to set text of non-element or element not found in context.*src/ui/ui_api"},
        {"morvexui_set_text", {style, 0}, "attempted to set text of non-element.*src/ui/ui_api"},
        {"morvexui_get_input_value_u32", {style}, "attempted to get value of non-element.*src/ui/ui_api"},
        {"morvexui_get_input_value_float", {none}, "attempted to get value of non-element.*src/ui/ui_api"},
        {"morvexui_get_input_text", {style}, "attempted to get input text of non-element.*src/ui/ui_api"},
        {"morvexui_set_input_value_u32", {none, 1}, "attempted to set value of non-element.*src/ui/ui_api"},
        {"morvexui_set_input_value_float", {style, 1}, "attempted to set value of non-element.*src/ui/ui_api"},
        {"morvexui_set_input_text", {style, 0}, "attempted to set input text of non-element.*src/ui/ui_api"},
        {"morvexui_set_nav_auto", {style, 0}, "attempted to set navigation on non-element.*src/ui/ui_api"},
        {"morvexui_set_nav_none", {none, 0}, "attempted to set navigation on non-element.*src/ui/ui_api"},
        {"morvexui_set_nav", {style, 0, element}, "attempted to set navigation on non-element.*src/ui/ui_api"},
        {"morvexui_set_nav", {element, 0, style}, "attempted to set element navigation to non-element.*src/ui/ui_api"},
        {"morvexui_set_nav", {element, 0, none}, "attempted to set element navigation to non-element.*src/ui/ui_api"},
        {"morvexui_register_callback", {style, 0x80001000u, 1}, "attempted to register callback on non-element.*src/ui/ui_api"},
        // Guest memory a mod hands over is checked before it is read.
        {"morvexui_set_text", {element, outside}, "attempted to read a string outside of RDRAM.*src/ui/ui_api"},
        {"morvexui_set_text", {element, 0x00001000u}, "attempted to read a string outside of RDRAM.*src/ui/ui_api"},
        {"morvexui_create_label", {context.slot_id, root, 0x7FFFFFF0u, 0}, "attempted to read a string outside.*src/ui/ui_api"},
        {"morvexui_set_color", {element, 0x9FFFFFFEu}, "attempted to read a colour outside of RDRAM.*src/ui/ui_api"},
        {"morvexui_create_labelradio", {context.slot_id, root, 0x9FFFFFF8u, 4},
         "attempted to read a string array outside of RDRAM"},
        // Handles that do not resolve take the context errors, and so do handles
        // whose kind bits disagree with their resource's.
        {"morvexui_set_width", {element ^ 0x00100000u, 0, 0}, "Failed to get a UI resource from the current open UI context.*ui_context"},
        {"morvexui_set_width", {element & ~0x40000000u, 0, 0}, "Failed to get a UI resource from the current open UI context.*ui_context"},
        {"morvexui_create_element", {context.slot_id, style | 0x40000000u}, "Failed to get a UI resource from the current open UI context.*ui_context"},
        {"morvexui_create_button", {context.slot_id, style | 0x40000000u, label, 0}, "Failed to get a UI resource from the current open UI context.*ui_context"},
        {"morvexui_create_slider", {context.slot_id, style | 0x40000000u, 0, 0}, "Failed to get a UI resource from the current open UI context.*ui_context"},
        {"morvexui_create_imageview", {context.slot_id, style | 0x40000000u, 0}, "Failed to get a UI resource from the current open UI context.*ui_context"},
        {"morvexui_set_imageview_texture", {style | 0x40000000u, 0}, "Failed to get a UI resource from the current open UI context.*ui_context"},
    };
    // Each case dies in its own child process, so the loop goes on after every fatal call.
    // SCOPED_TRACE names the export if a case fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(mod.call_dying(c.name, c.args), ::testing::ExitedWithCode(1),
                    std::string("Fatal error in mod - ") + c.message);
    }
    // Stack arguments outside RDRAM: the slider's three words.
    mod.ctx().r29 = morvex::sign_extend_32(0x9FFFFFF8u);
    EXPECT_EXIT(
        {
            dup2(2, 1);
            mod.call("morvexui_create_slider", {context.slot_id, root, 0, 0});
        },
        ::testing::ExitedWithCode(1), "Fatal error in mod - stack arguments lie outside of RDRAM");
    // Closing here makes the loop below run with no context open.
    context.close();
    // Navigation and callbacks need an open context.
    for (const char* name : {"morvexui_register_callback", "morvexui_set_nav"}) {
        // These two exports fetch the open context even when the handles are valid, so both end
        // with the no-context message.
        EXPECT_EXIT(
            {
                dup2(2, 1);
                mod.call(name, {element, 0, element});
            },
            ::testing::ExitedWithCode(1), "Attempted to get the current UI context with no UI context open");
    }
}

} // namespace
} // namespace morvexui::test
