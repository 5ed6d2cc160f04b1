// UI exports 0 to 16: contexts, and creating and destroying the resources in
// them. The context exports take their own locks; the resource exports run
// exclusive of the frame.
#include "ui_api_guest.h"
#include "ui_api_tables.h"

#include "morvexui/ui_button.h"
#include "morvexui/ui_context.h"
#include "morvexui/ui_slider.h"
#include "morvexui/ui_state.h"
#include "morvexui/ui_widgets.h"

namespace morvexui {

namespace {

using guest::arg;
using guest::Caller;
using guest::set_result;

ContextId context_arg(const morvex_context* ctx) { return ContextId{arg(ctx, 0)}; }

Element* parent_arg(const morvex_context* ctx, const char* function, int line) {
    return guest::resolve_parent(context_arg(ctx), arg(ctx, 1), Caller{ui_api_source, line, function});
}

void result_resource(morvex_context* ctx, const Style* resource) { set_result(ctx, resource->get_resource_id().slot_id); }

void create_context_export(uint8_t*, morvex_context* ctx) { set_result(ctx, create_context().slot_id); }

void open_context_export(uint8_t*, morvex_context* ctx) { context_arg(ctx).open(); }

void close_context_export(uint8_t*, morvex_context* ctx) { context_arg(ctx).close(); }

void context_root_export(uint8_t*, morvex_context* ctx) { set_result(ctx, root_element_id.slot_id); }

void show_context_export(uint8_t*, morvex_context* ctx) { show_context(context_arg(ctx), ""); }

void hide_context_export(uint8_t*, morvex_context* ctx) { hide_context(context_arg(ctx)); }

void set_context_captures_input_export(uint8_t*, morvex_context* ctx) {
    context_arg(ctx).set_captures_input(arg(ctx, 1) != 0);
}

void set_context_captures_mouse_export(uint8_t*, morvex_context* ctx) {
    context_arg(ctx).set_captures_mouse(arg(ctx, 1) != 0);
}

void create_style_export(uint8_t*, morvex_context* ctx) { result_resource(ctx, context_arg(ctx).create_style()); }

void create_element_export(uint8_t*, morvex_context* ctx) {
    result_resource(ctx, context_arg(ctx).create_element<Element>(parent_arg(ctx, "morvexui_create_element", __LINE__),
                                                                  0u, "div", false));
}

void destroy_element_export(uint8_t*, morvex_context* ctx) {
    const Caller caller{ui_api_source, __LINE__, "morvexui_destroy_element"};
    Element* parent = guest::resolve_element(
        arg(ctx, 0), "Fatal error in mod - attempted to remove child from non-element or element not found in context",
        caller);
    Element* child = parent->find_child(ResourceId{arg(ctx, 1)});
    if (child == nullptr) guest::fatal("Fatal error in mod - attempted to remove child from wrong parent", caller);
    guest::refuse_part(child, caller);
    parent->remove_child(child->get_resource_id());
}

void create_button_export(uint8_t* rdram, morvex_context* ctx) {
    const std::string text = guest::read_string(rdram, arg(ctx, 2), Caller{ui_api_source, __LINE__, "morvexui_create_button"});
    result_resource(ctx, context_arg(ctx).create_element<Button>(parent_arg(ctx, "morvexui_create_button", __LINE__),
                                                                 text, ButtonStyle(arg(ctx, 3))));
}

void create_label_export(uint8_t* rdram, morvex_context* ctx) {
    const std::string text = guest::read_string(rdram, arg(ctx, 2), Caller{ui_api_source, __LINE__, "morvexui_create_label"});
    result_resource(ctx, context_arg(ctx).create_element<Label>(parent_arg(ctx, "morvexui_create_label", __LINE__),
                                                                text, LabelStyle(arg(ctx, 3))));
}

void create_textinput_export(uint8_t*, morvex_context* ctx) {
    result_resource(
        ctx, context_arg(ctx).create_element<TextInput>(parent_arg(ctx, "morvexui_create_textinput", __LINE__), true));
}

void create_passwordinput_export(uint8_t*, morvex_context* ctx) {
    result_resource(ctx, context_arg(ctx).create_element<TextInput>(
                             parent_arg(ctx, "morvexui_create_passwordinput", __LINE__), false));
}

void create_labelradio_export(uint8_t* rdram, morvex_context* ctx) {
    // The option texts are read first, so a bad array ends the process before
    // anything is built.
    const std::vector<std::string> options = guest::read_string_array(
        rdram, arg(ctx, 2), arg(ctx, 3), Caller{ui_api_source, __LINE__, "morvexui_create_labelradio"});
    Radio* radio = context_arg(ctx).create_element<Radio>(parent_arg(ctx, "morvexui_create_labelradio", __LINE__));
    for (const std::string& option : options) radio->add_option(option);
    result_resource(ctx, radio);
}

void create_slider_export(uint8_t* rdram, morvex_context* ctx) {
    const Caller caller{ui_api_source, __LINE__, "morvexui_create_slider"};
    const float min_value = guest::arg_float(ctx, 3);
    const float max_value = guest::stack_arg_float(rdram, ctx, 0, caller);
    const float step = guest::stack_arg_float(rdram, ctx, 1, caller);
    const float value = guest::stack_arg_float(rdram, ctx, 2, caller);
    Slider* slider = context_arg(ctx).create_element<Slider>(parent_arg(ctx, "morvexui_create_slider", __LINE__),
                                                             SliderType(arg(ctx, 2)));
    slider->set_min_value(min_value);
    slider->set_max_value(max_value);
    slider->set_step_value(step);
    slider->set_value(value);
    result_resource(ctx, slider);
}

constexpr UiExport exports[] = {
    {"morvexui_create_context", create_context_export},
    {"morvexui_open_context", open_context_export},
    {"morvexui_close_context", close_context_export},
    {"morvexui_context_root", context_root_export},
    {"morvexui_show_context", show_context_export},
    {"morvexui_hide_context", hide_context_export},
    {"morvexui_set_context_captures_input", set_context_captures_input_export},
    {"morvexui_set_context_captures_mouse", set_context_captures_mouse_export},
    {"morvexui_create_style", guest::exclusive<create_style_export>},
    {"morvexui_create_element", guest::exclusive<create_element_export>},
    {"morvexui_destroy_element", guest::exclusive<destroy_element_export>},
    {"morvexui_create_button", guest::exclusive<create_button_export>},
    {"morvexui_create_label", guest::exclusive<create_label_export>},
    {"morvexui_create_textinput", guest::exclusive<create_textinput_export>},
    {"morvexui_create_passwordinput", guest::exclusive<create_passwordinput_export>},
    {"morvexui_create_labelradio", guest::exclusive<create_labelradio_export>},
    {"morvexui_create_slider", guest::exclusive<create_slider_export>},
};

} // namespace

std::span<const UiExport> context_exports() { return exports; }

} // namespace morvexui
