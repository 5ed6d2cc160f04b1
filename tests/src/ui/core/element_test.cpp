// Elements: toolkit events turned into program events, sub-styles, the
// disabled state, children, text escaping and input values.
#include "ui_fixture.h"

#include "morvexui/ui_button.h"

#include "uikit/document.h"

#include <vector>

namespace morvexui::test {
namespace {

// Logs each event it receives as "name:type", with the EventType as an integer. Hover events also
// get "+" for active or "-" for inactive, so a shared log shows the order across elements.
class Recorder : public Element {
public:
    Recorder(Element* parent, uint32_t events, std::vector<std::string>* log, std::string name)
        : Element(parent, events, "div", false), log(log), name(std::move(name)) {}
    void process_event(const Event& event) override {
        std::string entry = name + ":" + std::to_string(uint32_t(event.type));
        if (const EventHover* hover = std::get_if<EventHover>(&event.variant)) entry += hover->active ? "+" : "-";
        log->push_back(entry);
    }
    std::vector<std::string>* log;
    std::string name;
};

// Reports a fixed ElementValue, so the input-value converters can be tested against known inputs.
class ValueElement : public Element {
public:
    ValueElement(Element* parent, ElementValue value) : Element(parent, 0, "div", false), value(value) {}
    ElementValue get_element_value() override { return value; }
    ElementValue value;
};

class Elements : public UiTest {
protected:
    // Each test starts with an open context that captures the mouse, so toolkit mouse input
    // reaches its elements.
    void SetUp() override {
        UiTest::SetUp();
        context = open_new_context();
        context.set_captures_mouse(true);
    }
    // Closes the context around show_context and layout, then reopens it so the test body
    // continues with the context open.
    void show() {
        context.close();
        show_context(context);
        layout();
        context.open();
    }
    ContextId context;
};

TEST_F(Elements, ClicksReachListeningAncestorsButHoverOnlyTheTarget) {
    std::vector<std::string> log;
    Element* root = context.get_root_element();
    auto* parent = context.create_element<Recorder>(root, Events::Click | Events::Hover, &log, "parent");
    parent->set_width(400, Unit::Px);
    parent->set_height(400, Unit::Px);
    auto* child = context.create_element<Recorder>(parent, Events::Click | Events::Hover, &log, "child");
    child->set_width(100, Unit::Px);
    child->set_height(100, Unit::Px);
    show();
    // Closed while toolkit input is fed in, then reopened at the end of the test.
    context.close();
    // The point 300,300 lies inside the 400 pixel parent but outside the 100 pixel child, so the
    // mouse starts over the parent alone.
    toolkit()->process_mouse_move(300, 300, 0);
    log.clear();
    toolkit()->process_mouse_move(50, 50, 0);
    // The parent hears its own mouseout; the child's mouseover bubbles past it unheard.
    EXPECT_EQ(log, (std::vector<std::string>{"parent:3-", "child:3+"}));
    log.clear();
    // Button 0 down then up gives a click on the child first, then the listening parent.
    toolkit()->process_mouse_button_down(0, 0);
    toolkit()->process_mouse_button_up(0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"child:1", "parent:1"}));
    log.clear();
    // Button 3 produces no event for either element.
    toolkit()->process_mouse_button_down(3, 0);
    EXPECT_TRUE(log.empty());
    context.open();
}

TEST_F(Elements, OnlyArrowKeysNavigate) {
    std::vector<std::string> log;
    auto* element = context.create_element<Recorder>(context.get_root_element(), Events::Navigate, &log, "e");
    // Focus has to be enabled before focus() can place the keyboard on the element.
    element->enable_focus();
    show();
    context.close();
    element->focus();
    // The A key produces nothing; only the arrow key produces an event.
    toolkit()->process_key_down(uikit::input::KI_A, 0);
    toolkit()->process_key_down(uikit::input::KI_DOWN, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"e:8"}));
    context.open();
}

