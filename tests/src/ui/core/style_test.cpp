// Style setters: which properties each writes, with which unit and value, and
// what out-of-range enumeration values do.
#include "morvexui/ui_style.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace morvexui::test {
namespace {

using uikit::Property;
using uikit::PropertyId;

// One setter case: the setter to run on a fresh Style and the complete set of properties it must
// leave, keyed by property id.
struct SetterCase {
    const char* name;
    std::function<void(Style&)> set;
    std::vector<std::pair<PropertyId, Property>> expected;
};

// A keyword property with the given keyword index.
Property kw(int index) { return Property::make_keyword(index); }
// A length in dp, the unit the setters write for Unit::Dp.
Property dp(float value) { return Property::length(value, uikit::Unit::Dp); }

// Out-of-range enumeration values fall into two groups: display, justify, overflow and tab index
// write a fallback keyword, while position, visibility, font style, flex direction, cursor and nav
// auto write nothing at all.
TEST(StyleSetters, WriteTheirPropertiesInPlace) {
    // Font weight 70000 keeps only its low 16 bits, 70000 - 65536 = 4464; an out-of-range unit
    // writes a bare number; set_flex(1, 0) writes an auto basis; Cursor::None writes an empty
    // string.
    const std::vector<SetterCase> cases = {
        {"display out of range", [](Style& s) { s.set_display(Display(20)); }, {{PropertyId::Display, kw(1)}}},
        {"justify out of range", [](Style& s) { s.set_justify_content(JustifyContent(9)); },
         {{PropertyId::JustifyContent, kw(0)}}},
        {"overflow out of range", [](Style& s) { s.set_overflow(Overflow(7)); },
         {{PropertyId::OverflowX, kw(0)}, {PropertyId::OverflowY, kw(0)}}},
        {"position out of range", [](Style& s) { s.set_position(Position(3)); }, {}},
        {"visibility out of range", [](Style& s) { s.set_visibility(Visibility(2)); }, {}},
        {"font style out of range", [](Style& s) { s.set_font_style(FontStyle(2)); }, {}},
        {"flex direction out of range", [](Style& s) { s.set_flex_direction(FlexDirection(4)); }, {}},
        {"cursor out of range", [](Style& s) { s.set_cursor(Cursor(2)); }, {}},
        {"column", [](Style& s) { s.set_flex_direction(FlexDirection::Column); },
         {{PropertyId::FlexDirection, kw(int(uikit::FlexDirection::Column))}}},
        {"row-reverse", [](Style& s) { s.set_flex_direction(FlexDirection::RowReverse); },
         {{PropertyId::FlexDirection, kw(int(uikit::FlexDirection::RowReverse))}}},
        {"absolute", [](Style& s) { s.set_position(Position::Absolute); },
         {{PropertyId::Position, kw(int(uikit::Position::Absolute))}}},
        {"relative", [](Style& s) { s.set_position(Position::Relative); },
         {{PropertyId::Position, kw(int(uikit::Position::Relative))}}},
        {"tab index out of range", [](Style& s) { s.set_tab_index(TabIndex(5)); }, {{PropertyId::TabIndex, kw(0)}}},
        {"font weight cut to 16 bits", [](Style& s) { s.set_font_weight(70000); }, {{PropertyId::FontWeight, kw(4464)}}},
        {"width then auto", [](Style& s) {
             s.set_width(50, Unit::Percent);
             // The later setter replaces the width in place, so the map holds the auto keyword
             // alone.
             s.set_width_auto();
         },
         {{PropertyId::Width, kw(uikit::keyword_auto)}}},
        {"padding all sides", [](Style& s) { s.set_padding(8, Unit::Dp); },
         {{PropertyId::PaddingTop, dp(8)}, {PropertyId::PaddingRight, dp(8)}, {PropertyId::PaddingBottom, dp(8)},
          {PropertyId::PaddingLeft, dp(8)}}},
        {"unit out of range", [](Style& s) { s.set_left(3, Unit(9)); }, {{PropertyId::Left, Property::make_number(3)}}},
        {"nav auto out of range", [](Style& s) { s.set_nav_auto(NavDirection(4)); }, {}},
        {"nav manual", [](Style& s) { s.set_nav_manual(NavDirection::Down, "#x"); },
         {{PropertyId::NavDown, Property::make_string("#x")}}},
        {"flex with auto basis", [](Style& s) { s.set_flex(1, 0); },
         {{PropertyId::FlexGrow, Property::make_number(1)}, {PropertyId::FlexShrink, Property::make_number(0)},
          {PropertyId::FlexBasis, kw(uikit::keyword_auto)}}},
        {"colour", [](Style& s) { s.set_background_color({1, 2, 3, 4}); },
         {{PropertyId::BackgroundColor, Property::make_colour({1, 2, 3, 4})}}},
        {"focusable off", [](Style& s) { s.set_focusable(false); }, {{PropertyId::Focus, kw(0)}}},
        {"cursor none", [](Style& s) { s.set_cursor(Cursor::None); }, {{PropertyId::Cursor, Property::make_string("")}}},
    };
    for (const SetterCase& c : cases) {
        // Each case starts from a new Style so no property carries over between cases.
        Style style;
        c.set(style);
        // Turning the expected list into a map makes order irrelevant, and comparing whole maps
        // fails on any extra property a setter writes.
        std::map<PropertyId, Property> expected(c.expected.begin(), c.expected.end());
        EXPECT_EQ(style.properties(), expected) << c.name;
    }
}

} // namespace
} // namespace morvexui::test
