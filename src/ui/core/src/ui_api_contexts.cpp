// UI exports 0 to 16: contexts, and creating and destroying the resources in
// them. The context exports take their own locks; the resource exports run
// exclusive of the frame. A mod names only contexts it created.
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
using guest::ModCall;
using guest::set_result;

// Every export that takes a context resolves a0 here, passing along the calling mod.
ContextId context_arg(const morvex_context* ctx, const ModCall& call) { return guest::own_context(arg(ctx, 0), call); }

// a1 names the parent inside the context resolved from a0. The Caller records the source line and
// export name for error reports.
Element* parent_arg(const morvex_context* ctx, const ModCall& call) {
    return guest::resolve_parent(context_arg(ctx, call), arg(ctx, 1), Caller{ui_api_source, __LINE__, call.name});
}

// The guest receives only the slot id part of the resource id.
void result_resource(morvex_context* ctx, const Style* resource) { set_result(ctx, resource->get_resource_id().slot_id); }

// Returns the new context's slot id. The context is created for call.mod.
void create_context_export(uint8_t*, morvex_context* ctx, const ModCall& call) {
    set_result(ctx, create_mod_context(call.mod).slot_id);
}

void open_context_export(uint8_t*, morvex_context* ctx, const ModCall& call) { context_arg(ctx, call).open(); }

void close_context_export(uint8_t*, morvex_context* ctx, const ModCall& call) { context_arg(ctx, call).close(); }

// a0 is not read, so every call returns the same fixed root id.
void context_root_export(uint8_t*, morvex_context* ctx) { set_result(ctx, root_element_id.slot_id); }

void show_context_export(uint8_t*, morvex_context* ctx, const ModCall& call) {
    show_context(context_arg(ctx, call), "");
}

void hide_context_export(uint8_t*, morvex_context* ctx, const ModCall& call) { hide_context(context_arg(ctx, call)); }

void set_context_captures_input_export(uint8_t*, morvex_context* ctx, const ModCall& call) {
    // Any nonzero a1 turns capture on, and zero turns it off.
    context_arg(ctx, call).set_captures_input(arg(ctx, 1) != 0);
}

void set_context_captures_mouse_export(uint8_t*, morvex_context* ctx, const ModCall& call) {
    context_arg(ctx, call).set_captures_mouse(arg(ctx, 1) != 0);
}

void create_style_export(uint8_t*, morvex_context* ctx, const ModCall& call) {
    result_resource(ctx, context_arg(ctx, call).create_style());
}

void create_element_export(uint8_t*, morvex_context* ctx, const ModCall& call) {
    result_resource(ctx, context_arg(ctx, call).create_element<Element>(parent_arg(ctx, call), 0u, "div", false));
}

// a0 names the parent and a1 the child. If the child is not a direct child that find_child can
// locate, the mod gets a fatal error. refuse_part runs on the child before it is removed. Nothing
// is returned.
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

void create_button_export(uint8_t* rdram, morvex_context* ctx, const ModCall& call) {
    // a2 is the guest address of the label text, and it is read before the element is built. a3 is
    // converted directly to ButtonStyle.
    const std::string text = guest::read_string(rdram, arg(ctx, 2), Caller{ui_api_source, __LINE__, "morvexui_create_button"});
    result_resource(
        ctx, context_arg(ctx, call).create_element<Button>(parent_arg(ctx, call), text, ButtonStyle(arg(ctx, 3))));
}

void create_label_export(uint8_t* rdram, morvex_context* ctx, const ModCall& call) {
    const std::string text = guest::read_string(rdram, arg(ctx, 2), Caller{ui_api_source, __LINE__, "morvexui_create_label"});
    result_resource(ctx,
                    context_arg(ctx, call).create_element<Label>(parent_arg(ctx, call), text, LabelStyle(arg(ctx, 3))));
}

void create_textinput_export(uint8_t*, morvex_context* ctx, const ModCall& call) {
    // true makes a visible text input. The password export below passes false.
    result_resource(ctx, context_arg(ctx, call).create_element<TextInput>(parent_arg(ctx, call), true));
}

void create_passwordinput_export(uint8_t*, morvex_context* ctx, const ModCall& call) {
    result_resource(ctx, context_arg(ctx, call).create_element<TextInput>(parent_arg(ctx, call), false));
}

void create_labelradio_export(uint8_t* rdram, morvex_context* ctx, const ModCall& call) {
    // The option texts are read first, so a bad array ends the process before
    // anything is built.
    const std::vector<std::string> options = guest::read_string_array(
        rdram, arg(ctx, 2), arg(ctx, 3), Caller{ui_api_source, __LINE__, "morvexui_create_labelradio"});
    Radio* radio = context_arg(ctx, call).create_element<Radio>(parent_arg(ctx, call));
    // Options are added in array order, so the first string becomes the first option.
    for (const std::string& option : options) radio->add_option(option);
    result_resource(ctx, radio);
}

// a2 is the slider type and a3, read as a float, is the minimum. Stack slots 0, 1 and 2 hold the
// maximum, step and starting value. All of these are read before the slider is created.
void create_slider_export(uint8_t* rdram, morvex_context* ctx, const ModCall& call) {
    const Caller caller{ui_api_source, __LINE__, "morvexui_create_slider"};
    const float min_value = guest::arg_float(ctx, 3);
    const float max_value = guest::stack_arg_float(rdram, ctx, 0, caller);
    const float step = guest::stack_arg_float(rdram, ctx, 1, caller);
    const float value = guest::stack_arg_float(rdram, ctx, 2, caller);
    Slider* slider = context_arg(ctx, call).create_element<Slider>(parent_arg(ctx, call), SliderType(arg(ctx, 2)));
    // The range and step are set before the value, so set_value sees the final minimum, maximum
    // and step.
    slider->set_min_value(min_value);
    slider->set_max_value(max_value);
    slider->set_step_value(step);
    slider->set_value(value);
    result_resource(ctx, slider);
}

// Each row pairs an exported name with its handler. The first eight rows use own_locks_row and the
// other nine use exclusive_row.
constexpr UiExport exports[] = {
    own_locks_row<"morvexui_create_context", create_context_export>,
    own_locks_row<"morvexui_open_context", open_context_export>,
    own_locks_row<"morvexui_close_context", close_context_export>,
    own_locks_row<"morvexui_context_root", context_root_export>,
    own_locks_row<"morvexui_show_context", show_context_export>,
    own_locks_row<"morvexui_hide_context", hide_context_export>,
    own_locks_row<"morvexui_set_context_captures_input", set_context_captures_input_export>,
    own_locks_row<"morvexui_set_context_captures_mouse", set_context_captures_mouse_export>,
    exclusive_row<"morvexui_create_style", create_style_export>,
    exclusive_row<"morvexui_create_element", create_element_export>,
    exclusive_row<"morvexui_destroy_element", destroy_element_export>,
    exclusive_row<"morvexui_create_button", create_button_export>,
    exclusive_row<"morvexui_create_label", create_label_export>,
    exclusive_row<"morvexui_create_textinput", create_textinput_export>,
    exclusive_row<"morvexui_create_passwordinput", create_passwordinput_export>,
    exclusive_row<"morvexui_create_labelradio", create_labelradio_export>,
    exclusive_row<"morvexui_create_slider", create_slider_export>,
};

} // namespace

// A span over a static array, so it stays valid for the life of the program.
std::span<const UiExport> context_exports() { return exports; }

} // namespace morvexui
