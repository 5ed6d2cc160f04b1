// Box geometry of flex rows and columns, block flow, positioning and scrolling.
#include "uikit/document.h"
#include "uikit_fixture.h"

namespace uikit::test {
namespace {

class Layout : public UikitTest {
protected:
    // A document whose body holds the given RML, styled by the given sheet.
    Document* build(const std::string& sheet, const std::string& body) {
        Document* d = make_document(sheet);
        d->set_inner_rml(body);
        update();
        return d;
    }
    // Reports a missing id as a non-fatal failure and returns an empty Rect, so the test keeps
    // running.
    Rect rect(Document* d, const char* id) {
        Element* e = d->get_element_by_id(id);
        EXPECT_NE(e, nullptr) << id;
        return e ? border_rect(e) : Rect{};
    }
};

// One expected border box, in the same coordinates that border_rect reports.
struct Expected {
    const char* id;
    float x, y, w, h;
};

// Checks each listed element's border box to within 0.01; the label and id prefix every message so
// a failure names its case. ASSERT_NE returns only from this helper, so a missing id skips the
// rest of that list while the caller's loop carries on.
void expect_rects(Layout& t, Document* d, std::initializer_list<Expected> expected, const char* label) {
    for (const Expected& e : expected) {
        Element* el = d->get_element_by_id(e.id);
        ASSERT_NE(el, nullptr) << label << " " << e.id;
        Rect r = border_rect(el);
        EXPECT_NEAR(r.x, e.x, 0.01f) << label << " " << e.id << ".x";
        EXPECT_NEAR(r.y, e.y, 0.01f) << label << " " << e.id << ".y";
        EXPECT_NEAR(r.w, e.w, 0.01f) << label << " " << e.id << ".w";
        EXPECT_NEAR(r.h, e.h, 0.01f) << label << " " << e.id << ".h";
    }
    (void)t;
}

struct FlexCase {
    const char* label;
    const char* sheet;
    std::initializer_list<Expected> expected;
};

// The body always has three children, and cases that need two hide #c with display: none. Shrink
// case: overflow is 800-600=200, weighted by shrink times basis (400 vs 1200), so a loses 50 and b
// loses 150. Auto margins case: a's auto left margin takes all 400 free pixels, so centring has
// nothing left; b's vertical auto margins split (100-20)/2=40. Percentages: b's content is 10% of
// 600 plus 60 padding, giving 120.
TEST_F(Layout, FlexRowsAndColumns) {
    const char* body = R"(<div id="box"><div id="a"/><div id="b"/><div id="c"/></div>)";
    // clang-format off
    const FlexCase cases[] = {
        {"grow by factor",
         "#box { display: flex; width: 600px; height: 100px; } #a { flex: 1 1 0; } #b { flex: 2 1 0; } #c { display: none; }",
         {{"a", 0, 0, 200, 100}, {"b", 200, 0, 400, 100}}},
        {"shrink scaled by basis",
         "#box { display: flex; width: 600px; height: 50px; } #a { width: 400px; flex-shrink: 1; } #b { width: 400px; flex-shrink: 3; } #c { display: none; }",
         {{"a", 0, 0, 350, 50}, {"b", 350, 0, 250, 50}}},
        {"column gap",
         "#box { display: flex; width: 600px; column-gap: 30px; } #a, #b, #c { flex: 1; height: 10px; }",
         {{"a", 0, 0, 180, 10}, {"b", 210, 0, 180, 10}, {"c", 420, 0, 180, 10}}},
        {"auto margins take free space first",
         "#box { display: flex; width: 600px; height: 100px; justify-content: center; } #a { width: 100px; height: 20px; margin-left: auto; } #b { width: 100px; height: 20px; margin-top: auto; margin-bottom: auto; } #c { display: none; }",
         {{"a", 400, 0, 100, 20}, {"b", 500, 40, 100, 20}}},
        {"percentages of the container",
         "#box { display: flex; width: 600px; height: 200px; } #a { width: 25%; height: 50%; } #b { width: 10%; padding-left: 10%; box-sizing: content-box; } #c { display: none; }",
         {{"a", 0, 0, 150, 100}, {"b", 150, 0, 120, 200}}},
        {"max freezes and the rest flows on",
         "#box { display: flex; width: 600px; height: 10px; } #a { flex: 1; max-width: 100px; } #b { flex: 1; } #c { flex: 1; min-width: 300px; }",
         {{"a", 0, 0, 100, 10}, {"b", 100, 0, 200, 10}, {"c", 300, 0, 300, 10}}},
        {"min stops shrinking",
         "#box { display: flex; width: 300px; height: 10px; } #a { width: 300px; min-width: 250px; } #b { width: 300px; } #c { display: none; }",
         {{"a", 0, 0, 250, 10}, {"b", 250, 0, 50, 10}}},
        {"column grow with row gap",
         "#box { display: flex; flex-direction: column; width: 200px; height: 420px; row-gap: 20px; } #a { flex: 1 1 0; } #b { flex: 3 1 0; } #c { display: none; }",
         {{"a", 0, 0, 200, 100}, {"b", 0, 120, 200, 300}}},
        {"column centred on both axes",
         "#box { display: flex; flex-direction: column; width: 200px; height: 300px; justify-content: center; align-items: center; } #a { width: 50px; height: 40px; } #b { width: 80px; height: 60px; } #c { display: none; }",
         {{"a", 75, 100, 50, 40}, {"b", 60, 140, 80, 60}}},
        {"row reverse with space between",
         "#box { display: flex; flex-direction: row-reverse; justify-content: space-between; width: 600px; height: 10px; } #a, #b, #c { width: 100px; }",
         {{"a", 500, 0, 100, 10}, {"b", 250, 0, 100, 10}, {"c", 0, 0, 100, 10}}},
        {"align-self end and margins on the cross axis",
         "#box { display: flex; width: 300px; height: 100px; align-items: flex-start; } #a { width: 10px; height: 10px; align-self: flex-end; margin-bottom: 5px; } #b { width: 10px; height: 10px; margin-top: 7px; } #c { display: none; }",
         {{"a", 0, 85, 10, 10}, {"b", 10, 7, 10, 10}}},
        {"auto height row takes the tallest item",
         "#box { display: flex; width: 300px; padding: 10px; border-top-width: 3px; } #a { width: 10px; height: 30px; } #b { width: 10px; height: 50px; margin-bottom: 5px; } #c { width: 20px; }",
         {{"box", 0, 0, 320, 78}, {"a", 10, 13, 10, 30}, {"c", 30, 13, 20, 55}}},
        {"space evenly and around",
         "#box { display: flex; width: 400px; height: 10px; justify-content: space-evenly; } #a, #b, #c { width: 40px; }",
         {{"a", 70, 0, 40, 10}, {"b", 180, 0, 40, 10}, {"c", 290, 0, 40, 10}}},
    };
    // clang-format on
    for (const FlexCase& c : cases) {
        // Each case gets a fresh document, and it is unloaded before the next one is built.
        Document* d = build(c.sheet, body);
        expect_rects(*this, d, c.expected, c.label);
        context->unload_document(d);
    }
}

// The expected values imply an 800px-wide body. a's border box is 200+20+5=225 wide and is centred
// at (800-225)/2=287.5. b's border-box sizing keeps it at 200x50, placed at 70+20=90. c fills
// 800-60=740. d's static position is y=150, and its relative offsets move it to (7,147).
TEST_F(Layout, BlockFlowBoxModel) {
    Document* d = build("#a { width: 200px; height: 50px; padding: 10px; border-left-width: 5px; margin: 0 auto; }"
                        "#b { width: 200px; height: 50px; padding: 10px; box-sizing: border-box; margin-top: 20px; }"
                        "#c { height: 10px; margin: 0 30px; }"
                        "#d { position: relative; left: 7px; top: -3px; width: 10px; height: 10px; }",
                        R"(<div id="a"/><div id="b"/><div id="c"/><div id="d"/>)");
    expect_rects(*this, d,
                 {{"a", 287.5f, 0, 225, 70}, {"b", 0, 90, 200, 50}, {"c", 30, 140, 740, 10}, {"d", 7, 147, 10, 10}},
                 "block");
    // The client box is the padding box, 200+20=220 wide, starting past the 5px left border.
    EXPECT_FLOAT_EQ(d->get_element_by_id("a")->get_client_width(), 220.0f);
    EXPECT_FLOAT_EQ(d->get_element_by_id("a")->get_client_left(), 5.0f);
}

// frame's border box starts at (50,50) and its 4px left border puts the padding box at x=54, so tl
// is at 54+10=64. br is at 54+300-10-30=314 and 50+200-10-30=210. fill is 300-20=280 wide, and its
// height is 200 less the 50% bottom offset, which is 100. deep has no positioned parent nearer
// than frame, so it lands at frame's padding corner. page is placed against the 800px body.
TEST_F(Layout, AbsolutePositioning) {
    Document* d = build(
        "#frame { position: relative; margin-left: 50px; margin-top: 50px; width: 300px; height: 200px; "
        "border-left-width: 4px; }"
        "#tl { position: absolute; left: 10px; top: 20px; width: 50px; height: 40px; }"
        "#br { position: absolute; right: 10px; bottom: 10px; width: 30px; height: 30px; }"
        "#fill { position: absolute; left: 10px; right: 10px; top: 0; bottom: 50%; }"
        "#nested { width: 100px; height: 100px; }"
        "#deep { position: absolute; left: 0; top: 0; width: 5px; height: 5px; }"
        "#page { position: absolute; right: 0; top: 0; width: 20px; height: 20px; }",
        R"(<div id="frame"><div id="tl"/><div id="br"/><div id="fill"/><div id="nested"><div id="deep"/></div></div><div id="page"/>)");
    expect_rects(*this, d,
                 {{"tl", 64, 70, 50, 40},
                  {"br", 314, 210, 30, 30},
                  {"fill", 64, 50, 280, 100},
                  {"nested", 54, 50, 100, 100},
                  {"deep", 54, 50, 5, 5},
                  {"page", 780, 0, 20, 20}},
                 "absolute");
}

// list's padding box is 210x110. Its five children of 50 plus 10 padding give a scroll height of
// 260. The largest scroll top is 260-110=150, so the request for 1000 clamps to 150. i4 sits at
// 5+200 in content coordinates and moves up by the 150 scrolled.
TEST_F(Layout, ScrollingContainer) {
    Document* d = build("#list { width: 200px; height: 100px; overflow-y: auto; padding: 5px; }"
                        "#list div { height: 50px; }"
                        "#plain { width: 200px; height: 40px; overflow: hidden; }"
                        "#plain div { height: 30px; }",
                        R"(<div id="list"><div id="i0"/><div id="i1"/><div id="i2"/><div id="i3"/><div id="i4"/></div>
           <div id="plain"><div id="p0"/></div>)");
    Element* list = d->get_element_by_id("list");
    // Overflowing content reserves a scrollbar (8dp) from the client area.
    EXPECT_FLOAT_EQ(list->get_client_width(), 210.0f - 8.0f);
    EXPECT_FLOAT_EQ(list->get_client_height(), 110.0f);
    EXPECT_FLOAT_EQ(list->get_scroll_height(), 260.0f);
    // Children fill the client width less 10 padding: 202-10=192.
    EXPECT_FLOAT_EQ(border_rect(d->get_element_by_id("i0")).w, 192.0f);
    list->set_scroll_top(1000.0f);
    EXPECT_FLOAT_EQ(list->get_scroll_top(), 150.0f);
    EXPECT_FLOAT_EQ(border_rect(d->get_element_by_id("i4")).y, 5.0f + 200.0f - 150.0f);
    list->set_scroll_top(0.0f);
    // Just far enough to bring the element into the client area.
    d->get_element_by_id("i4")->scroll_into_view();
    EXPECT_FLOAT_EQ(list->get_scroll_top(), 145.0f);
    // i1's top at 5+50=55 lies above the view at scroll 145, so the scroll moves up until that top
    // meets the client top.
    d->get_element_by_id("i1")->scroll_into_view();
    EXPECT_FLOAT_EQ(list->get_scroll_top(), 55.0f);
    // Content that fits shows no scrollbar.
    Element* plain = d->get_element_by_id("plain");
    EXPECT_FLOAT_EQ(plain->get_client_width(), 200.0f);
    // p0 is 30 tall and fits, so the scroll height stays at plain's 40.
    EXPECT_FLOAT_EQ(plain->get_scroll_height(), 40.0f);
    // A dp ratio of 2 doubles the scrollbar.
    context->set_density_independent_pixel_ratio(2.0f);
    update();
    EXPECT_FLOAT_EQ(list->get_client_width(), 210.0f - 16.0f);
}

// Two flex: 1 items share 300 as 150 each. The appended third div cuts this to 100. Hiding b
// leaves two items again.
TEST_F(Layout, RelayoutAfterChanges) {
    Document* d = build("#row { display: flex; width: 300px; height: 10px; } #row div { flex: 1; }",
                        R"(<div id="row"><div id="a"/><div id="b"/></div>)");
    EXPECT_FLOAT_EQ(border_rect(d->get_element_by_id("a")).w, 150.0f);
    d->get_element_by_id("row")->append_child(d->create_element("div"));
    update();
    EXPECT_FLOAT_EQ(border_rect(d->get_element_by_id("a")).w, 100.0f);
    d->get_element_by_id("b")->set_property("display", "none");
    update();
    EXPECT_FLOAT_EQ(border_rect(d->get_element_by_id("a")).w, 150.0f);
    // At a dp ratio of 3, 100dp becomes 300px, so the two remaining items are each back to 150.
    d->get_element_by_id("row")->set_property(PropertyId::Width, Property::length(100, Unit::Dp));
    context->set_density_independent_pixel_ratio(3.0f);
    update();
    EXPECT_FLOAT_EQ(border_rect(d->get_element_by_id("a")).w, 150.0f);
}

} // namespace
} // namespace uikit::test
