/*
 * Declares Color, the fixed-width enums that the style setters take, and Style, which stores a map
 * from toolkit property id to property value plus the resource id its owning context gives it.
 * Style cannot be copied, so each style or element is a single object that callers reach by
 * pointer or through its resource id. set_property, the navigation setters and is_element are
 * virtual, so a subclass can act on each value as it is set and can report itself as an element.
 * properties() gives read-only access to everything recorded, ordered by property id.
 */
#pragma once
// A set of style property values kept by the program, and the base of every UI
// resource. A plain style only records values; an element also applies each to
// its toolkit element at once (set_property is virtual), and applies recorded
// sub-styles while their pseudo-style names are on.
#include "morvexui/ui_handles.h"

#include "uikit/property.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace morvexui {

// An 8-bit-per-channel colour. Alpha defaults to 255, so a colour built from r, g and b only is
// fully opaque. The defaulted equality compares all four channels.
struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
    bool operator==(const Color&) const = default;
};

// The values menus and mods pass; out-of-range values behave as the setters say.
enum class Unit : uint32_t { Px = 0, Dp = 1, Percent = 2 };
// Each enum has a uint32_t underlying type and explicit values, so a raw 32-bit number casts to
// the same enumerator on every build.
enum class Visibility : uint32_t { Visible = 0, Hidden = 1 };
enum class Position : uint32_t { Absolute = 0, Relative = 1 };
// Display values run from 0 to 13 with no gaps.
enum class Display : uint32_t {
    None = 0,
    Block = 1,
    Inline = 2,
    InlineBlock = 3,
    FlowRoot = 4,
    Flex = 5,
    InlineFlex = 6,
    Table = 7,
    InlineTable = 8,
    TableRow = 9,
    TableRowGroup = 10,
    TableColumn = 11,
    TableColumnGroup = 12,
    TableCell = 13,
};
enum class JustifyContent : uint32_t { FlexStart = 0, FlexEnd = 1, Center = 2, SpaceBetween = 3, SpaceAround = 4, SpaceEvenly = 5 };
enum class FlexDirection : uint32_t { Row = 0, Column = 1, RowReverse = 2, ColumnReverse = 3 };
enum class AlignItems : uint32_t { FlexStart = 0, FlexEnd = 1, Center = 2, Baseline = 3, Stretch = 4 };
enum class Overflow : uint32_t { Visible = 0, Hidden = 1, Auto = 2, Scroll = 3 };
enum class FontStyle : uint32_t { Normal = 0, Italic = 1 };
enum class TextAlign : uint32_t { Left = 0, Right = 1, Center = 2, Justify = 3 };
enum class TextTransform : uint32_t { None = 0, Capitalize = 1, Uppercase = 2, Lowercase = 3 };
enum class Drag : uint32_t { None = 0, Drag = 1, DragDrop = 2, Block = 3, Clone = 4 };
enum class TabIndex : uint32_t { None = 0, Auto = 1 };
enum class Cursor : uint32_t { None = 0, Pointer = 1 };
enum class NavDirection : uint32_t { Up = 0, Right = 1, Down = 2, Left = 3 };

class Style {
public:
    Style() = default;
    // Copying is deleted, so a Style exists in one place and is passed by pointer or reference.
    Style(const Style&) = delete;
    Style& operator=(const Style&) = delete;

    // Virtual, so a call through a Style pointer or reference reaches a subclass override.
    virtual void set_property(uikit::PropertyId property, const uikit::Property& value);
    // Virtual, so destroying a subclass through a Style pointer runs the subclass destructor.
    virtual ~Style() = default;
    // The navigation setters give one direction automatic navigation, no navigation, a target
    // element or a target named by string. Subclasses can override them to redirect the setting.
    virtual void set_nav_auto(NavDirection direction);
    virtual void set_nav_none(NavDirection direction);
    virtual void set_nav(NavDirection direction, Element* target);
    virtual void set_nav_manual(NavDirection direction, const std::string& target);
    // Returns false here. A subclass overrides it so code holding a Style can tell the two kinds
    // apart without a cast.
    virtual bool is_element() const { return false; }

    // A reference to the live map, so it reflects later setters. Iteration follows property id
    // order because std::map keeps its keys sorted.
    const std::map<uikit::PropertyId, uikit::Property>& properties() const { return property_map; }
    // Returns no_resource until set_resource_id has been called.
    ResourceId get_resource_id() const { return resource_id; }
    // Set once by the owning context.
    void set_resource_id(ResourceId id) { resource_id = id; }

