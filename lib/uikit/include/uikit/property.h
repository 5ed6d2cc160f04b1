#pragma once
// Style properties: identifiers, units and the value record the cascade carries.
#include "uikit/types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace uikit {

// clang-format off
enum class PropertyId : uint8_t {
    Display, Position, BoxSizing,
    Top, Right, Bottom, Left,
    Width, Height, MinWidth, MinHeight, MaxWidth, MaxHeight,
    MarginTop, MarginRight, MarginBottom, MarginLeft,
    PaddingTop, PaddingRight, PaddingBottom, PaddingLeft,
    BorderTopWidth, BorderRightWidth, BorderBottomWidth, BorderLeftWidth,
    BorderTopColor, BorderRightColor, BorderBottomColor, BorderLeftColor,
    BorderTopLeftRadius, BorderTopRightRadius, BorderBottomRightRadius, BorderBottomLeftRadius,
    BackgroundColor, Color, ImageColor, Opacity, Visibility, OverflowX, OverflowY, ZIndex,
    FontFamily, FontSize, FontStyle, FontWeight, LineHeight, LetterSpacing,
    TextAlign, TextTransform, WhiteSpace,
    FlexDirection, FlexGrow, FlexShrink, FlexBasis, JustifyContent, AlignItems, AlignSelf,
    RowGap, ColumnGap,
    Cursor, Drag, TabIndex, Focus, PointerEvents,
    NavUp, NavRight, NavDown, NavLeft,
    Count
};
// clang-format on
constexpr int property_count = int(PropertyId::Count);

// clang-format off
enum class Unit : uint8_t {
    None,     // unset
    Number,   // plain number
    Px,
    Dp,       // density-independent pixels, scaled by the context's dp ratio
    Percent,
    Em,       // relative to the element's font size
    Keyword,  // index into the property's keyword list
    Colour,
    String,
};
// clang-format on

// One property value. Keywords are stored as their index in the property's keyword
// list, so code can compare against the enumerations below.
struct Property {
    Unit unit = Unit::None;
    float number = 0.0f;
    int keyword = 0;
    Colourb colour;
    std::string string;

    static Property length(float value, Unit unit) {
        Property p;
        p.unit = unit;
        p.number = value;
        return p;
    }
    static Property make_number(float value) { return length(value, Unit::Number); }
    static Property make_keyword(int index) {
        Property p;
        p.unit = Unit::Keyword;
        p.keyword = index;
        return p;
    }
    static Property make_colour(Colourb c) {
        Property p;
        p.unit = Unit::Colour;
        p.colour = c;
        return p;
    }
    static Property make_string(std::string s) {
        Property p;
        p.unit = Unit::String;
        p.string = std::move(s);
        return p;
    }

    bool operator==(const Property&) const = default;
};

// Keyword lists, in the order the keyword indices follow.
enum class Display : uint8_t {
    None,
    Block,
    Inline,
    InlineBlock,
    FlowRoot,
    Flex,
    InlineFlex,
    Table,
    InlineTable,
    TableRow,
    TableRowGroup,
    TableColumn,
    TableColumnGroup,
    TableCell
};
enum class Position : uint8_t { Static, Relative, Absolute, Fixed };
enum class BoxSizing : uint8_t { ContentBox, BorderBox };
enum class Visibility : uint8_t { Visible, Hidden };
enum class Overflow : uint8_t { Visible, Hidden, Auto, Scroll };
enum class FontStyle : uint8_t { Normal, Italic };
enum class TextAlign : uint8_t { Left, Right, Center, Justify };
enum class TextTransform : uint8_t { None, Capitalize, Uppercase, Lowercase };
enum class WhiteSpace : uint8_t { Normal, Pre, Nowrap, PreWrap, PreLine };
enum class FlexDirection : uint8_t { Row, RowReverse, Column, ColumnReverse };
enum class JustifyContent : uint8_t { FlexStart, FlexEnd, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class AlignItems : uint8_t { FlexStart, FlexEnd, Center, Baseline, Stretch };
enum class AlignSelf : uint8_t { Auto, FlexStart, FlexEnd, Center, Baseline, Stretch };
enum class Drag : uint8_t { None, Drag, DragDrop, Block, Clone };
enum class TabIndex : uint8_t { None, Auto };
enum class Focus : uint8_t { None, Auto };
enum class PointerEvents : uint8_t { None, Auto };
enum class Nav : uint8_t { None, Auto }; // or a string "#id"
// Lengths that accept "auto" (width, height, margins, offsets, flex-basis) use keyword 0 for it;
// max-width/max-height use keyword 0 for "none"; line-height uses keyword 0 for "normal".
constexpr int keyword_auto = 0;

// Name of a property ("margin-left"), and the id of a name. Shorthands have no id.
std::string_view property_name(PropertyId id);
std::optional<PropertyId> find_property(std::string_view name);

// Parses one declaration's value for a longhand property. False when the value is invalid.
bool parse_property_value(PropertyId id, std::string_view value, Property& out);

// Expands a declaration (longhand or shorthand) into longhand properties, calling
// emit(id, property) for each. False when the name is unknown or the value invalid;
// nothing is emitted then.
template <typename F>
bool parse_declaration(std::string_view name, std::string_view value, F&& emit);

// The longhands a shorthand name stands for ("margin" -> the four margins); a
// longhand name gives itself; an unknown name gives nothing.
std::vector<PropertyId> longhands_of(std::string_view name);

// Writes a property back to RCSS text (for inner RML and diagnostics).
std::string property_to_string(PropertyId id, const Property& property);

namespace detail {
struct ParsedDeclaration {
    PropertyId id;
    Property value;
};
// Returns the number of longhands written to out (at most 8), or -1 on error.
int parse_declaration_impl(std::string_view name, std::string_view value, ParsedDeclaration (&out)[8]);
} // namespace detail

template <typename F>
bool parse_declaration(std::string_view name, std::string_view value, F&& emit) {
    detail::ParsedDeclaration out[8];
    int n = detail::parse_declaration_impl(name, value, out);
    if (n < 0) return false;
    for (int i = 0; i < n; ++i) emit(out[i].id, out[i].value);
    return true;
}

} // namespace uikit
