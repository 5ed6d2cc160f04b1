// UI exports 17 to 75 and 77 to 87: the style setters. Each resolves a0 to any
// resource of the open context (its root for 0xFFFFFFFE) and calls the Style
// setter of the same name with the arguments decoded by the setter's kind,
// exclusive of the frame.
#include "ui_api_guest.h"
#include "ui_api_tables.h"

#include <iterator>

namespace morvexui {

namespace {

using guest::arg;
using guest::arg_float;

// a0: the resource the setter changes.
Style* target(const morvex_context* ctx, const guest::ModCall& call) {
    // Each setter resolves a0 on its own, under rule R, with the caller line taken here and the
    // export's name.
    return guest::resolve_resource(arg(ctx, 0), guest::Caller{ui_api_source, __LINE__, call.name});
}

// a1 value (float), a2 unit.
template <void (Style::*Setter)(float, Unit)>
void length_export(uint8_t*, morvex_context* ctx, const guest::ModCall& call) {
    (target(ctx, call)->*Setter)(arg_float(ctx, 1), Unit(arg(ctx, 2)));
}

// The setter takes no argument, so a1 to a3 are ignored.
template <void (Style::*Setter)()>
void auto_export(uint8_t*, morvex_context* ctx, const guest::ModCall& call) {
    (target(ctx, call)->*Setter)();
}

// a1 the guest address of four bytes r, g, b, a.
template <void (Style::*Setter)(const Color&)>
void color_export(uint8_t* rdram, morvex_context* ctx, const guest::ModCall& call) {
    // The colour is read and checked before a0 is resolved, so a bad colour address is fatal even
    // when the handle is valid.
    const Color color = guest::read_color(rdram, arg(ctx, 1), guest::Caller{ui_api_source, __LINE__, call.name});
    (target(ctx, call)->*Setter)(color);
}

// a1 value (float).
template <void (Style::*Setter)(float)>
void number_export(uint8_t*, morvex_context* ctx, const guest::ModCall& call) {
    (target(ctx, call)->*Setter)(arg_float(ctx, 1));
}

// a1 a 32-bit enumeration or integer; the setter handles values past its list.
template <typename Value, void (Style::*Setter)(Value)>
void keyword_export(uint8_t*, morvex_context* ctx, const guest::ModCall& call) {
    (target(ctx, call)->*Setter)(Value(arg(ctx, 1)));
}

// The setter name is stringized twice over: MORVEXUI_LENGTH(set_left) gives a row named
// "morvexui_set_left" that runs length_export<&Style::set_left> exclusive of the frame.
#define MORVEXUI_LENGTH(setter) exclusive_row<"morvexui_" #setter, length_export<&Style::setter>>
#define MORVEXUI_AUTO(setter) exclusive_row<"morvexui_" #setter, auto_export<&Style::setter>>
#define MORVEXUI_COLOR(setter) exclusive_row<"morvexui_" #setter, color_export<&Style::setter>>
#define MORVEXUI_NUMBER(setter) exclusive_row<"morvexui_" #setter, number_export<&Style::setter>>
#define MORVEXUI_KEYWORD(setter, type) exclusive_row<"morvexui_" #setter, keyword_export<type, &Style::setter>>

// The row order fixes the export numbers: set_visibility is 17 and set_overflow_y is 75.
constexpr UiExport before_text[] = {
    MORVEXUI_KEYWORD(set_visibility, Visibility),
    MORVEXUI_KEYWORD(set_position, Position),
    MORVEXUI_LENGTH(set_left),
    MORVEXUI_LENGTH(set_top),
    MORVEXUI_LENGTH(set_right),
    MORVEXUI_LENGTH(set_bottom),
    MORVEXUI_LENGTH(set_width),
    MORVEXUI_AUTO(set_width_auto),
    MORVEXUI_LENGTH(set_height),
    MORVEXUI_AUTO(set_height_auto),
    MORVEXUI_LENGTH(set_min_width),
    MORVEXUI_LENGTH(set_min_height),
    MORVEXUI_LENGTH(set_max_width),
    MORVEXUI_LENGTH(set_max_height),
    MORVEXUI_LENGTH(set_padding),
    MORVEXUI_LENGTH(set_padding_left),
    MORVEXUI_LENGTH(set_padding_top),
    MORVEXUI_LENGTH(set_padding_right),
    MORVEXUI_LENGTH(set_padding_bottom),
    MORVEXUI_LENGTH(set_margin),
    MORVEXUI_LENGTH(set_margin_left),
    MORVEXUI_LENGTH(set_margin_top),
    MORVEXUI_LENGTH(set_margin_right),
    MORVEXUI_LENGTH(set_margin_bottom),
    MORVEXUI_AUTO(set_margin_auto),
    MORVEXUI_AUTO(set_margin_left_auto),
    MORVEXUI_AUTO(set_margin_top_auto),
    MORVEXUI_AUTO(set_margin_right_auto),
    MORVEXUI_AUTO(set_margin_bottom_auto),
    MORVEXUI_LENGTH(set_border_width),
    MORVEXUI_LENGTH(set_border_left_width),
    MORVEXUI_LENGTH(set_border_top_width),
    MORVEXUI_LENGTH(set_border_right_width),
    MORVEXUI_LENGTH(set_border_bottom_width),
    MORVEXUI_LENGTH(set_border_radius),
    MORVEXUI_LENGTH(set_border_top_left_radius),
    MORVEXUI_LENGTH(set_border_top_right_radius),
    MORVEXUI_LENGTH(set_border_bottom_left_radius),
    MORVEXUI_LENGTH(set_border_bottom_right_radius),
    MORVEXUI_COLOR(set_background_color),
    MORVEXUI_COLOR(set_border_color),
    MORVEXUI_COLOR(set_border_left_color),
    MORVEXUI_COLOR(set_border_top_color),
    MORVEXUI_COLOR(set_border_right_color),
    MORVEXUI_COLOR(set_border_bottom_color),
    MORVEXUI_COLOR(set_color),
    MORVEXUI_KEYWORD(set_cursor, Cursor),
    MORVEXUI_NUMBER(set_opacity),
    MORVEXUI_KEYWORD(set_display, Display),
    MORVEXUI_KEYWORD(set_justify_content, JustifyContent),
    MORVEXUI_NUMBER(set_flex_grow),
    MORVEXUI_NUMBER(set_flex_shrink),
    MORVEXUI_AUTO(set_flex_basis_auto),
    MORVEXUI_LENGTH(set_flex_basis),
    MORVEXUI_KEYWORD(set_flex_direction, FlexDirection),
    MORVEXUI_KEYWORD(set_align_items, AlignItems),
    MORVEXUI_KEYWORD(set_overflow, Overflow),
    MORVEXUI_KEYWORD(set_overflow_x, Overflow),
    MORVEXUI_KEYWORD(set_overflow_y, Overflow),
};

// These rows follow morvexui_set_text: set_font_size is 77 and set_tab_index is 87.
constexpr UiExport after_text[] = {
    MORVEXUI_LENGTH(set_font_size),
    MORVEXUI_LENGTH(set_letter_spacing),
    MORVEXUI_LENGTH(set_line_height),
    MORVEXUI_KEYWORD(set_font_style, FontStyle),
    MORVEXUI_KEYWORD(set_font_weight, uint32_t),
    MORVEXUI_KEYWORD(set_text_align, TextAlign),
    MORVEXUI_LENGTH(set_gap),
    MORVEXUI_LENGTH(set_row_gap),
    MORVEXUI_LENGTH(set_column_gap),
    MORVEXUI_KEYWORD(set_drag, Drag),
    MORVEXUI_KEYWORD(set_tab_index, TabIndex),
};

// The static_assert catches any row added or removed, since that would shift every later export
// number.
static_assert(std::size(before_text) == 59 && std::size(after_text) == 11, "70 style setters");

#undef MORVEXUI_LENGTH
#undef MORVEXUI_AUTO
#undef MORVEXUI_COLOR
#undef MORVEXUI_NUMBER
#undef MORVEXUI_KEYWORD

} // namespace

// Both spans view static constexpr arrays, so they stay valid for the whole run.
std::span<const UiExport> style_exports_before_text() { return before_text; }
std::span<const UiExport> style_exports_after_text() { return after_text; }

} // namespace morvexui