    // The typed setters. Those that take a length default to Dp units, except the flex basis,
    // which defaults to Percent.
    void set_visibility(Visibility visibility);
    void set_position(Position position);
    void set_left(float value, Unit unit = Unit::Dp);
    void set_top(float value, Unit unit = Unit::Dp);
    void set_right(float value, Unit unit = Unit::Dp);
    void set_bottom(float value, Unit unit = Unit::Dp);
    void set_width(float value, Unit unit = Unit::Dp);
    void set_width_auto();
    void set_height(float value, Unit unit = Unit::Dp);
    void set_height_auto();
    void set_min_width(float value, Unit unit = Unit::Dp);
    void set_min_height(float value, Unit unit = Unit::Dp);
    void set_max_width(float value, Unit unit = Unit::Dp);
    void set_max_height(float value, Unit unit = Unit::Dp);
    void set_padding(float value, Unit unit = Unit::Dp);
    void set_padding_left(float value, Unit unit = Unit::Dp);
    void set_padding_top(float value, Unit unit = Unit::Dp);
    void set_padding_right(float value, Unit unit = Unit::Dp);
    void set_padding_bottom(float value, Unit unit = Unit::Dp);
    void set_margin(float value, Unit unit = Unit::Dp);
    void set_margin_left(float value, Unit unit = Unit::Dp);
    void set_margin_top(float value, Unit unit = Unit::Dp);
    void set_margin_right(float value, Unit unit = Unit::Dp);
    void set_margin_bottom(float value, Unit unit = Unit::Dp);
    void set_margin_auto();
    void set_margin_left_auto();
    void set_margin_top_auto();
    void set_margin_right_auto();
    void set_margin_bottom_auto();
    void set_border_width(float value, Unit unit = Unit::Dp);
    void set_border_left_width(float value, Unit unit = Unit::Dp);
    void set_border_top_width(float value, Unit unit = Unit::Dp);
    void set_border_right_width(float value, Unit unit = Unit::Dp);
    void set_border_bottom_width(float value, Unit unit = Unit::Dp);
    void set_border_radius(float value, Unit unit = Unit::Dp);
    void set_border_top_left_radius(float value, Unit unit = Unit::Dp);
    void set_border_top_right_radius(float value, Unit unit = Unit::Dp);
    void set_border_bottom_left_radius(float value, Unit unit = Unit::Dp);
    void set_border_bottom_right_radius(float value, Unit unit = Unit::Dp);
    void set_background_color(const Color& color);
    void set_border_color(const Color& color);
    void set_border_left_color(const Color& color);
    void set_border_top_color(const Color& color);
    void set_border_right_color(const Color& color);
    void set_border_bottom_color(const Color& color);
    void set_color(const Color& color);
    void set_cursor(Cursor cursor);
    void set_opacity(float opacity);
    void set_display(Display display);
    void set_justify_content(JustifyContent justify);
    void set_flex_grow(float grow);
    void set_flex_shrink(float shrink);
    void set_flex_basis_auto();
    void set_flex_basis(float basis, Unit unit = Unit::Percent);
    // This overload takes no basis value. The four-argument overload below adds a basis, which
    // also defaults to Percent.
    void set_flex(float grow, float shrink);
    void set_flex(float grow, float shrink, float basis, Unit basis_unit = Unit::Percent);
    void set_flex_direction(FlexDirection direction);
    void set_align_items(AlignItems align);
    void set_overflow(Overflow overflow);
    void set_overflow_x(Overflow overflow);
    void set_overflow_y(Overflow overflow);
    void set_font_size(float size, Unit unit = Unit::Dp);
    void set_letter_spacing(float spacing, Unit unit = Unit::Dp);
    void set_line_height(float height, Unit unit = Unit::Dp);
    void set_font_style(FontStyle style);
    void set_font_weight(uint32_t weight);
    void set_font_family(std::string_view family);
    void set_text_align(TextAlign align);
    void set_text_transform(TextTransform transform);
    void set_gap(float size, Unit unit = Unit::Dp);
    void set_row_gap(float size, Unit unit = Unit::Dp);
    void set_column_gap(float size, Unit unit = Unit::Dp);
    void set_drag(Drag drag);
    void set_tab_index(TabIndex index);
    void set_tab_index_auto();
    void set_tab_index_none();
    void set_focusable(bool focusable);

private:
    // Holds one value per property id, because std::map keys are unique.
    std::map<uikit::PropertyId, uikit::Property> property_map;
    // Stays no_resource until the owning context assigns an id.
    ResourceId resource_id = no_resource;
};

} // namespace morvexui
