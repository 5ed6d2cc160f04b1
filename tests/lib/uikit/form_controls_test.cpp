// Form controls: text input editing, checkbox, radio group, range, the tab set, and
// the debugging outline.
#include "software_renderer.h"
#include "uikit/document.h"
#include "uikit/form_controls.h"
#include "uikit_fixture.h"

namespace uikit::test {
namespace {

// Records one string per event it hears. For "tabchange" it stores the "tab_index" parameter as a
// decimal number, or -1 when there is none. For any other event it stores the "value" parameter,
// or "?" when there is none.
struct Changes : EventListener {
    std::vector<std::string> values;
    void process_event(Event& e) override {
        values.push_back(e.type() == "tabchange" ? std::to_string(e.get_parameter("tab_index", -1))
                                                 : e.get_parameter("value", std::string("?")));
    }
};

class FormControls : public UikitTest {};

// Trace of the value: it starts as "x". Typing "ab" gives "xab". Typing "c\n" gives "xabc" with
// one change, so the newline adds nothing. Backspace gives "xab". Left puts the caret before "b",
// and "é" lands there. Backspace removes both bytes of "é". Shift+Home then Delete removes "xa".
TEST_F(FormControls, TextInputTypingAndBackspaceRaiseChange) {
    Document* d = make_document("input { display: inline-block; font-family: \"DejaVu Sans\"; font-size: 20px; }");
    d->set_inner_rml(R"(<input id="name" type="text" value="x"/><input id="pw" type="password" maxlength="3"/>)");
    update();
    auto* input = static_cast<ElementFormControlInput*>(d->get_element_by_id("name"));
    Changes changes;
    input->add_event_listener("change", &changes);
    // The press at (5,5) falls on the first input, an inline block at the document's top-left, so
    // the click gives it focus.
    context->process_mouse_move(5, 5, 0);
    context->process_mouse_button_down(0, 0);
    context->process_mouse_button_up(0, 0);
    // Key and text input go to the focused element, so the rest of the test depends on this.
    ASSERT_EQ(context->get_focus_element(), input);
    context->process_text_input("ab");
    context->process_text_input("c\n");
    context->process_key_down(input::KI_BACK, 0);
    context->process_key_down(input::KI_LEFT, 0);
    context->process_text_input("\xC3\xA9"); // é, two bytes
    // The caret sits after the two-byte "é", and one Backspace removes the whole character, so the
    // value is "xab" again and not a partial byte sequence.
    context->process_key_down(input::KI_BACK, 0);
    // The caret is at byte 2, after "xa". Shift+Home extends the selection back to 0.
    context->process_key_down(input::KI_HOME, input::KM_SHIFT);
    EXPECT_EQ(input->selection_begin(), 0u);
    context->process_key_down(input::KI_DELETE, 0);
    // Each edit raises exactly one change, carrying the full value after that edit.
    EXPECT_EQ(changes.values, (std::vector<std::string>{"xab", "xabc", "xab",
                                                        "xa\xC3\xA9"
                                                        "b",
                                                        "xab", "b"}));
    EXPECT_EQ(input->value(), "b");
    // Left and right edit the text instead of moving focus.
    EXPECT_EQ(context->get_focus_element(), input);

    // Copy and paste go through the system interface's clipboard.
    context->process_text_input("cd");
    // The text "cd" went in at the caret at 0, so the value is "cdb". Ctrl+A selects all of it and
    // Ctrl+C copies it.
    context->process_key_down(input::KI_A, input::KM_CTRL);
    context->process_key_down(input::KI_C, input::KM_CTRL);
    // End collapses the selection to the end, so the paste appends instead of replacing.
    context->process_key_down(input::KI_END, 0);
    context->process_key_down(input::KI_V, input::KM_CTRL);
    EXPECT_EQ(input->value(), "cdbcdb"); // the caret was at the start after the delete
    // Ctrl+A then Ctrl+X cuts the whole value, leaving it empty.
    context->process_key_down(input::KI_A, input::KM_CTRL);
    context->process_key_down(input::KI_X, input::KM_CTRL);
    EXPECT_EQ(input->value(), "");

    // The password field gets focus from focus() rather than a click. Its maxlength of 3 cuts
    // "secret" to its first three characters.
    auto* pw = static_cast<ElementFormControlInput*>(d->get_element_by_id("pw"));
    pw->focus();
    context->process_text_input("secret");
    EXPECT_EQ(pw->value(), "sec");
    context->unload_document(d);
}

TEST_F(FormControls, CheckboxRadioAndRange) {
    Document* d = make_document(
        "input { display: block; } #range { width: 200px; tab-index: auto; nav-left: none; nav-right: none; }");
    d->set_inner_rml(R"(<input id="box" type="checkbox" value="yes"/>
        <input id="r0" type="radio" name="g" value="0" checked=""/><input id="r1" type="radio" name="g" value="1"/>
        <input id="range" type="range" min="0" max="10" step="2" value="4"/>)");
    update();
    Changes box, r0, r1, range;
    d->get_element_by_id("box")->add_event_listener("change", &box);
    d->get_element_by_id("r0")->add_event_listener("change", &r0);
    d->get_element_by_id("r1")->add_event_listener("change", &r1);
    d->get_element_by_id("range")->add_event_listener("change", &range);
    // Each click toggles the checkbox. Checking it reports its value "yes", and unchecking it
    // reports "".
    d->get_element_by_id("box")->dispatch_event("click");
    d->get_element_by_id("box")->dispatch_event("click");
    EXPECT_EQ(box.values, (std::vector<std::string>{"yes", ""}));
    // The first click checks r1 and unchecks r0 in the same group "g". r0 reports "" and r1
    // reports "1". The second click on the already checked r1 leaves it checked and raises no
    // change.
    d->get_element_by_id("r1")->dispatch_event("click");
    d->get_element_by_id("r1")->dispatch_event("click");
    EXPECT_TRUE(d->get_element_by_id("r1")->has_attribute("checked"));
    EXPECT_FALSE(d->get_element_by_id("r0")->has_attribute("checked"));
    EXPECT_EQ(r0.values, (std::vector<std::string>{""}));
    EXPECT_EQ(r1.values, (std::vector<std::string>{"1"}));

    Element* slider = d->get_element_by_id("range");
    slider->focus();
    // The range starts at 4 with a step of 2. Right steps to 6, 8 and 10, and Left steps back to
    // 8.
    context->process_key_down(input::KI_RIGHT, 0);
    context->process_key_down(input::KI_RIGHT, 0);
    context->process_key_down(input::KI_RIGHT, 0);
    context->process_key_down(input::KI_LEFT, 0);
    EXPECT_EQ(range.values, (std::vector<std::string>{"6", "8", "10", "8"}));
    // nav-left and nav-right are none on #range, so the arrow keys only change the value and focus
    // stays put.
    EXPECT_EQ(context->get_focus_element(), slider);
    // Pressing and dragging follow the pointer along the track.
    const Vector2f content = slider->get_absolute_offset(BoxArea::Content);
    // The press lands 50px into the 200px track, which maps to 2 on the 0..10 range. The drag to
    // 300px goes past the end of the track, and the value stops at the maximum, 10.
    context->process_mouse_move(int(content.x + 50), int(content.y + 2), 0);
    context->process_mouse_button_down(0, 0);
    context->process_mouse_move(int(content.x + 300), int(content.y + 2), 0);
    context->process_mouse_button_up(0, 0);
    EXPECT_EQ(range.values.back(), "10");
    EXPECT_EQ(range.values[range.values.size() - 2], "2");
    context->unload_document(d);
}

TEST_F(FormControls, TabSetEmitsTabChange) {
    Document* d = make_document(
        "tab { display: inline-block; width: 50px; height: 20px; } panel { display: block; height: 30px; }");
    d->set_inner_rml(R"(<tabset id="ts"><tab id="t0">A</tab><tab id="t1">B</tab><tab id="t2">C</tab>
        <panel id="p0"/><panel id="p1"/><panel id="p2"/></tabset>)");
    update();
    auto* ts = dynamic_cast<ElementTabSet*>(d->get_element_by_id("ts"));
    ASSERT_NE(ts, nullptr);
    // The tabset moves the tab elements into a "tabs" container and the panels into a "panels"
    // container. Every panel except the active one gets display none.
    EXPECT_EQ(ts->get_num_tabs(), 3);
    EXPECT_EQ(d->get_element_by_id("t1")->parent()->tag(), "tabs");
    EXPECT_EQ(d->get_element_by_id("p1")->parent()->tag(), "panels");
    EXPECT_EQ(d->get_element_by_id("p1")->computed().display, Display::None);
    Changes changes;
    ts->add_event_listener("tabchange", &changes);
    const Vector2f tab2 = d->get_element_by_id("t2")->get_absolute_offset();
    // The tabs are 50px wide inline blocks, so (x+5, y+5) from t2's offset lies inside t2.
    context->process_mouse_move(int(tab2.x + 5), int(tab2.y + 5), 0);
    context->process_mouse_button_down(0, 0);
    context->process_mouse_button_up(0, 0);
    EXPECT_EQ(ts->get_active_tab(), 2);
    EXPECT_TRUE(d->get_element_by_id("t2")->is_pseudo_class_set("selected"));
    EXPECT_EQ(d->get_element_by_id("p2")->computed().display, Display::Block);
    EXPECT_EQ(d->get_element_by_id("p0")->computed().display, Display::None);
    // Setting the tab that is already active raises no event, and neither does index 7, which is
    // beyond the three tabs. That leaves the click's "2" and this call's "1".
    ts->set_active_tab(1);
    ts->set_active_tab(1);
    ts->set_active_tab(7);
    EXPECT_EQ(changes.values, (std::vector<std::string>{"2", "1"}));
    context->unload_document(d);
}

// Documents usually write the "tabs" and "panels" containers themselves, with
// whitespace between the tabs: only elements count, and the first panel shows
// from the start.
TEST_F(FormControls, TabSetWithWrittenContainersCountsElementsOnly) {
    Document* d = make_document("tab { display: inline-block; } panel { display: block; height: 30px; }");
    d->set_inner_rml(R"(<tabset id="ts">
        <tabs>
            <tab id="t0">A</tab>
            <tab id="t1">B</tab>
        </tabs>
        <panels>
            <panel id="p0"/>
            <panel id="p1"/>
        </panels>
    </tabset>)");
    update();
    auto* ts = dynamic_cast<ElementTabSet*>(d->get_element_by_id("ts"));
    ASSERT_NE(ts, nullptr);
    // The whitespace text between the written tabs is not counted, which leaves two tabs.
    EXPECT_EQ(ts->get_num_tabs(), 2);
    // Tab 0 is active from the start, with no set_active_tab call needed.
    EXPECT_TRUE(d->get_element_by_id("t0")->is_pseudo_class_set("selected"));
    EXPECT_EQ(d->get_element_by_id("p0")->computed().display, Display::Block);
    EXPECT_EQ(d->get_element_by_id("p1")->computed().display, Display::None);
    ts->set_active_tab(1);
    // The test runs update() before reading the :selected state and computed display after the
    // switch.
    update();
    EXPECT_TRUE(d->get_element_by_id("t1")->is_pseudo_class_set("selected"));
    EXPECT_FALSE(d->get_element_by_id("t0")->is_pseudo_class_set("selected"));
    EXPECT_EQ(d->get_element_by_id("p1")->computed().display, Display::Block);
    EXPECT_EQ(d->get_element_by_id("p0")->computed().display, Display::None);
    // A panel added later takes the hidden state of a tab that is not active.
    d->get_element_by_id("p1")->parent()->set_inner_rml(R"(<panel id="q0"/> <panel id="q1"/>)");
    update();
    EXPECT_EQ(d->get_element_by_id("q0")->computed().display, Display::None);
    EXPECT_EQ(d->get_element_by_id("q1")->computed().display, Display::Block);
    context->unload_document(d);
}

// The box's 20px margin puts its border box at 20..60 on both axes.
TEST_F(FormControls, DebuggerOutlinesBoxes) {
    SoftwareRenderer renderer(100, 100);
    renderer.clear({0, 0, 0, 255});
    context->set_render_interface(&renderer);
    context->set_dimensions({100, 100});
    Document* d = make_document("#box { margin: 20px; width: 40px; height: 40px; }");
    d->set_inner_rml(R"(<div id="box"/>)");
    update();
    context->render();
    // Pixel (20,30) lies on the box's left edge. It is black with no outline drawn and magenta
    // once the debugger is visible. Pixel (40,40) inside the box stays black, so the debugger
    // draws only the outline.
    EXPECT_EQ(renderer.at(20, 30), (Colourb{0, 0, 0, 255}));
    context->set_debugger_visible(true);
    context->render();
    EXPECT_EQ(renderer.at(20, 30), (Colourb{255, 0, 255, 255}));
    EXPECT_EQ(renderer.at(40, 40), (Colourb{0, 0, 0, 255}));
    // The renderer is a local that dies at the end of the test, so the context is detached from it
    // first.
    context->set_render_interface(nullptr);
}

} // namespace
} // namespace uikit::test
