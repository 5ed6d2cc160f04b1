// UI exports 76 and 88 to 97: an element's text, input values, navigation and
// the mod callbacks registered on it. a0 must name an element of the open
// context (or 0xFFFFFFFE, its root). Each runs exclusive of the frame.
#include "ui_api_guest.h"
#include "ui_api_tables.h"

#include "morvexui/ui_context.h"

namespace morvexui {

namespace {

using guest::arg;
using guest::Caller;

// Resolves a0 to an element and reports message as fatal if a0 names none. Callers pass __LINE__
// so the report points at their own export.
Element* element_arg(const morvex_context* ctx, const char* message, const char* function, int line) {
    return guest::resolve_element(arg(ctx, 0), message, Caller{ui_api_source, line, function});
}

// Shared messages: the u32 and float getters use one, the u32 and float setters use another, and
// the three navigation exports use the third.
constexpr const char* get_value_message =
    "Fatal error in mod - attempted to get value of non-element or element not found in context";
constexpr const char* set_value_message =
    "Fatal error in mod - attempted to set value of non-element or element not found in context";
constexpr const char* navigation_message =
    "Fatal error in mod - attempted to set navigation on non-element or element not found in context";

// Kept in its own one-row table so register_ui_exports can register set_text between the two style
// tables.
void set_text_adapter(uint8_t* rdram, morvex_context* ctx) {
    Element* element = element_arg(
        ctx, "Fatal error in mod - attempted to set text of non-element or element not found in context",
        "morvexui_set_text", __LINE__);
    element->set_text(guest::read_string(rdram, arg(ctx, 1), Caller{ui_api_source, __LINE__, "morvexui_set_text"}));
}

void get_input_value_u32_export(uint8_t*, morvex_context* ctx) {
    Element* element = element_arg(ctx, get_value_message, "morvexui_get_input_value_u32", __LINE__);
    guest::set_result(ctx, element->get_input_value_u32());
}

void get_input_value_float_export(uint8_t*, morvex_context* ctx) {
    Element* element = element_arg(ctx, get_value_message, "morvexui_get_input_value_float", __LINE__);
    // The float result is returned through set_result_float, not the integer result path.
    guest::set_result_float(ctx, element->get_input_value_float());
}

void get_input_text_export(uint8_t* rdram, morvex_context* ctx) {
    Element* element = element_arg(
        ctx, "Fatal error in mod - attempted to get input text of non-element or element not found in context",
        "morvexui_get_input_text", __LINE__);
    // The text is copied into guest memory by new_text, and the guest receives new_text's return
    // value.
    guest::set_result(ctx, guest::new_text(rdram, element->get_input_text()));
}

void set_input_value_u32_export(uint8_t*, morvex_context* ctx) {
    Element* element = element_arg(ctx, set_value_message, "morvexui_set_input_value_u32", __LINE__);
    // arg gives an integer here, so this reaches the integer form of set_input_value. The float
    // export below supplies arg_float instead.
    element->set_input_value(arg(ctx, 1));
}

void set_input_value_float_export(uint8_t*, morvex_context* ctx) {
    Element* element = element_arg(ctx, set_value_message, "morvexui_set_input_value_float", __LINE__);
    element->set_input_value(guest::arg_float(ctx, 1));
}

void set_input_text_export(uint8_t* rdram, morvex_context* ctx) {
    Element* element = element_arg(
        ctx, "Fatal error in mod - attempted to set input text of non-element or element not found in context",
        "morvexui_set_input_text", __LINE__);
    element->set_input_text(
        guest::read_string(rdram, arg(ctx, 1), Caller{ui_api_source, __LINE__, "morvexui_set_input_text"}));
}

void set_nav_auto_export(uint8_t*, morvex_context* ctx) {
    // The current context is fetched and discarded, so whatever get_current_context enforces
    // happens before a0 is resolved.
    get_current_context();
    // a1 converts directly to NavDirection: 0 up, 1 right, 2 down, 3 left.
    element_arg(ctx, navigation_message, "morvexui_set_nav_auto", __LINE__)->set_nav_auto(NavDirection(arg(ctx, 1)));
}

void set_nav_none_export(uint8_t*, morvex_context* ctx) {
    get_current_context();
    element_arg(ctx, navigation_message, "morvexui_set_nav_none", __LINE__)->set_nav_none(NavDirection(arg(ctx, 1)));
}

void set_nav_export(uint8_t*, morvex_context* ctx) {
    get_current_context();
    Element* element = element_arg(ctx, navigation_message, "morvexui_set_nav", __LINE__);
    // a2 names the target and is resolved the same way as a0, with its own message.
    Element* target = guest::resolve_element(arg(ctx, 2),
                                             "Fatal error in mod - attempted to set element navigation to non-element "
                                             "or target element not found in context",
                                             Caller{ui_api_source, __LINE__, "morvexui_set_nav"});
    element->set_nav(NavDirection(arg(ctx, 1)), target);
}

void register_callback_export(uint8_t*, morvex_context* ctx) {
    // The context is kept and passed to register_callback together with a1 and a2.
    const ContextId context = get_current_context();
    Element* element = element_arg(
        ctx, "Fatal error in mod - attempted to register callback on non-element or element not found in context",
        "morvexui_register_callback", __LINE__);
    element->register_callback(context, arg(ctx, 1), arg(ctx, 2));
}

constexpr UiExport text_export[] = {exclusive_row<"morvexui_set_text", set_text_adapter>};

// Ten rows, all of them exclusive. Together with set_text they make up exports 76 and 88 to 97.
constexpr UiExport exports[] = {
    exclusive_row<"morvexui_get_input_value_u32", get_input_value_u32_export>,
    exclusive_row<"morvexui_get_input_value_float", get_input_value_float_export>,
    exclusive_row<"morvexui_get_input_text", get_input_text_export>,
    exclusive_row<"morvexui_set_input_value_u32", set_input_value_u32_export>,
    exclusive_row<"morvexui_set_input_value_float", set_input_value_float_export>,
    exclusive_row<"morvexui_set_input_text", set_input_text_export>,
    exclusive_row<"morvexui_set_nav_auto", set_nav_auto_export>,
    exclusive_row<"morvexui_set_nav_none", set_nav_none_export>,
    exclusive_row<"morvexui_set_nav", set_nav_export>,
    exclusive_row<"morvexui_register_callback", register_callback_export>,
};

} // namespace

// Both return spans over static arrays, so the spans stay valid for the life of the program.
std::span<const UiExport> set_text_export() { return text_export; }
std::span<const UiExport> element_exports() { return exports; }

} // namespace morvexui
