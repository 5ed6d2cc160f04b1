// Mouse and keyboard input: hover, clicks, drags, wheel, tab order and directional
// navigation with overrides.
#include "uikit/document.h"
#include "uikit/navigation.h"
#include "uikit_fixture.h"

namespace uikit::test {
namespace {

// Each entry is "type@id" for the element the listener is attached to. Events whose type starts
// with "drag", and "click", also get the mouse position. "keydown" also gets the key identifier.
struct Log : EventListener {
    std::vector<std::string> entries;
    void process_event(Event& e) override {
        std::string entry = e.type() + "@" + e.current_element()->id();
        if (e.type().rfind("drag", 0) == 0 || e.type() == "click")
            entry += "(" + std::to_string(e.get_parameter("mouse_x", 0)) + "," +
                     std::to_string(e.get_parameter("mouse_y", 0)) + ")";
        if (e.type() == "keydown") entry += "(" + std::to_string(e.get_parameter("key_identifier", 0)) + ")";
        entries.push_back(entry);
    }
};

class Input : public UikitTest {
protected:
    // Builds a 2x2 grid of 100x50 buttons. col0 spans x 0..100 and col1 spans x 120..220 because
    // of the 20px gap. The top row (a, b) spans y 0..50 and the bottom row (c, d) spans y 60..110.
    // Document order is a, c, b, d. Every button can take tab focus and moves with auto navigation
    // in all four directions.
    Document* grid() {
        Document* d = make_document(
            "button { display: block; width: 100px; height: 50px; tab-index: auto; nav-up: auto; nav-down: auto;"
            " nav-left: auto; nav-right: auto; }"
            "#grid { display: flex; width: 220px; column-gap: 20px; }"
            "#col0, #col1 { display: block; width: 100px; }"
            "#c, #d { margin-top: 10px; }");
        d->set_inner_rml(R"(<div id="grid"><div id="col0"><button id="a"/><button id="c"/></div>
                            <div id="col1"><button id="b"/><button id="d"/></div></div>)");
        update();
        return d;
    }
};

TEST_F(Input, HoverClickAndActive) {
    Document* d = grid();
    Log log;
    for (const char* id : {"a", "b"}) {
        for (const char* type : {"mouseover", "mouseout", "mousedown", "mouseup", "click"})
            d->get_element_by_id(id)->add_event_listener(type, &log);
    }
    // Hover is set on a and also on its ancestors, #grid among them.
    context->process_mouse_move(10, 10, 0);
    EXPECT_TRUE(d->get_element_by_id("a")->is_pseudo_class_set("hover"));
    EXPECT_TRUE(d->get_element_by_id("grid")->is_pseudo_class_set("hover"));
    context->process_mouse_button_down(0, 0);
    EXPECT_TRUE(d->get_element_by_id("a")->is_pseudo_class_set("active"));
    EXPECT_EQ(context->get_focus_element(), d->get_element_by_id("a"));
    context->process_mouse_button_up(0, 0);
    // A press on one element released over another is no click.
    context->process_mouse_button_down(0, 0);
    context->process_mouse_move(130, 10, 0);
    context->process_mouse_button_up(0, 0);
    EXPECT_FALSE(d->get_element_by_id("a")->is_pseudo_class_set("hover"));
    EXPECT_EQ(log.entries, (std::vector<std::string>{"mouseover@a", "mousedown@a", "mouseup@a", "click@a(10,10)",
                                                     "mousedown@a", "mouseout@a", "mouseover@b", "mouseup@b"}));
    // Leaving the context clears hover from the element under the pointer.
    context->process_mouse_leave();
    EXPECT_FALSE(d->get_element_by_id("b")->is_pseudo_class_set("hover"));
    context->unload_document(d);
}

TEST_F(Input, KeyboardNavigationOverAGrid) {
    Document* d = grid();
    Element* a = d->get_element_by_id("a");
    a->focus();
    struct Step {
        input::KeyIdentifier key;
        const char* expected;
    };
    // Each step moves to the nearest button in that direction. Up from a and Left from a find
    // nothing, so focus stays on a.
    const Step steps[] = {{input::KI_RIGHT, "b"}, {input::KI_DOWN, "d"}, {input::KI_LEFT, "c"}, {input::KI_UP, "a"},
                          {input::KI_UP, "a"},    {input::KI_LEFT, "a"}, {input::KI_DOWN, "c"}, {input::KI_RIGHT, "d"}};
    for (const Step& s : steps) {
        context->process_key_down(s.key, 0);
        EXPECT_EQ(context->get_focus_element()->id(), s.expected) << "key " << s.key;
    }
    // Tab order follows the document: a, c, b, d, wrapping round; Shift goes back.
    a->focus();
    std::string order;
    for (int i = 0; i < 5; ++i) {
        context->process_key_down(input::KI_TAB, 0);
        order += context->get_focus_element()->id();
    }
    // Tabbing from a goes c, b, d, wraps to a, then reaches c again.
    EXPECT_EQ(order, "cbdac");
    context->process_key_down(input::KI_TAB, input::KM_SHIFT);
    EXPECT_EQ(context->get_focus_element()->id(), "a");
}

// Forward, an element that takes focus comes before the ones inside it; backward,
// it is found before anything inside it. Hidden subtrees and those that shut
// focus out are passed over both ways, and by the search for a wanted element.
TEST_F(Input, TabOrderEntersFocusableElementsAndPassesOverClosedSubtrees) {
    Document* d = make_document(".f { height: 10px; tab-index: auto; }");
    d->set_inner_rml(R"(<div id="box"><div class="f" id="a"/>
        <div style="display: none"><div class="f" id="hidden"/></div>
        <div class="f" id="p"><div class="f" id="q"/></div>
        <div style="focus: none"><div class="f" id="shut"/></div>
        <div><div><div class="f" id="b"/></div></div></div><div class="f" id="c"/>)");
    update();
    // Takes five steps of find_next_tab_element from a, writing "-" for any step that finds
    // nothing.
    auto steps_from_a = [&](bool forward) {
        std::string order;
        Element* e = d->get_element_by_id("a");
        for (int i = 0; i < 5; ++i) {
            e = find_next_tab_element(e, forward);
            order += e != nullptr ? e->id() + " " : "- ";
        }
        return order;
    };
    // Forward, p comes before q inside it. "hidden" and "shut" are skipped, b is found three
    // levels deep, and after c the order wraps to a.
    EXPECT_EQ(steps_from_a(true), "p q b c a ");
    // Backward from a, the order wraps to c, then goes to b, then to p, with q not visited on the
    // way.
    EXPECT_EQ(steps_from_a(false), "c b p a c ");
    const std::pair<const char*, const char*> wanted[] = {
        {"", "a"}, {"q", "q"}, {"c", "c"}, {"hidden", "-"}, {"shut", "-"}, {"box", "-"}};
    for (auto [id, expected] : wanted) {
        // An empty id matches any element, so the first element in tab order, a, is found. "box"
        // has no tab-index, and "hidden" and "shut" sit in closed subtrees, so none of them are
        // found.
        const Element* found = find_in_tab_order(d, [&](Element* e) { return *id == '\0' || e->id() == id; });
        EXPECT_EQ(found != nullptr ? found->id() : "-", expected) << "wanted '" << id << "'";
    }
    context->unload_document(d);
}

TEST_F(Input, NavigationOverridesAndReturn) {
    Document* d =
        make_document("button { display: block; height: 30px; tab-index: auto; nav-up: auto; nav-down: auto; }"
                      "#first { nav-up: #last; } #last { nav-down: none; } #skip { focus: none; }");
    d->set_inner_rml(
        R"(<button id="first"/><button id="skip"/><button id="middle" style="nav-down: #first"/><button id="last"/>)");
    update();
    Log log;
    d->get_element_by_id("middle")->add_event_listener("click", &log);
    d->get_element_by_id("first")->focus();
    // #first has nav-up set to #last. #last has nav-down: none, so Down stays on last. Up from
    // last goes to middle by auto navigation. middle's inline nav-down leads to first. Down from
    // first passes over skip, which has focus: none, and lands on middle.
    const std::pair<input::KeyIdentifier, const char*> steps[] = {{input::KI_UP, "last"},
                                                                  {input::KI_DOWN, "last"},
                                                                  {input::KI_UP, "middle"},
                                                                  {input::KI_DOWN, "first"},
                                                                  {input::KI_DOWN, "middle"}};
    for (auto [key, expected] : steps) {
        context->process_key_down(key, 0);
        EXPECT_EQ(context->get_focus_element()->id(), expected);
    }
    // Return on the focused middle dispatches a click at mouse position (-1,-1), and
    // process_key_down returns false.
    EXPECT_FALSE(context->process_key_down(input::KI_RETURN, 0));
    EXPECT_EQ(log.entries, (std::vector<std::string>{"click@middle(-1,-1)"}));
    // focus: none shuts out the element and everything inside it.
    EXPECT_EQ(can_focus_element(d->get_element_by_id("skip")), CanFocus::NoAndNoChildren);
    context->unload_document(d);
}

TEST_F(Input, DragStartMoveEnd) {
    Document* d = make_document(
        "#handle { position: absolute; left: 100px; top: 100px; width: 50px; height: 50px; drag: drag; }");
    d->set_inner_rml(R"(<div id="handle"/>)");
    update();
    Log log;
    Element* h = d->get_element_by_id("handle");
    for (const char* type : {"dragstart", "drag", "dragend", "click"}) h->add_event_listener(type, &log);
    // (110,120) is inside the handle, which spans 100..150 on both axes. The first move both
    // starts the drag and drags, so dragstart and the first drag carry (130,125). The release ends
    // the drag and no click is logged.
    context->process_mouse_move(110, 120, 0);
    context->process_mouse_button_down(0, 0);
    context->process_mouse_move(130, 125, 0);
    context->process_mouse_move(300, 400, 0);
    context->process_mouse_button_up(0, 0);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"dragstart@handle(130,125)", "drag@handle(130,125)",
                                                     "drag@handle(300,400)", "dragend@handle(300,400)"}));
    context->unload_document(d);
}