TEST_F(Elements, LaterSubStylesWinAndLeftoversKeepTheirValues) {
    Element* element = context.create_element<Element>(context.get_root_element(), 0u, "div", false);
    Style hover;
    Style hover_disabled;
    hover.set_color({1, 1, 1, 255});
    hover_disabled.set_color({2, 2, 2, 255});
    hover_disabled.set_opacity(0.5f);
    element->add_style(&hover, hover_state);
    // This style applies only when hover and disabled are both enabled.
    element->add_style(&hover_disabled, {hover_state, disabled_state});
    auto colour = [&] { return element->get_toolkit_element()->get_local_property(uikit::PropertyId::Color); };
    element->set_style_enabled(hover_state, true);
    EXPECT_EQ(colour()->colour, (uikit::Colourb{1, 1, 1, 255}));
    // With both states on, the later combined style overrides the hover colour.
    element->set_style_enabled(disabled_state, true);
    EXPECT_EQ(colour()->colour, (uikit::Colourb{2, 2, 2, 255}));
    // Turning disabled off falls back to the hover colour.
    element->set_style_enabled(disabled_state, false);
    EXPECT_EQ(colour()->colour, (uikit::Colourb{1, 1, 1, 255}));
    // Only written, never removed.
    EXPECT_NE(element->get_toolkit_element()->get_local_property(uikit::PropertyId::Opacity), nullptr);
}

TEST_F(Elements, DisabledStateFollowsTheTreeOnlyWhenItChanges) {
    std::vector<std::string> log;
    auto* parent = context.create_element<Recorder>(context.get_root_element(), Events::Enable, &log, "parent");
    auto* child = context.create_element<Recorder>(parent, Events::Enable, &log, "child");
    // Disabling the parent notifies both elements and marks the child disabled in the toolkit.
    parent->set_enabled(false);
    EXPECT_EQ(log, (std::vector<std::string>{"parent:4", "child:4"}));
    EXPECT_TRUE(child->get_toolkit_element()->has_attribute("disabled"));
    log.clear();
    // Nothing is logged, because the child's disabled state does not change.
    child->set_enabled(false); // already disabled by its parent
    EXPECT_TRUE(log.empty());
    // Only the parent hears the change: the child's own disabled flag still keeps it disabled.
    parent->set_enabled(true);
    EXPECT_EQ(log, (std::vector<std::string>{"parent:4"}));
    EXPECT_FALSE(child->is_enabled());
}

TEST_F(Elements, EscapingAndInputValues) {
    // Double quotes become entities and a newline becomes a line break tag; single quotes and
    // carriage returns pass through unchanged.
    EXPECT_EQ(escape_rml("a<b>&"), "a&lt;b&gt;&amp;");
    EXPECT_EQ(escape_rml("\"x\"\n'y'\r"), "&quot;x&quot;<br/>'y'\r");
    Element* root = context.get_root_element();
    // A negative float converts to 0 as u32, and 3.9 truncates to 3. An unsigned 7 reads as 7.0,
    // and an empty value reads as 0.
    EXPECT_EQ(context.create_element<ValueElement>(root, ElementValue{-2.5f})->get_input_value_u32(), 0u);
    EXPECT_EQ(context.create_element<ValueElement>(root, ElementValue{3.9})->get_input_value_u32(), 3u);
    EXPECT_EQ(context.create_element<ValueElement>(root, ElementValue{7u})->get_input_value_double(), 7.0);
    EXPECT_EQ(context.create_element<ValueElement>(root, ElementValue{})->get_input_value_float(), 0.0f);
}

TEST_F(Elements, TextOnlyWhereAllowedAndChildrenOnlyElsewhere) {
    Element* root = context.get_root_element();
    Element* text_holder = context.create_element<Element>(root, 0u, "div", true);
    Element* box = context.create_element<Element>(root, 0u, "div", false);
    // An element that holds text refuses children, so this child is not listed.
    context.create_element<Element>(text_holder, 0u, "div", false);
    EXPECT_TRUE(text_holder->get_children().empty());
    // An element that does not hold text ignores set_text, and its inner RML stays empty after the
    // pass.
    box->set_text("ignored");
    text_holder->set_text("shown");
    context.process_updates();
    EXPECT_EQ(text_holder->get_toolkit_element()->get_inner_rml().find("shown") != std::string::npos, true);
    EXPECT_EQ(box->get_toolkit_element()->get_inner_rml(), "");
}

} // namespace
} // namespace morvexui::test
