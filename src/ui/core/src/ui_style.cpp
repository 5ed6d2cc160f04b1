/*
 * Records styling on an element as toolkit properties in property_map, converting this library's
 * units, enums and colours into toolkit Property values. A later write to the same property
 * replaces the earlier one. Shorthand setters fan out to the per-side or per-corner setters. Enum
 * setters turn out-of-range values into a default keyword, and setters with switch-only handling
 * write nothing for an unlisted value.
 */
#include "morvexui/ui_style.h"

#include "morvexui/ui_element.h"

namespace morvexui {

using uikit::Property;
using uikit::PropertyId;

namespace {

// Px, Dp and Percent map to toolkit lengths; any other unit value stores a plain number.
Property length(float value, Unit unit) {
    switch (unit) {
    case Unit::Px: return Property::length(value, uikit::Unit::Px);
    case Unit::Dp: return Property::length(value, uikit::Unit::Dp);
    case Unit::Percent: return Property::length(value, uikit::Unit::Percent);
    }
    return Property::make_number(value);
}

// Wraps a raw keyword index; callers pass the toolkit enum value as an int.
Property keyword(int index) { return Property::make_keyword(index); }

Property auto_keyword() { return Property::make_keyword(uikit::keyword_auto); }

Property colour(const Color& c) { return Property::make_colour(uikit::Colourb{c.r, c.g, c.b, c.a}); }

// Navigation properties by direction; none for a direction outside the four.
bool nav_property(NavDirection direction, PropertyId& out) {
    switch (direction) {
    case NavDirection::Up: out = PropertyId::NavUp; return true;
    case NavDirection::Right: out = PropertyId::NavRight; return true;
    case NavDirection::Down: out = PropertyId::NavDown; return true;
    case NavDirection::Left: out = PropertyId::NavLeft; return true;
    }
    return false;
}

} // namespace

// Assignment into the map, so setting the same property twice keeps only the last value.
void Style::set_property(PropertyId property, const Property& value) { property_map[property] = value; }

void Style::set_nav_auto(NavDirection direction) {
    PropertyId property;
    // A direction outside the four leaves the navigation properties untouched.
    if (nav_property(direction, property)) set_property(property, keyword(int(uikit::Nav::Auto)));
}

void Style::set_nav_none(NavDirection direction) {
    PropertyId property;
    if (nav_property(direction, property)) set_property(property, keyword(int(uikit::Nav::None)));
}

void Style::set_nav(NavDirection direction, Element* target) {
    PropertyId property;
    // Builds an id selector from the target's id, e.g. id "ok" gives "#ok". target is
    // dereferenced, so it must not be null.
    if (nav_property(direction, property)) set_property(property, Property::make_string("#" + target->get_id()));
}

void Style::set_nav_manual(NavDirection direction, const std::string& target) {
    PropertyId property;
    // The target string is stored as given, with no "#" added.
    if (nav_property(direction, property)) set_property(property, Property::make_string(target));
}

// Only Visible and Hidden are written; any other value sets nothing.
void Style::set_visibility(Visibility visibility) {
    switch (visibility) {
    case Visibility::Visible: set_property(PropertyId::Visibility, keyword(int(uikit::Visibility::Visible))); break;
    case Visibility::Hidden: set_property(PropertyId::Visibility, keyword(int(uikit::Visibility::Hidden))); break;
    }
}

void Style::set_position(Position position) {
    switch (position) {
    case Position::Absolute: set_property(PropertyId::Position, keyword(int(uikit::Position::Absolute))); break;
    case Position::Relative: set_property(PropertyId::Position, keyword(int(uikit::Position::Relative))); break;
    }
}

void Style::set_left(float value, Unit unit) { set_property(PropertyId::Left, length(value, unit)); }
void Style::set_top(float value, Unit unit) { set_property(PropertyId::Top, length(value, unit)); }
void Style::set_right(float value, Unit unit) { set_property(PropertyId::Right, length(value, unit)); }
void Style::set_bottom(float value, Unit unit) { set_property(PropertyId::Bottom, length(value, unit)); }
void Style::set_width(float value, Unit unit) { set_property(PropertyId::Width, length(value, unit)); }
void Style::set_width_auto() { set_property(PropertyId::Width, auto_keyword()); }
void Style::set_height(float value, Unit unit) { set_property(PropertyId::Height, length(value, unit)); }
void Style::set_height_auto() { set_property(PropertyId::Height, auto_keyword()); }
void Style::set_min_width(float value, Unit unit) { set_property(PropertyId::MinWidth, length(value, unit)); }
void Style::set_min_height(float value, Unit unit) { set_property(PropertyId::MinHeight, length(value, unit)); }
void Style::set_max_width(float value, Unit unit) { set_property(PropertyId::MaxWidth, length(value, unit)); }
void Style::set_max_height(float value, Unit unit) { set_property(PropertyId::MaxHeight, length(value, unit)); }

// Writes the same length to all four sides, so 4dp gives 4dp left, top, right and bottom.
void Style::set_padding(float value, Unit unit) {
    set_padding_left(value, unit);
    set_padding_top(value, unit);
    set_padding_right(value, unit);
    set_padding_bottom(value, unit);
}
void Style::set_padding_left(float value, Unit unit) { set_property(PropertyId::PaddingLeft, length(value, unit)); }
void Style::set_padding_top(float value, Unit unit) { set_property(PropertyId::PaddingTop, length(value, unit)); }
void Style::set_padding_right(float value, Unit unit) { set_property(PropertyId::PaddingRight, length(value, unit)); }
void Style::set_padding_bottom(float value, Unit unit) { set_property(PropertyId::PaddingBottom, length(value, unit)); }

void Style::set_margin(float value, Unit unit) {
    set_margin_left(value, unit);
    set_margin_top(value, unit);
    set_margin_right(value, unit);
    set_margin_bottom(value, unit);
}
void Style::set_margin_left(float value, Unit unit) { set_property(PropertyId::MarginLeft, length(value, unit)); }
void Style::set_margin_top(float value, Unit unit) { set_property(PropertyId::MarginTop, length(value, unit)); }
void Style::set_margin_right(float value, Unit unit) { set_property(PropertyId::MarginRight, length(value, unit)); }
void Style::set_margin_bottom(float value, Unit unit) { set_property(PropertyId::MarginBottom, length(value, unit)); }
// Sets all four margins to the auto keyword.
void Style::set_margin_auto() {
    set_margin_left_auto();
    set_margin_top_auto();
    set_margin_right_auto();
    set_margin_bottom_auto();
}
void Style::set_margin_left_auto() { set_property(PropertyId::MarginLeft, auto_keyword()); }
void Style::set_margin_top_auto() { set_property(PropertyId::MarginTop, auto_keyword()); }
void Style::set_margin_right_auto() { set_property(PropertyId::MarginRight, auto_keyword()); }
void Style::set_margin_bottom_auto() { set_property(PropertyId::MarginBottom, auto_keyword()); }

void Style::set_border_width(float value, Unit unit) {
    set_border_top_width(value, unit);
    set_border_bottom_width(value, unit);
    set_border_left_width(value, unit);
    set_border_right_width(value, unit);
}
void Style::set_border_left_width(float value, Unit unit) { set_property(PropertyId::BorderLeftWidth, length(value, unit)); }
void Style::set_border_top_width(float value, Unit unit) { set_property(PropertyId::BorderTopWidth, length(value, unit)); }
void Style::set_border_right_width(float value, Unit unit) {
    set_property(PropertyId::BorderRightWidth, length(value, unit));
}
void Style::set_border_bottom_width(float value, Unit unit) {
    set_property(PropertyId::BorderBottomWidth, length(value, unit));
}

// Gives every corner the same radius; a 16dp square with 8dp corners draws as a circle.
void Style::set_border_radius(float value, Unit unit) {
    set_border_top_left_radius(value, unit);
    set_border_top_right_radius(value, unit);
    set_border_bottom_left_radius(value, unit);
    set_border_bottom_right_radius(value, unit);
}
void Style::set_border_top_left_radius(float value, Unit unit) {
    set_property(PropertyId::BorderTopLeftRadius, length(value, unit));
}
void Style::set_border_top_right_radius(float value, Unit unit) {
    set_property(PropertyId::BorderTopRightRadius, length(value, unit));
}
void Style::set_border_bottom_left_radius(float value, Unit unit) {
    set_property(PropertyId::BorderBottomLeftRadius, length(value, unit));
}
void Style::set_border_bottom_right_radius(float value, Unit unit) {
    set_property(PropertyId::BorderBottomRightRadius, length(value, unit));
}

// Colour channels are copied in r, g, b, a order into the toolkit's byte colour.
void Style::set_background_color(const Color& color) { set_property(PropertyId::BackgroundColor, colour(color)); }
void Style::set_border_color(const Color& color) {
    set_border_top_color(color);
    set_border_bottom_color(color);
    set_border_left_color(color);
    set_border_right_color(color);
}
void Style::set_border_left_color(const Color& color) { set_property(PropertyId::BorderLeftColor, colour(color)); }
void Style::set_border_top_color(const Color& color) { set_property(PropertyId::BorderTopColor, colour(color)); }
void Style::set_border_right_color(const Color& color) { set_property(PropertyId::BorderRightColor, colour(color)); }
void Style::set_border_bottom_color(const Color& color) { set_property(PropertyId::BorderBottomColor, colour(color)); }
void Style::set_color(const Color& color) { set_property(PropertyId::Color, colour(color)); }

// Cursor::None stores an empty cursor string, not a removed property.
void Style::set_cursor(Cursor cursor) {
    switch (cursor) {
    case Cursor::None: set_property(PropertyId::Cursor, Property::make_string("")); break;
    case Cursor::Pointer: set_property(PropertyId::Cursor, Property::make_string("pointer")); break;
    }
}

// The opacity is stored as a plain number; this code does no clamping.
void Style::set_opacity(float opacity) { set_property(PropertyId::Opacity, Property::make_number(opacity)); }

// Values up to TableCell are passed as the keyword index unchanged, so the two enums must share
// order. Any larger value becomes the index of Display::Block.
void Style::set_display(Display display) {
    const uint32_t value = uint32_t(display);
    set_property(PropertyId::Display, keyword(value <= uint32_t(Display::TableCell) ? int(value) : int(Display::Block)));
}

// Values up to SpaceEvenly pass through as indices; anything larger becomes the toolkit's
// FlexStart.
void Style::set_justify_content(JustifyContent justify) {
    const uint32_t value = uint32_t(justify);
    set_property(PropertyId::JustifyContent,
                 keyword(value <= uint32_t(JustifyContent::SpaceEvenly) ? int(value) : int(uikit::JustifyContent::FlexStart)));
}

void Style::set_flex_grow(float grow) { set_property(PropertyId::FlexGrow, Property::make_number(grow)); }
void Style::set_flex_shrink(float shrink) { set_property(PropertyId::FlexShrink, Property::make_number(shrink)); }
void Style::set_flex_basis_auto() { set_property(PropertyId::FlexBasis, auto_keyword()); }
void Style::set_flex_basis(float basis, Unit unit) { set_property(PropertyId::FlexBasis, length(basis, unit)); }

// The two-argument form sets the basis to auto, e.g. set_flex(1, 0) means grow 1, shrink 0, basis
// auto.
void Style::set_flex(float grow, float shrink) {
    set_flex_grow(grow);
    set_flex_shrink(shrink);
    set_flex_basis_auto();
}

// The four-argument form sets an explicit basis length instead of auto.
void Style::set_flex(float grow, float shrink, float basis, Unit basis_unit) {
    set_flex_grow(grow);
    set_flex_shrink(shrink);
    set_flex_basis(basis, basis_unit);
}

// Mapped case by case rather than by index; an unlisted value returns without writing anything.
void Style::set_flex_direction(FlexDirection direction) {
    uikit::FlexDirection toolkit;
    switch (direction) {
    case FlexDirection::Row: toolkit = uikit::FlexDirection::Row; break;
    case FlexDirection::Column: toolkit = uikit::FlexDirection::Column; break;
    case FlexDirection::RowReverse: toolkit = uikit::FlexDirection::RowReverse; break;
    case FlexDirection::ColumnReverse: toolkit = uikit::FlexDirection::ColumnReverse; break;
    default: return;
    }
    set_property(PropertyId::FlexDirection, keyword(int(toolkit)));
}

// Values up to Stretch pass through as indices; larger ones become the toolkit's FlexStart.
void Style::set_align_items(AlignItems align) {
    const uint32_t value = uint32_t(align);
    set_property(PropertyId::AlignItems,
                 keyword(value <= uint32_t(AlignItems::Stretch) ? int(value) : int(uikit::AlignItems::FlexStart)));
}

namespace {
// Shared by both axes: values up to Scroll pass through, and anything larger becomes the toolkit's
// Visible.
Property overflow_keyword(Overflow overflow) {
    const uint32_t value = uint32_t(overflow);
    return keyword(value <= uint32_t(Overflow::Scroll) ? int(value) : int(uikit::Overflow::Visible));
}
} // namespace

void Style::set_overflow(Overflow overflow) {
    set_overflow_x(overflow);
    set_overflow_y(overflow);
}
void Style::set_overflow_x(Overflow overflow) { set_property(PropertyId::OverflowX, overflow_keyword(overflow)); }
void Style::set_overflow_y(Overflow overflow) { set_property(PropertyId::OverflowY, overflow_keyword(overflow)); }

void Style::set_font_size(float size, Unit unit) { set_property(PropertyId::FontSize, length(size, unit)); }
void Style::set_letter_spacing(float spacing, Unit unit) {
    set_property(PropertyId::LetterSpacing, length(spacing, unit));
}
void Style::set_line_height(float height, Unit unit) { set_property(PropertyId::LineHeight, length(height, unit)); }

// Only Normal and Italic are written; any other value sets nothing.
void Style::set_font_style(FontStyle style) {
    switch (style) {
    case FontStyle::Normal: set_property(PropertyId::FontStyle, keyword(int(uikit::FontStyle::Normal))); break;
    case FontStyle::Italic: set_property(PropertyId::FontStyle, keyword(int(uikit::FontStyle::Italic))); break;
    }
}

// The toolkit keeps a weight as its number in the keyword slot.
void Style::set_font_weight(uint32_t weight) { set_property(PropertyId::FontWeight, keyword(int(uint16_t(weight)))); }

// The view is copied into a std::string, so the caller's buffer need not outlive the call.
void Style::set_font_family(std::string_view family) {
    set_property(PropertyId::FontFamily, Property::make_string(std::string(family)));
}

// Values up to Justify pass through as indices; larger ones become the toolkit's Left.
void Style::set_text_align(TextAlign align) {
    const uint32_t value = uint32_t(align);
    set_property(PropertyId::TextAlign,
                 keyword(value <= uint32_t(TextAlign::Justify) ? int(value) : int(uikit::TextAlign::Left)));
}

// Values up to Lowercase pass through as indices; larger ones become the toolkit's None.
void Style::set_text_transform(TextTransform transform) {
    const uint32_t value = uint32_t(transform);
    set_property(PropertyId::TextTransform,
                 keyword(value <= uint32_t(TextTransform::Lowercase) ? int(value) : int(uikit::TextTransform::None)));
}

// Sets the row and column gaps to the same length.
void Style::set_gap(float size, Unit unit) {
    set_row_gap(size, unit);
    set_column_gap(size, unit);
}
void Style::set_row_gap(float size, Unit unit) { set_property(PropertyId::RowGap, length(size, unit)); }
void Style::set_column_gap(float size, Unit unit) { set_property(PropertyId::ColumnGap, length(size, unit)); }

// Values up to Clone pass through as indices; larger ones become the toolkit's None.
void Style::set_drag(Drag drag) {
    const uint32_t value = uint32_t(drag);
    set_property(PropertyId::Drag, keyword(value <= uint32_t(Drag::Clone) ? int(value) : int(uikit::Drag::None)));
}

// Any value other than TabIndex::Auto is stored as the toolkit's None.
void Style::set_tab_index(TabIndex index) {
    set_property(PropertyId::TabIndex,
                 keyword(index == TabIndex::Auto ? int(uikit::TabIndex::Auto) : int(uikit::TabIndex::None)));
}
void Style::set_tab_index_auto() { set_tab_index(TabIndex::Auto); }
void Style::set_tab_index_none() { set_tab_index(TabIndex::None); }

// false stores Focus::None and true stores Focus::Auto.
void Style::set_focusable(bool focusable) {
    set_property(PropertyId::Focus, keyword(focusable ? int(uikit::Focus::Auto) : int(uikit::Focus::None)));
}

} // namespace morvexui
