// Colours, declarations, selectors and the cascade.
#include "uikit/colour.h"
#include "uikit/document.h"
#include "uikit/element.h"
#include "uikit/style_sheet.h"
#include "uikit_fixture.h"

#include <optional>

namespace uikit::test {
namespace {

// An empty expected value means parse_colour must reject the text.
struct ColourCase {
    const char* text;
    std::optional<Colourb> expected;
};

TEST(Colour, ParsesTheStyleSheetForms) {
    // Alpha 0.5 and 50% both expect 127, so 127.5 must truncate. Out-of-range components clamp (2
    // and 300 to 255, -4 to 0). Wrong argument counts, a five-digit hex form and a non-hex digit
    // fail. Names match case-insensitively, and cornflowerblue is expected to be unknown.
    const ColourCase cases[] = {
        {"rgba(255, 0, 0, 0.5)", Colourb{255, 0, 0, 127}},
        {"rgba(255, 0, 0, 50%)", Colourb{255, 0, 0, 127}},
        {"rgba(255, 0, 0, 2)", Colourb{255, 0, 0, 255}},
        {"rgba(1, 2, 3, 1)", Colourb{1, 2, 3, 255}},
        {"rgb(100%, 0%, 0%)", Colourb{255, 0, 0, 255}},
        {"rgb(300, -4, 10)", Colourb{255, 0, 10, 255}},
        {"rgb(1, 2)", std::nullopt},
        {"rgba(1, 2, 3)", std::nullopt},
        {"#0f8", Colourb{0x00, 0xFF, 0x88, 0xFF}},
        {"#0f8c", Colourb{0x00, 0xFF, 0x88, 0xCC}},
        {"#0f8cc", std::nullopt},
        {"#102030", Colourb{0x10, 0x20, 0x30, 0xFF}},
        {"#10203040", Colourb{0x10, 0x20, 0x30, 0x40}},
        {"#12345g", std::nullopt},
        {"WhiteSmoke", Colourb{0xF5, 0xF5, 0xF5, 0xFF}},
        {"whitesmoke", Colourb{0xF5, 0xF5, 0xF5, 0xFF}},
        {"transparent", Colourb{0, 0, 0, 0}},
        {"cornflowerblue", std::nullopt},
        {"", std::nullopt},
    };
    for (const ColourCase& c : cases) {
        std::optional<Colourb> got = parse_colour(c.text);
        // ASSERT leaves the test on a presence mismatch, so the dereferences of c.expected below
        // run only when both sides hold a value.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(got->r, c.expected->r) << c.text;
            EXPECT_EQ(got->g, c.expected->g) << c.text;
            EXPECT_EQ(got->b, c.expected->b) << c.text;
            EXPECT_EQ(got->a, c.expected->a) << c.text;
        }
    }
}

// Each case lists the longhands in the order the callback should receive them, as text from
// property_to_string. Border colours come back as eight-digit hex, a lone flex number sets the
// basis to 0px, and bold becomes 700.
TEST(Declaration, ShorthandsExpandToLonghands) {
    struct Case {
        const char* name;
        const char* value;
        std::vector<std::pair<PropertyId, std::string>> expected;
    };
    // clang-format off
    const Case cases[] = {
        {"margin", "1px 2dp", {{PropertyId::MarginTop, "1px"}, {PropertyId::MarginRight, "2dp"}, {PropertyId::MarginBottom, "1px"}, {PropertyId::MarginLeft, "2dp"}}},
        {"padding", "1px 2px 3px", {{PropertyId::PaddingTop, "1px"}, {PropertyId::PaddingRight, "2px"}, {PropertyId::PaddingBottom, "3px"}, {PropertyId::PaddingLeft, "2px"}}},
        {"border", "2dp #ff0000", {{PropertyId::BorderTopWidth, "2dp"}, {PropertyId::BorderTopColor, "#ff0000ff"}, {PropertyId::BorderRightWidth, "2dp"}, {PropertyId::BorderRightColor, "#ff0000ff"}, {PropertyId::BorderBottomWidth, "2dp"}, {PropertyId::BorderBottomColor, "#ff0000ff"}, {PropertyId::BorderLeftWidth, "2dp"}, {PropertyId::BorderLeftColor, "#ff0000ff"}}},
        {"flex", "1 0 50%", {{PropertyId::FlexGrow, "1"}, {PropertyId::FlexShrink, "0"}, {PropertyId::FlexBasis, "50%"}}},
        {"flex", "2", {{PropertyId::FlexGrow, "2"}, {PropertyId::FlexShrink, "1"}, {PropertyId::FlexBasis, "0px"}}},
        {"flex", "none", {{PropertyId::FlexGrow, "0"}, {PropertyId::FlexShrink, "0"}, {PropertyId::FlexBasis, "auto"}}},
        {"gap", "4px", {{PropertyId::RowGap, "4px"}, {PropertyId::ColumnGap, "4px"}}},
        {"overflow", "hidden auto", {{PropertyId::OverflowX, "hidden"}, {PropertyId::OverflowY, "auto"}}},
        {"border-radius", "8dp", {{PropertyId::BorderTopLeftRadius, "8dp"}, {PropertyId::BorderTopRightRadius, "8dp"}, {PropertyId::BorderBottomRightRadius, "8dp"}, {PropertyId::BorderBottomLeftRadius, "8dp"}}},
        {"font-weight", "bold", {{PropertyId::FontWeight, "700"}}},
        {"nav-down", "#next", {{PropertyId::NavDown, "#next"}}},
        {"width", "auto", {{PropertyId::Width, "auto"}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::vector<std::pair<PropertyId, std::string>> got;
        // The callback records every emitted longhand; a rejected declaration stops the test
        // before the comparison.
        ASSERT_TRUE(parse_declaration(
            c.name, c.value,
            [&](PropertyId id, const Property& p) { got.emplace_back(id, property_to_string(id, p)); }))
            << c.name << ": " << c.value;
        EXPECT_EQ(got, c.expected) << c.name << ": " << c.value;
    }
    // Each of these must be rejected: an unknown unit, five margin values, an unsupported keyword,
    // an unknown property, a malformed colour, four flex parts and a non-number opacity.
    const std::pair<const char*, const char*> invalid[] = {
        {"width", "12parsecs"}, {"margin", "1px 2px 3px 4px 5px"},
        {"display", "grid"},    {"unknown-thing", "1"},
        {"color", "rgb(1, 2)"}, {"flex", "1 2 3 4"},
        {"opacity", "half"},
    };
    for (auto [name, value] : invalid) {
        EXPECT_FALSE(parse_declaration(name, value, [](PropertyId, const Property&) {})) << name << ": " << value;
    }
    // border-top has two longhands, matching the width and colour pairs border emits per side;
    // unknown names give an empty list.
    EXPECT_EQ(longhands_of("border-top").size(), 2u);
    EXPECT_EQ(longhands_of("width"), (std::vector<PropertyId>{PropertyId::Width}));
    EXPECT_TRUE(longhands_of("nonsense").empty());
}

// The border shorthand sets eight longhands and margin sets four, giving 12. Removing border takes
// all eight away at once, leaving 4.
TEST(InlineStyle, ShorthandsSetAndRemoveTogether) {
    Element e("div");
    EXPECT_TRUE(e.set_property("border", "2px #ff0000"));
    EXPECT_TRUE(e.set_property("margin", "1px 2px"));
    EXPECT_EQ(e.local_properties().size(), 12u);
    EXPECT_TRUE(e.remove_property("border"));
    EXPECT_EQ(e.local_properties().size(), 4u);
    // Setting the style attribute replaces the whole inline set rather than adding to it, so 4
    // becomes 2.
    e.set_attribute("style", "width: 5px; height: 6px");
    EXPECT_EQ(e.local_properties().size(), 2u);
    EXPECT_FALSE(e.remove_property("nonsense"));
}

// Specificity packs ids, classes and tags into 10-bit fields. Pseudo-classes and attribute
// selectors count as classes; for example, "div > p.a:hover" is (2<<10) + 2 = 2050.
TEST(Selector, SpecificityOrdersIdsClassesTags) {
    struct Case {
        const char* text;
        uint32_t ids, classes, tags;
    };
    const Case cases[] = {
        {"div", 0, 0, 1},        {"#a", 1, 0, 0},      {".a.b", 0, 2, 0}, {"div > p.a:hover", 0, 2, 2},
        {"[x=y] span", 0, 1, 1}, {"#a .b c", 1, 1, 1},
    };
    for (const Case& c : cases) {
        Selector s;
        ASSERT_TRUE(parse_selector(c.text, s)) << c.text;
        EXPECT_EQ(s.specificity, (c.ids << 20) + (c.classes << 10) + c.tags) << c.text;
    }
    // These cover an empty selector, dangling combinators, a bare . or #, attribute brackets that
    // are unclosed or unnamed, an empty pseudo-class and an unknown combinator.
    for (const char* bad : {"", "div >", "> div", ".", "#", "[x", "[=y]", "a:", "a ! b"}) {
        Selector s;
        EXPECT_FALSE(parse_selector(bad, s)) << bad;
    }
}

class Cascade : public UikitTest {};

TEST_F(Cascade, SpecificityThenOrderThenInline) {
    Document* d = load(R"(<rml><head><style>
        div { color: #010101; }
        .c { color: #020202; }
        #d { color: #030303; }
        div.c { color: #040404; }
        .late { color: #050505; }
        .early { color: #060606; }
    </style></head><body>
        <div id="a"/>
        <div id="b" class="c"/>
        <div id="d" class="c"/>
        <div id="e" class="late early"/>
        <div id="f" class="c" style="color: #070707"/>
    </body></rml>)");
    const std::pair<const char*, uint8_t> expected[] = {{"a", 1}, {"b", 4}, {"d", 3}, {"e", 6}, {"f", 7}};
    for (auto [id, value] : expected) {
        EXPECT_EQ(d->get_element_by_id(id)->computed().colour.r, value) << id;
    }
}

TEST_F(Cascade, InheritanceFollowsThePropertyTable) {
    Document* d = load(R"(<rml><head><style>
        #outer { color: #102030; font-size: 20px; padding: 5px; text-align: center; }
        #inner { font-size: 2em; }
    </style></head><body><div id="outer"><div id="inner"><p id="leaf">x</p></div></div></body></rml>)");
    // leaf has no rules of its own. Colour and text-align come through inner, and inner's 2em of
    // outer's 20px gives a font size of 40 that leaf inherits.
    Element* leaf = d->get_element_by_id("leaf");
    EXPECT_EQ(leaf->computed().colour, (Colourb{0x10, 0x20, 0x30, 0xFF}));
    EXPECT_FLOAT_EQ(leaf->computed().font_size, 40.0f);
    EXPECT_EQ(leaf->computed().text_align, TextAlign::Center);
    // Padding does not inherit.
    EXPECT_FLOAT_EQ(leaf->computed().padding[Top].value, 0.0f);
    // An inherited value is expected to be the outer element's very Property object, checked by
    // address.
    EXPECT_EQ(&leaf->get_property(PropertyId::Color), &d->get_element_by_id("outer")->get_property(PropertyId::Color));
}

TEST_F(Cascade, PseudoClassesRestyleWhenStateChanges) {
    Document* d = load(R"(<rml><head><style>
        button { background-color: #000010; }
        button:hover { background-color: #000020; }
        button:hover:active { background-color: #000030; }
        .row:hover button { color: #400000; }
        input:checked { background-color: #000050; }
        input:disabled { color: #600000; }
    </style></head><body><div class="row"><button id="b">OK</button><input id="i"/></div></body></rml>)");
    Element* b = d->get_element_by_id("b");
    Element* row = b->parent();
    Element* input = d->get_element_by_id("i");
    // Blue tracks the background: 0x10 base, 0x20 hover, 0x30 only while both hover and active
    // hold. Dropping hover while still active returns to 0x10, since no rule targets active alone.
    EXPECT_EQ(b->computed().background_colour.b, 0x10);
    b->set_pseudo_class("hover", true);
    EXPECT_EQ(b->computed().background_colour.b, 0x20);
    b->set_pseudo_class("active", true);
    EXPECT_EQ(b->computed().background_colour.b, 0x30);
    b->set_pseudo_class("hover", false);
    EXPECT_EQ(b->computed().background_colour.b, 0x10);
    // Hovering the parent row triggers the descendant rule on the button.
    row->set_pseudo_class("hover", true);
    EXPECT_EQ(b->computed().colour.r, 0x40);
    // The checked attribute alone is enough for :checked to match.
    input->set_attribute("checked", "");
    EXPECT_EQ(input->computed().background_colour.b, 0x50);
    input->set_pseudo_class("disabled", true);
    EXPECT_EQ(input->computed().colour.r, 0x60);
    // With checked gone no background rule matches input, so the background is transparent.
    input->remove_attribute("checked");
    EXPECT_EQ(input->computed().background_colour.a, 0);
}

TEST_F(Cascade, AttributeSelectors) {
    Document* d = load(R"(<rml><head><style>
        [data-x] { color: #010000; }
        [data-x=on] { color: #020000; }
        [kind~=b] { color: #030000; }
        [lang|=en] { color: #040000; }
        [name^=pre] { color: #050000; }
        [name$=fix] { color: #060000; }
        [name*=mid] { color: #070000; }
    </style></head><body>
        <p id="a" data-x="off"/><p id="b" data-x="on"/><p id="c" kind="a b c"/><p id="d" lang="en-GB"/>
        <p id="e" name="prelude"/><p id="f" name="suffix"/><p id="g" name="amidst"/><p id="h" kind="ab"/>
    </body></rml>)");
    // a matches only the presence test [data-x], and d matches [lang|=en] through its en- prefix.
    // h's kind="ab" is not the whole word b, so no rule applies and red stays at 255.
    const std::pair<const char*, uint8_t> expected[] = {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4},
                                                        {"e", 5}, {"f", 6}, {"g", 7}, {"h", 255}};
    for (auto [id, value] : expected) EXPECT_EQ(d->get_element_by_id(id)->computed().colour.r, value) << id;
    // Changing an attribute restyles.
    d->get_element_by_id("a")->set_attribute("data-x", "on");
    EXPECT_EQ(d->get_element_by_id("a")->computed().colour.r, 2);
}

TEST_F(Cascade, DensityIndependentPixelsFollowTheRatio) {
    Document* d = load(R"(<rml><head><style>div { width: 100dp; border-top-width: 2dp; }</style></head>
        <body><div id="a"/></body></rml>)");
    Element* a = d->get_element_by_id("a");
    // At the default ratio 100dp is 100; changing the ratio restyles existing elements, so at 2.0
    // width becomes 200 and the 2dp border becomes 4.
    EXPECT_FLOAT_EQ(a->computed().width.value, 100.0f);
    context->set_density_independent_pixel_ratio(2.0f);
    EXPECT_FLOAT_EQ(a->computed().width.value, 200.0f);
    EXPECT_FLOAT_EQ(a->computed().border_width[Top], 4.0f);
}

TEST_F(Cascade, MalformedSheetsWarnAndKeepTheRest) {
    std::shared_ptr<StyleSheet> sheet = StyleSheet::parse(R"(
        div { color: red; width: banana; }
        p { color: ; : 3px; height 3px; }
        !!! { color: blue; }
        } span { color: lime; }
        @media screen { a { color: red; } }
        em { color: aqua
    )",
                                                          "bad.rcss");
    std::vector<std::string> warnings = take_warnings();
    // Every warning must begin with the sheet's name; rfind at position 0 tests for a prefix.
    EXPECT_GE(warnings.size(), 6u);
    for (const std::string& w : warnings) EXPECT_EQ(w.rfind("bad.rcss:", 0), 0u) << w;
    // The valid parts survive: div's colour, span, and the unterminated em block.
    std::vector<std::string> selectors;
    // The tag of each rule's last compound selector names the rule. p, !!! and the @media block
    // are expected to leave no rule.
    for (const StyleRule& r : sheet->rules()) selectors.push_back(r.selector.parts.back().tag);
    EXPECT_EQ(selectors, (std::vector<std::string>{"div", "span", "em"}));
}

} // namespace
} // namespace uikit::test
