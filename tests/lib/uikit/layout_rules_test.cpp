// Layout and cascade against the CSS rules they follow: each row is a small document,
// a viewport, and the boxes worked out by hand from the rule it names. Every document
// is laid out a second time with no layout reused, and must come out the same.
#include "layout_engine.h"
#include "software_renderer.h"
#include "uikit/document.h"
#include "uikit/element_text.h"
#include "uikit/font_engine.h"
#include "uikit_fixture.h"

#include <cmath>
#include <limits>

namespace uikit::test {
namespace {

constexpr float any = std::numeric_limits<float>::quiet_NaN(); // not checked

struct Expected {
    const char* id;
    float x, y, w, h;
};

struct ScrollTo {
    const char* id;
    float left, top;
};

struct HitAt {
    float x, y;
    const char* id;
};

struct RuleCase {
    const char* label;
    Vector2i viewport;
    const char* sheet;
    const char* body;
    std::vector<Expected> expected;
    std::vector<ScrollTo> scroll = {}; // applied before the boxes are checked
    std::vector<HitAt> hits = {};
};

class LayoutRules : public UikitTest {
protected:
    void run(const RuleCase& c) {
        context->set_dimensions(c.viewport);
        Document* d = make_document(c.sheet);
        d->set_inner_rml(c.body);
        update();
        for (const ScrollTo& s : c.scroll) {
            Element* e = d->get_element_by_id(s.id);
            ASSERT_NE(e, nullptr) << c.label << " " << s.id;
            e->set_scroll_left(s.left);
            e->set_scroll_top(s.top);
        }
        for (const Expected& e : c.expected) {
            Element* el = d->get_element_by_id(e.id);
            ASSERT_NE(el, nullptr) << c.label << " " << e.id;
            const Rect r = border_rect(el);
            const float got[4] = {r.x, r.y, r.w, r.h};
            const float want[4] = {e.x, e.y, e.w, e.h};
            const char* names[4] = {".x", ".y", ".w", ".h"};
            for (int k = 0; k < 4; ++k) {
                if (std::isnan(want[k])) continue;
                EXPECT_NEAR(got[k], want[k], 0.5f) << c.label << ": " << e.id << names[k];
            }
        }
        for (const HitAt& h : c.hits) {
            Element* hit = context->element_at_point({h.x, h.y});
            EXPECT_EQ(hit, d->get_element_by_id(h.id))
                << c.label << ": hit at " << h.x << "," << h.y << " found " << (hit ? hit->id() : "nothing");
        }
        // The same boxes without any layout reused.
        const std::vector<float> reused = geometry_of(*d);
        const Vector2f viewport{float(c.viewport.x), float(c.viewport.y)};
        layout_document(*d, viewport, false);
        const std::vector<float> fresh = geometry_of(*d);
        ASSERT_EQ(reused.size(), fresh.size()) << c.label;
        for (size_t i = 0; i < fresh.size(); ++i) EXPECT_NEAR(reused[i], fresh[i], 0.01f) << c.label << " value " << i;
        context->unload_document(d);
    }
};

// CSS 2.1 10.3.7 and 10.6.4: with both insets and the size set, auto margins take up
// what is left (two share it; horizontally a negative share goes to the right margin,
// vertically it is shared); an auto width between two insets fills them; a
// shrink-to-fit width fits the room the set inset (or the static position) leaves.
TEST_F(LayoutRules, AbsoluteBoxesSolveInsetsMarginsAndWidth) {
    const char* cb = "#cb { position: relative; width: 400px; height: 300px; } "
                     ".chip { display: inline-block; width: 100px; height: 20px; } ";
    const char* chips =
        R"(<div id="cb"><div id="fit"><span id="c1" class="chip"/><span id="c2" class="chip"/><span id="c3" class="chip"/></div></div>)";
    const std::string centred = std::string(cb) + "#x { position: absolute; left: 0; right: 0; top: 0; bottom: 0; "
                                                  "width: 100px; height: 50px; margin: auto; }";
    const std::string one_auto = std::string(cb) +
                                 "#x { position: absolute; left: 20px; right: 30px; top: 10px; "
                                 "width: 100px; height: 10px; margin-left: auto; margin-right: 10px; }";
    const std::string too_wide =
        std::string(cb) +
        "#x { position: absolute; left: 0; right: 0; top: 0; width: 500px; height: 10px; margin: 0 auto; }";
    const std::string too_tall = std::string(cb) + "#x { position: absolute; top: 0; bottom: 0; left: 0; width: 10px; "
                                                   "height: 400px; margin: auto 0; }";
    const std::string fills =
        std::string(cb) + "#x { position: absolute; left: 10px; right: 30px; top: 0; height: 10px; margin: 0 auto; }";
    const std::string clamped = std::string(cb) + "#x { position: absolute; left: 10px; right: 30px; top: 0; "
                                                  "height: 10px; max-width: 200px; margin: 0 auto; }";
    const std::string fit_left = std::string(cb) + "#fit { position: absolute; left: 250px; top: 0; line-height: 0; }";
    const std::string fit_right =
        std::string(cb) + "#fit { position: absolute; right: 250px; top: 0; line-height: 0; }";
    const std::string fit_static = ".chip { display: inline-block; width: 100px; height: 20px; } "
                                   "#cb { position: relative; width: 250px; height: 300px; padding-left: 100px; } "
                                   "#fit { position: absolute; line-height: 0; }";
    // clang-format off
    const RuleCase cases[] = {
        {"two auto margins centre the box", {800, 600}, centred.c_str(), R"(<div id="cb"><div id="x"/></div>)",
         {{"x", 150, 125, 100, 50}}},
        {"one auto margin takes the rest", {800, 600}, one_auto.c_str(), R"(<div id="cb"><div id="x"/></div>)",
         {{"x", 260, 10, 100, 10}}},
        {"too wide: the right margin gives way", {800, 600}, too_wide.c_str(), R"(<div id="cb"><div id="x"/></div>)",
         {{"x", 0, 0, 500, 10}}},
        {"too tall: the margins share the overflow", {800, 600}, too_tall.c_str(), R"(<div id="cb"><div id="x"/></div>)",
         {{"x", 0, -50, 10, 400}}},
        {"an auto width fills between the insets", {800, 600}, fills.c_str(), R"(<div id="cb"><div id="x"/></div>)",
         {{"x", 10, 0, 360, 10}}},
        {"a max-width leaves room the auto margins share", {800, 600}, clamped.c_str(), R"(<div id="cb"><div id="x"/></div>)",
         {{"x", 90, 0, 200, 10}}},
        {"shrink-to-fit within the room after the left inset", {800, 600}, fit_left.c_str(), chips,
         {{"fit", 250, 0, 150, 60}, {"c1", 250, 0, 100, 20}, {"c2", 250, 20, 100, 20}, {"c3", 250, 40, 100, 20}}},
        {"shrink-to-fit within the room before the right inset", {800, 600}, fit_right.c_str(), chips,
         {{"fit", 0, 0, 150, 60}, {"c3", 0, 40, 100, 20}}},
        {"shrink-to-fit within the room after the static position", {800, 600}, fit_static.c_str(), chips,
         {{"fit", 100, 0, 250, 40}, {"c2", 200, 0, 100, 20}, {"c3", 100, 20, 100, 20}}},
    };
    // clang-format on
    for (const RuleCase& c : cases) run(c);
}

// CSS 2.1 10.1, 9.6.1 and CSS Overflow 3: a fixed box's containing block is the
// viewport; a box moves with a scroller's content, and is clipped by it, only when the
// scroller is on its containing-block chain.
TEST_F(LayoutRules, FixedBoxesAndScrollersFollowTheContainingBlock) {
    const char* frame =
        "#frame { position: relative; margin-left: 100px; margin-top: 50px; width: 300px; height: 200px; }"
        "#pin { position: fixed; right: 10px; bottom: 20px; width: 30px; height: 40px; }"
        "#share { position: fixed; left: 10%; top: 50%; width: 25%; height: 10%; }";
    const char* scroller = "#outer { position: relative; width: 400px; height: 300px; }"
                           "#scroller { margin-top: 100px; width: 200px; height: 100px; overflow-y: auto; }"
                           "#inner { position: relative; height: 20px; }"
                           "#inner-abs { position: absolute; left: 0; top: 0; width: 10px; height: 10px; }"
                           "#content { height: 500px; }"
                           "#abs { position: absolute; left: 250px; top: 0; width: 40px; height: 40px; }"
                           "#pin { position: fixed; left: 5px; top: 5px; width: 10px; height: 10px; }";
    const char* scroller_body =
        R"(<div id="outer"><div id="scroller"><div id="inner"><div id="inner-abs"/></div><div id="content"/><div id="abs"/><div id="pin"/></div></div>)";
    // clang-format off
    const RuleCase cases[] = {
        {"fixed boxes take the viewport, not a positioned ancestor", {800, 600}, frame,
         R"(<div id="frame"><div id="pin"/><div id="share"/></div>)",
         {{"frame", 100, 50, 300, 200}, {"pin", 760, 540, 30, 40}, {"share", 80, 300, 200, 60}}},
        {"before scrolling", {800, 600}, scroller, scroller_body,
         {{"scroller", 0, 100, 200, 100}, {"inner", 0, 100, 192, 20}, {"inner-abs", 0, 100, 10, 10},
          {"content", 0, 120, 192, 500}, {"abs", 250, 0, 40, 40}, {"pin", 5, 5, 10, 10}},
         {},
         {{260, 10, "abs"}, {7, 7, "pin"}, {100, 150, "content"}, {100, 50, "outer"}}},
        {"scrolled: only what the scroller contains moves", {800, 600}, scroller, scroller_body,
         {{"inner", 0, 50, 192, 20}, {"inner-abs", 0, 50, 10, 10}, {"content", 0, 70, 192, 500},
          {"abs", 250, 0, 40, 40}, {"pin", 5, 5, 10, 10}},
         {{"scroller", 0, 50}},
         {{260, 10, "abs"}, {7, 7, "pin"}, {100, 150, "content"}, {5, 55, "outer"}}},
    };
    // clang-format on
    for (const RuleCase& c : cases) run(c);
}

// CSS 2.1 10.3.7 and 10.6.4: a box laid out again within the pass (a scroller's
// content once its bars are known) ends where it would have ended laid out once; an
// out-of-flow box keeps the static position its flow gave it, margins added once.
TEST_F(LayoutRules, BoxesLaidOutAgainEndWhereOneLayoutPutsThem) {
    // clang-format off
    const RuleCase cases[] = {
        {"a fixed box in a scroller's absolute box, placed again when the bar comes", {300, 200},
         "#s { position: relative; overflow-y: auto; } #a { position: absolute; } "
         "#f { position: fixed; margin: 5px; width: 10px; height: 10px; }",
         R"(<div id="s"><div id="a"><div id="f"/>a</div></div>)",
         {{"s", 0, 0, 300, 0}, {"a", 0, 0, any, any}, {"f", 5, 5, 10, 10}}},
        {"a scroller laid out again places the absolute boxes of its content again", {160, 120},
         "#o, #i { position: absolute; overflow-y: auto; } #a { position: absolute; }",
         R"(<div id="o"><div id="i"><div id="w"><div id="a">a</div></div></div></div>)",
         {{"o", 0, 0, 0, 8}, {"i", 0, 0, 0, 8}, {"w", 0, 0, 0, 0}, {"a", 0, 0, any, any}}},
    };
    // clang-format on
    for (const RuleCase& c : cases) run(c);
}

// CSS Overflow 3: visible beside a scrolling axis computes to auto; the scrollable
// extent is the client area unless the content overflows it; scrollbars take their
// room from the content, which is laid out again for it. Boxes the scroller is the
// containing block of count wherever they sit in the tree.
TEST_F(LayoutRules, ScrollbarsAndScrollExtents) {
    struct Extent {
        const char* id;
        float client_w, client_h, scroll_w, scroll_h;
    };
    struct Case {
        RuleCase layout;
        Extent extent;
    };
    // clang-format off
    const Case cases[] = {
        {{"a bar always shown; nothing overflows", {800, 600},
          "#s { width: 200px; height: 100px; overflow-y: scroll; } #c { height: 50px; }",
          R"(<div id="s"><div id="c"/></div>)", {{"c", 0, 0, 192, 50}}},
         {"s", 192, 100, 192, 100}},
        {{"a horizontal bar under an auto height", {800, 600},
          "#s { width: 200px; overflow-x: scroll; } #c { height: 50px; }",
          R"(<div id="s"><div id="c"/></div>)", {{"s", 0, 0, 200, 58}, {"c", 0, 0, 200, 50}}},
         {"s", 200, 50, 200, 50}},
        {{"the vertical bar narrows the width the horizontal overflow is measured against", {800, 600},
          "#s { width: 200px; height: 100px; overflow: auto; } #c { width: 196px; height: 300px; }",
          R"(<div id="s"><div id="c"/></div>)", {{"c", 0, 0, 196, 300}}},
         {"s", 192, 92, 196, 300}},
        {{"a horizontal bar shortens stretched flex items", {800, 600},
          "#s { display: flex; width: 200px; height: 100px; overflow-x: auto; } .i { flex-shrink: 0; width: 150px; }",
          R"(<div id="s"><div id="i1" class="i"/><div id="i2" class="i"/></div>)",
          {{"i1", 0, 0, 150, 92}, {"i2", 150, 0, 150, 92}}},
         {"s", 200, 92, 300, 92}},
        {{"overflow-x visible beside overflow-y auto scrolls", {800, 600},
          "#s { width: 100px; height: 100px; overflow-x: visible; overflow-y: auto; } #c { width: 300px; height: 50px; }",
          R"(<div id="s"><div id="c"/></div>)", {{"c", 0, 0, 300, 50}}},
         {"s", 100, 92, 300, 92}},
        {{"an absolutely positioned descendant overflowing its containing scroller calls for a bar", {800, 600},
          "#s { position: relative; width: 200px; height: 100px; overflow: auto; } #w { height: 20px; }"
          "#a { position: absolute; left: 10px; top: 150px; width: 50px; height: 50px; }",
          R"(<div id="s"><div id="w"><div id="a"/></div></div>)", {{"w", 0, 0, 192, 20}, {"a", 10, 150, 50, 50}}},
         {"s", 192, 100, 192, 200}},
    };
    // clang-format on
    for (const Case& c : cases) {
        context->set_dimensions(c.layout.viewport);
        Document* d = make_document(c.layout.sheet);
        d->set_inner_rml(c.layout.body);
        update();
        Element* s = d->get_element_by_id(c.extent.id);
        EXPECT_NEAR(s->get_client_width(), c.extent.client_w, 0.5f) << c.layout.label;
        EXPECT_NEAR(s->get_client_height(), c.extent.client_h, 0.5f) << c.layout.label;
        EXPECT_NEAR(s->get_scroll_width(), c.extent.scroll_w, 0.5f) << c.layout.label;
        EXPECT_NEAR(s->get_scroll_height(), c.extent.scroll_h, 0.5f) << c.layout.label;
        context->unload_document(d);
        run(c.layout);
    }
}

// CSS 2.1 Appendix E: a stacking context paints negative z-index contexts under its
// boxes in flow, and orders z-index across everything it contains; a context keeps
// its descendants' z-index inside it. Hit testing takes the box painted on top.
TEST_F(LayoutRules, PaintAndHitOrderFollowStackingContexts) {
    struct Case {
        const char* label;
        const char* sheet;
        const char* body;
        Vector2i point;
        const char* on_top;
        Colourb colour;
    };
    const Colourb red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    // clang-format off
    const Case cases[] = {
        {"negative z-index paints under the boxes in flow",
         "#under { position: absolute; left: 0; top: 0; width: 50px; height: 50px; z-index: -1; background-color: #ff0000; }"
         "#flow { width: 100px; height: 100px; background-color: #00ff00; }",
         R"(<div id="under"/><div id="flow"/>)", {25, 25}, "flow", green},
        {"z-index orders boxes across the stacking context",
         "#a { position: relative; }"
         "#a1 { position: absolute; left: 0; top: 0; width: 50px; height: 50px; z-index: 5; background-color: #ff0000; }"
         "#b { position: relative; z-index: 1; width: 100px; height: 100px; background-color: #0000ff; }",
         R"(<div id="a"><div id="a1"/></div><div id="b"/>)", {25, 25}, "a1", red},
        {"a stacking context keeps its descendants' z-index inside",
         "#c { position: relative; z-index: 2; }"
         "#c1 { position: absolute; left: 0; top: 0; width: 50px; height: 50px; z-index: 100; background-color: #ff0000; }"
         "#d { position: relative; z-index: 3; width: 100px; height: 100px; background-color: #0000ff; }",
         R"(<div id="c"><div id="c1"/></div><div id="d"/>)", {25, 25}, "d", blue},
        {"negative z-index under a positioned box with z-index auto goes under it",
         "#e { position: relative; width: 100px; height: 100px; background-color: #00ff00; }"
         "#e1 { position: absolute; left: 0; top: 0; width: 50px; height: 50px; z-index: -1; background-color: #ff0000; }",
         R"(<div id="e"><div id="e1"/></div>)", {25, 25}, "e", green},
    };
    // clang-format on
    SoftwareRenderer renderer(100, 100);
    context->set_render_interface(&renderer);
    context->set_dimensions({100, 100});
    for (const Case& c : cases) {
        renderer.clear({0, 0, 0, 255});
        Document* d = make_document(c.sheet);
        d->set_inner_rml(c.body);
        update();
        context->render();
        EXPECT_EQ(renderer.at(c.point.x, c.point.y), c.colour) << c.label;
        EXPECT_EQ(context->element_at_point({float(c.point.x), float(c.point.y)}), d->get_element_by_id(c.on_top))
            << c.label;
        context->unload_document(d);
    }
    context->set_render_interface(nullptr);
}

// CSS 2.1 6.1.2 and 10.8.1: every element resolves its own em values, even one
// matching the same rule as its parent; a unitless line-height is inherited as the
// number and applied to each element's own font size.
TEST_F(LayoutRules, CascadeResolvesEachElementsOwnValues) {
    // clang-format off
    const RuleCase cases[] = {
        {"nested 2em doubles twice, and em lengths follow", {800, 600},
         "body { font-size: 10px; } .big { font-size: 2em; width: 10em; height: 1em; }",
         R"(<div id="o" class="big"><div id="i" class="big"/></div>)",
         {{"o", 0, 0, 200, 20}, {"i", 0, 0, 400, 40}}},
        {"a unitless line-height scales with the child's font", {800, 600},
         "body { font-size: 10px; line-height: 2; } #p { font-size: 20px; }", R"(<div id="p">x</div>)",
         {{"p", 0, 0, 800, 40}}},
        {"the initial line-height is unitless too", {800, 600},
         "body { font-size: 10px; } #p { font-size: 20px; }", R"(<div id="p">x</div>)",
         {{"p", 0, 0, 800, 24}}},
        {"a percentage line-height is inherited as pixels", {800, 600},
         "body { font-size: 10px; line-height: 150%; } #p { font-size: 20px; }", R"(<div id="p">x</div>)",
         {{"p", 0, 0, 800, 15}}},
        {"an em line-height is inherited as pixels", {800, 600},
         "body { font-size: 10px; line-height: 2em; } #p { font-size: 20px; }", R"(<div id="p">x</div>)",
         {{"p", 0, 0, 800, 20}}},
    };
    // clang-format on
    for (const RuleCase& c : cases) run(c);

    // Letter spacing in em, resolved per element: the inner text is set at 40px with 4px
    // after every glyph, so its shrink-to-fit box is that wide.
    Document* d = make_document("body { font-size: 10px; font-family: \"DejaVu Sans\"; } "
                                ".sp { display: inline-block; font-size: 2em; letter-spacing: 0.1em; }");
    d->set_inner_rml(R"(<span id="o" class="sp"><span id="i" class="sp">ab</span></span>)");
    update();
    Element* inner = d->get_element_by_id("i");
    EXPECT_FLOAT_EQ(d->get_element_by_id("o")->computed().letter_spacing, 2.0f);
    EXPECT_FLOAT_EQ(inner->computed().letter_spacing, 4.0f);
    FontInstance* font = font_engine().get_font("DejaVu Sans", FontStyle::Normal, 400, 40.0f);
    EXPECT_NEAR(border_rect(inner).w, font_engine().string_width(font, "ab", 4.0f), 0.5f);
}

// Selectors level 3: :first-child and :last-child count element siblings only, and
// follow the tree as children come and go.
TEST_F(LayoutRules, FirstAndLastChildCountElementsOnly) {
    const char* sheet = "#box > div { width: 50px; height: 5px; } #box > div:first-child { width: 10px; } "
                        "#box > div:last-child { height: 10px; }";
    const char* body = "<div id=\"box\">\n  <div id=\"f\"/>\n  <div id=\"m\"/>\n  <div id=\"l\"/>\n</div>";
    run({"text between tags is not a child here",
         {800, 600},
         sheet,
         body,
         {{"f", 0, 0, 10, 5}, {"m", 0, 5, 50, 5}, {"l", 0, 10, 50, 10}}});

    Document* d = make_document(sheet);
    d->set_inner_rml(body);
    update();
    Element* box = d->get_element_by_id("box");
    Element* added = box->append_child(d->create_element("div"));
    box->insert_before(d->create_text_node(" "), added);
    update();
    EXPECT_FLOAT_EQ(border_rect(d->get_element_by_id("l")).h, 5.0f) << "no longer the last";
    EXPECT_FLOAT_EQ(border_rect(added).h, 10.0f);
    box->remove_child(d->get_element_by_id("f"));
    update();
    EXPECT_FLOAT_EQ(border_rect(d->get_element_by_id("m")).w, 10.0f) << "now the first";
}

// CSS 2.1 10.8: a line box spans its boxes above and below the baseline; an inline
// block's baseline is its last line box's, or its bottom margin edge when it has none.
TEST_F(LayoutRules, InlineBlocksSetTheLineBoxAboveAndBelowTheBaseline) {
    // clang-format off
    const RuleCase cases[] = {
        {"lines of inline blocks stack without overlap at line-height 0", {800, 600},
         "#p { width: 150px; line-height: 0; } .tall { display: inline-block; width: 100px; height: 30px; } "
         ".chip { display: inline-block; width: 100px; height: 20px; }",
         R"(<div id="p"><span id="a" class="tall"/><span id="b" class="chip"/></div>)",
         {{"a", 0, 0, 100, 30}, {"b", 0, 30, 100, 20}, {"p", 0, 0, 150, 50}}},
        {"an inline block with text sits on its last baseline", {800, 600},
         "#q { width: 300px; line-height: 20px; } #ib { display: inline-block; padding-bottom: 6px; }",
         R"(<div id="q"><span id="ib">x</span></div>)",
         {{"ib", 0, 0, any, 26}, {"q", 0, 0, 300, 26}}},
    };
    // clang-format on
    for (const RuleCase& c : cases) run(c);
}

// Flexbox 9.7 and 4.5: shrink factors summing to less than 1 shrink that share of the
// overflow; shrinking is weighed by the inner base size; an item's automatic minimum
// size is its content's min-content size (or its specified size when smaller), none
// for a scroll container.
TEST_F(LayoutRules, FlexShrinkAndAutomaticMinimumSizes) {
    const char* wide = ".w120 { display: inline-block; width: 120px; height: 20px; } "
                       "#row { display: flex; width: 200px; height: 20px; } #y { width: 150px; } ";
    const char* wide_body = R"(<div id="row"><div id="x"><span class="w120"/></div><div id="y"/></div>)";
    const std::string content_min = std::string(wide) + "#x { width: 150px; }";
    const std::string scroller = std::string(wide) + "#x { width: 150px; overflow: hidden; }";
    const std::string zero_min = std::string(wide) + "#x { width: 150px; min-width: 0; }";
    const std::string specified = std::string(wide) + "#x { width: 50px; } #y { width: 170px; }";
    // clang-format off
    const RuleCase cases[] = {
        {"two factors of 0.25 shrink half the overflow", {800, 600},
         "#row { display: flex; width: 300px; height: 10px; } .i { width: 200px; flex-shrink: 0.25; }",
         R"(<div id="row"><div id="a" class="i"/><div id="b" class="i"/></div>)",
         {{"a", 0, 0, 175, 10}, {"b", 175, 0, 175, 10}}},
        {"one factor of 0.5 shrinks half the overflow", {800, 600},
         "#row { display: flex; width: 300px; height: 10px; } #a { width: 400px; flex-shrink: 0.5; }",
         R"(<div id="row"><div id="a"/></div>)", {{"a", 0, 0, 350, 10}}},
        {"shrinking is weighed by the inner base size", {800, 600},
         "#row { display: flex; width: 300px; height: 10px; } #a { width: 200px; padding-left: 100px; } #b { width: 200px; }",
         R"(<div id="row"><div id="a"/><div id="b"/></div>)", {{"a", 0, 0, 200, 10}, {"b", 200, 0, 100, 10}}},
        {"an item keeps its content's min-content width", {800, 600}, content_min.c_str(), wide_body,
         {{"x", 0, 0, 120, 20}, {"y", 120, 0, 80, 20}}},
        {"a scroll container has no automatic minimum", {800, 600}, scroller.c_str(), wide_body,
         {{"x", 0, 0, 100, 20}, {"y", 100, 0, 100, 20}}},
        {"min-width: 0 turns the automatic minimum off", {800, 600}, zero_min.c_str(), wide_body,
         {{"x", 0, 0, 100, 20}, {"y", 100, 0, 100, 20}}},
        {"a specified width below the content is the minimum", {800, 600}, specified.c_str(), wide_body,
         {{"x", 0, 0, 50, 20}, {"y", 50, 0, 150, 20}}},
        {"a column item keeps its content height", {800, 600},
         "#col { display: flex; flex-direction: column; width: 100px; height: 100px; } .p { flex: 1 1 0; } .c80 { height: 80px; }",
         R"(<div id="col"><div id="p1" class="p"><div class="c80"/></div><div id="p2" class="p"><div class="c80"/></div></div>)",
         {{"p1", 0, 0, 100, 80}, {"p2", 0, 80, 100, 80}}},
    };
    // clang-format on
    for (const RuleCase& c : cases) run(c);
}

// CSS 2.1 10.4 and 10.7: percentages resolve against the containing block; a
// percentage max-height against a containing block of auto height is none.
TEST_F(LayoutRules, PercentagesResolveAgainstTheContainingBlock) {
    const char* w300 = ".w300 { display: inline-block; width: 300px; height: 20px; } ";
    const std::string flex_item =
        std::string(w300) + "#row { display: flex; width: 400px; height: 20px; } #m { max-width: 50%; }";
    const std::string inline_block =
        std::string(w300) + "#w { width: 400px; line-height: 0; } #ib { display: inline-block; max-width: 50%; }";
    // clang-format off
    const RuleCase cases[] = {
        {"a flex item's percentage max-width limits its content size", {800, 600}, flex_item.c_str(),
         R"(<div id="row"><div id="m"><span class="w300"/></div></div>)", {{"m", 0, 0, 200, 20}}},
        {"an inline block's percentage max-width limits its shrink-to-fit width", {800, 600}, inline_block.c_str(),
         R"(<div id="w"><span id="ib"><span class="w300"/></span></div>)", {{"ib", 0, 0, 200, 20}}},
        {"a percentage max-height under an auto height is none", {800, 600},
         "#mh { max-height: 50%; } #c { height: 100px; }",
         R"(<div id="auto"><div id="mh"><div id="c"/></div></div>)", {{"mh", 0, 0, 800, 100}, {"auto", 0, 0, 800, 100}}},
        {"a percentage max-height under a definite height applies", {800, 600},
         "#def { height: 100px; } #mh { max-height: 50%; } #c { height: 100px; }",
         R"(<div id="def"><div id="mh"><div id="c"/></div></div>)", {{"mh", 0, 0, 800, 50}}},
    };
    // clang-format on
    for (const RuleCase& c : cases) run(c);
}

} // namespace
} // namespace uikit::test