TEST_F(Input, WheelScrollsAndFocusScrollsIntoView) {
    Document* d = make_document(
        "#list { height: 100px; overflow-y: auto; } button { display: block; height: 40px; tab-index: auto; }");
    d->set_inner_rml(
        R"(<div id="list"><button id="b0"/><button id="b1"/><button id="b2"/><button id="b3"/><button id="b4"/></div>)");
    update();
    Element* list = d->get_element_by_id("list");
    context->process_mouse_move(10, 10, 0);
    // Five 40px buttons give 200px of content in a 100px list, so the scroll range is 0..100. One
    // wheel unit scrolls 40px, and -5 stops at 0.
    context->process_mouse_wheel(1.0f, 0);
    EXPECT_FLOAT_EQ(list->get_scroll_top(), 40.0f);
    context->process_mouse_wheel(-5.0f, 0);
    EXPECT_FLOAT_EQ(list->get_scroll_top(), 0.0f);
    d->get_element_by_id("b3")->focus();
    // b4 spans 160..200 in the content, so bringing it into view scrolls to 200 - 100 = 100.
    context->process_key_down(input::KI_TAB, 0);
    EXPECT_EQ(context->get_focus_element()->id(), "b4");
    EXPECT_FLOAT_EQ(list->get_scroll_top(), 100.0f);
}

TEST_F(Input, CursorFollowsTheHoveredElement) {
    Document* d = make_document("#p { width: 50px; height: 50px; cursor: pointer; }");
    d->set_inner_rml(R"(<div id="p"><div id="inner" style="height: 10px"/></div>)");
    update();
    std::vector<std::string> cursors;
    context->set_cursor_callback([&](const std::string& name) { cursors.push_back(name); });
    // (5,5) falls on #inner, which sets no cursor, and the callback gets p's "pointer". (5,300) is
    // below every element, and the callback gets an empty name.
    context->process_mouse_move(5, 5, 0);
    context->process_mouse_move(5, 300, 0);
    EXPECT_EQ(cursors, (std::vector<std::string>{"pointer", ""}));
    (void)d;
}

} // namespace
} // namespace uikit::test
