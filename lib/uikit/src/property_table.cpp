// Table of longhand properties: name, value kind, inheritance, initial value, keywords.
#include "property_table.h"

#include <array>

namespace uikit::detail {
namespace {

using K = ValueKind;

// Row i describes PropertyId(i): property_definition indexes by the id and find_property scans ids
// 0 to property_count - 1, so rows must stay in enum order. Each keyword's position in its list is
// the number stored in parsed values, e.g. display "none" is 0 and "block" 1, so reordering a list
// changes what stored values mean. The initial strings go through parse_property_value for the
// row's kind: "1.2" for line-height becomes a plain number, and the empty font-family string is a
// valid String.
const std::array<PropertyDefinition, property_count> definitions = {{
    {"display",
     K::Keyword,
     false,
     "inline",
     {"none", "block", "inline", "inline-block", "flow-root", "flex", "inline-flex", "table", "inline-table",
      "table-row", "table-row-group", "table-column", "table-column-group", "table-cell"}},
    {"position", K::Keyword, false, "static", {"static", "relative", "absolute", "fixed"}},
    {"box-sizing", K::Keyword, false, "content-box", {"content-box", "border-box"}},
    {"top", K::LengthAuto, false, "auto", {}},
    {"right", K::LengthAuto, false, "auto", {}},
    {"bottom", K::LengthAuto, false, "auto", {}},
    {"left", K::LengthAuto, false, "auto", {}},
    {"width", K::LengthAuto, false, "auto", {}},
    {"height", K::LengthAuto, false, "auto", {}},
    {"min-width", K::LengthAuto, false, "auto", {}},
    {"min-height", K::LengthAuto, false, "auto", {}},
    {"max-width", K::LengthNone, false, "none", {}},
    {"max-height", K::LengthNone, false, "none", {}},
    {"margin-top", K::LengthAuto, false, "0px", {}},
    {"margin-right", K::LengthAuto, false, "0px", {}},
    {"margin-bottom", K::LengthAuto, false, "0px", {}},
    {"margin-left", K::LengthAuto, false, "0px", {}},
    {"padding-top", K::Length, false, "0px", {}},
    {"padding-right", K::Length, false, "0px", {}},
    {"padding-bottom", K::Length, false, "0px", {}},
    {"padding-left", K::Length, false, "0px", {}},
    {"border-top-width", K::Length, false, "0px", {}},
    {"border-right-width", K::Length, false, "0px", {}},
    {"border-bottom-width", K::Length, false, "0px", {}},
    {"border-left-width", K::Length, false, "0px", {}},
    {"border-top-color", K::Colour, false, "transparent", {}},
    {"border-right-color", K::Colour, false, "transparent", {}},
    {"border-bottom-color", K::Colour, false, "transparent", {}},
    {"border-left-color", K::Colour, false, "transparent", {}},
    {"border-top-left-radius", K::Length, false, "0px", {}},
    {"border-top-right-radius", K::Length, false, "0px", {}},
    {"border-bottom-right-radius", K::Length, false, "0px", {}},
    {"border-bottom-left-radius", K::Length, false, "0px", {}},
    {"background-color", K::Colour, false, "transparent", {}},
    {"color", K::Colour, true, "white", {}},
    {"image-color", K::Colour, false, "white", {}},
    {"opacity", K::Number, false, "1", {}},
    {"visibility", K::Keyword, true, "visible", {"visible", "hidden"}},
    {"overflow-x", K::Keyword, false, "visible", {"visible", "hidden", "auto", "scroll"}},
    {"overflow-y", K::Keyword, false, "visible", {"visible", "hidden", "auto", "scroll"}},
    {"z-index", K::NumberAuto, false, "auto", {}},
    {"font-family", K::String, true, "", {}},
    {"font-size", K::Length, true, "12px", {}},
    {"font-style", K::Keyword, true, "normal", {"normal", "italic"}},
    {"font-weight", K::FontWeight, true, "normal", {}},
    {"line-height", K::LineHeight, true, "1.2", {}},
    {"letter-spacing", K::Length, true, "0px", {}},
    {"text-align", K::Keyword, true, "left", {"left", "right", "center", "justify"}},
    {"text-transform", K::Keyword, true, "none", {"none", "capitalize", "uppercase", "lowercase"}},
    {"white-space", K::Keyword, true, "normal", {"normal", "pre", "nowrap", "pre-wrap", "pre-line"}},
    {"flex-direction", K::Keyword, false, "row", {"row", "row-reverse", "column", "column-reverse"}},
    {"flex-grow", K::Number, false, "0", {}},
    {"flex-shrink", K::Number, false, "1", {}},
    {"flex-basis", K::LengthAuto, false, "auto", {}},
    {"justify-content",
     K::Keyword,
     false,
     "flex-start",
     {"flex-start", "flex-end", "center", "space-between", "space-around", "space-evenly"}},
    {"align-items", K::Keyword, false, "stretch", {"flex-start", "flex-end", "center", "baseline", "stretch"}},
    {"align-self", K::Keyword, false, "auto", {"auto", "flex-start", "flex-end", "center", "baseline", "stretch"}},
    {"row-gap", K::Length, false, "0px", {}},
    {"column-gap", K::Length, false, "0px", {}},
    {"cursor", K::String, true, "", {}},
    {"drag", K::Keyword, false, "none", {"none", "drag", "drag-drop", "block", "clone"}},
    {"tab-index", K::Keyword, false, "none", {"none", "auto"}},
    {"focus", K::Keyword, true, "auto", {"none", "auto"}},
    {"pointer-events", K::Keyword, true, "auto", {"none", "auto"}},
    {"nav-up", K::Nav, false, "none", {"none", "auto"}},
    {"nav-right", K::Nav, false, "none", {"none", "auto"}},
    {"nav-down", K::Nav, false, "none", {"none", "auto"}},
    {"nav-left", K::Nav, false, "none", {"none", "auto"}},
}};

// Holds the parsed initial value of every property, filled once by the constructor.
struct Initials {
    std::array<Property, property_count> values;
    Initials() {
        for (int i = 0; i < property_count; ++i) {
            PropertyId id = PropertyId(i);
            // The result is ignored; an initial string that fails to parse leaves that slot as a
            // default-constructed Property.
            parse_property_value(id, definitions[size_t(i)].initial, values[size_t(i)]);
        }
    }
};

} // namespace

// There is no range check, so id must be below property_count.
const PropertyDefinition& property_definition(PropertyId id) { return definitions[size_t(id)]; }

// The table is a function-local static, built on the first call; later calls return the same
// entries, and the references stay valid for the rest of the program.
const Property& initial_value(PropertyId id) {
    static const Initials initials;
    return initials.values[size_t(id)];
}

} // namespace uikit::detail
