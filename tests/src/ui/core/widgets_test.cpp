// Buttons, clickables, containers, labels, text inputs and radios.
#include "ui_fixture.h"

#include "morvexui/ui_button.h"
#include "morvexui/ui_widgets.h"

namespace morvexui::test {
namespace {

// Each test gets a new context opened on this thread, whose root element is the parent of every
// widget made.
class Widgets : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        context = open_new_context();
        root = context.get_root_element();
    }
    // Absent properties read as transparent black, so a test can compare without checking for null
    // first.
    uikit::Colourb colour(Element* e, uikit::PropertyId id) {
        const uikit::Property* p = e->get_toolkit_element()->get_local_property(id);
        return p != nullptr ? p->colour : uikit::Colourb{0, 0, 0, 0};
    }
    // Looks at the element's local properties only.
    bool has(Element* e, uikit::PropertyId id) { return e->get_toolkit_element()->get_local_property(id) != nullptr; }
    ContextId context;
    Element* root = nullptr;
};

TEST_F(Widgets, ButtonLooksFollowHoverAndDisabled) {
    Button* button = context.create_element<Button>(root, "Go", ButtonStyle::Primary);
    EXPECT_EQ(button->get_events_mask(), 0x1Eu);
    EXPECT_EQ(colour(button, uikit::PropertyId::BorderTopColor), (uikit::Colourb{185, 125, 242, 204}));
    button->handle_event(Event::hover_event(true));
    button->set_enabled(false); // the Enable event turns "disabled" on while hovered
    EXPECT_EQ(colour(button, uikit::PropertyId::Color), (uikit::Colourb{242, 242, 242, 128}));
    // Disabled while hovered: text and border keep their hues but at lower alpha.
    EXPECT_EQ(colour(button, uikit::PropertyId::BorderTopColor), (uikit::Colourb{185, 125, 242, 63}));
    button->handle_event(Event::hover_event(false));
    button->handle_event(Event::hover_event(true)); // entering a disabled button turns hover off
    EXPECT_EQ(colour(button, uikit::PropertyId::Color), (uikit::Colourb{204, 204, 204, 128}));
    // After re-entering, only the disabled look applies: greyer text and a nearly transparent
    // background.
    EXPECT_EQ(colour(button, uikit::PropertyId::BackgroundColor), (uikit::Colourb{185, 125, 242, 3}));
    int presses = 0;
    button->add_pressed_callback([&] { ++presses; });
    button->handle_event(Event::click_event(1, 1));
    // A click on a disabled button calls no pressed callback; once enabled the same click does.
    EXPECT_EQ(presses, 0);
    button->set_enabled(true);
    button->handle_event(Event::click_event(1, 1));
    EXPECT_EQ(presses, 1);
}

TEST_F(Widgets, ButtonOfAnUnknownStyleHasNoBorderOrBackgroundColour) {
    // ButtonStyle(2) is no known style: no border or background colour is written, not even on
    // hover, and the text stays fully opaque.
    Button* button = context.create_element<Button>(root, "Go", ButtonStyle(2));
    EXPECT_FALSE(has(button, uikit::PropertyId::BorderTopColor));
    EXPECT_FALSE(has(button, uikit::PropertyId::BackgroundColor));
    button->handle_event(Event::hover_event(true));
    EXPECT_FALSE(has(button, uikit::PropertyId::BackgroundColor));
    EXPECT_EQ(colour(button, uikit::PropertyId::Color), (uikit::Colourb{242, 242, 242, 255}));
}

TEST_F(Widgets, ClickableCallsOnlyForLeftPressesWhileEnabled) {
    // The bool picks whether the clickable also takes drag events.
    Clickable* clickable = context.create_element<Clickable>(root, false);
    Clickable* draggable = context.create_element<Clickable>(root, true);
    EXPECT_EQ(clickable->get_events_mask() & Events::Drag, 0u);
    EXPECT_NE(draggable->get_events_mask() & Events::Drag, 0u);
    std::vector<std::string> calls;
    clickable->add_pressed_callback([&](float x, float) { calls.push_back("press " + std::to_string(int(x))); });
    clickable->add_clicked_callback([&](float x, float) { calls.push_back("click " + std::to_string(int(x))); });
    // Of these events only the left-button press (the true flag) and the click while enabled reach
    // the callbacks; x is cut to an int in the log.
    clickable->handle_event(Event::mousebutton_event(5, 0, MouseButton::Right, true));
    clickable->handle_event(Event::mousebutton_event(6, 0, MouseButton::Left, false));
    clickable->handle_event(Event::mousebutton_event(7, 0, MouseButton::Left, true));
    clickable->handle_event(Event::click_event(8, 0));
    clickable->set_enabled(false);
    clickable->handle_event(Event::click_event(9, 0));
    EXPECT_EQ(calls, (std::vector<std::string>{"press 7", "click 8"}));
}

TEST_F(Widgets, ContainerAndLabelPresets) {
    // FlexDirection(7) is out of range: display is still written but no flex direction.
    Container* container = context.create_element<Container>(root, FlexDirection(7), JustifyContent::Center, 0u);
    EXPECT_TRUE(has(container, uikit::PropertyId::Display));
    EXPECT_FALSE(has(container, uikit::PropertyId::FlexDirection));
    // LabelStyle(7) is no known style: no font size or weight, though font style is written.
    Label* plain = context.create_element<Label>(root, LabelStyle(7));
    EXPECT_FALSE(has(plain, uikit::PropertyId::FontSize));
    EXPECT_FALSE(has(plain, uikit::PropertyId::FontWeight));
    EXPECT_TRUE(has(plain, uikit::PropertyId::FontStyle));
    Label* small = context.create_element<Label>(root, LabelStyle::Small);
    EXPECT_EQ(colour(small, uikit::PropertyId::Color), (uikit::Colourb{185, 125, 242, 255}));
    // ScrollDirection(2) writes no overflow on either axis but still sets a width.
    ScrollContainer* scroll = context.create_element<ScrollContainer>(root, ScrollDirection(2));
    EXPECT_FALSE(has(scroll, uikit::PropertyId::OverflowX));
    EXPECT_FALSE(has(scroll, uikit::PropertyId::OverflowY));
    EXPECT_TRUE(has(scroll, uikit::PropertyId::Width));
}

TEST_F(Widgets, TextInputCallbacksOnlyForTextEvents) {
    // false makes a password input; true leaves the type attribute unset.
    TextInput* password = context.create_element<TextInput>(root, false);
    TextInput* text = context.create_element<TextInput>(root, true);
    EXPECT_EQ(password->get_toolkit_element()->get_attribute_or("type"), "password");
    EXPECT_FALSE(text->get_toolkit_element()->has_attribute("type"));
    std::vector<std::string> seen;
    text->add_text_changed_callback([&](const std::string& t) { seen.push_back("a" + t); });
    text->add_text_changed_callback([&](const std::string& t) { seen.push_back("b" + t); });
    // set_text writes the value attribute without calling the callbacks; only a text event calls
    // them, in the order they were added.
    text->set_text("quiet");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(text->get_toolkit_element()->get_attribute_or("value"), "quiet");
    text->handle_event(Event::text_event("loud"));
    EXPECT_EQ(seen, (std::vector<std::string>{"aloud", "bloud"}));
    EXPECT_EQ(text->get_text(), "loud");
}

TEST_F(Widgets, RadioSelectionAndValues) {
    Radio* radio = context.create_element<Radio>(root);
    std::vector<uint32_t> changes;
    radio->add_index_changed_callback([&](uint32_t i) { changes.push_back(i); });
    // The first option added becomes selected at index 0.
    radio->add_option("One");
    EXPECT_EQ(radio->get_index(), 0u);
    radio->add_option("Two");
    radio->add_option("Three");
    EXPECT_EQ(radio->get_element_value(), ElementValue{0u});
    radio->option_selected(0); // already checked: no callback
    EXPECT_TRUE(changes.empty());
    radio->option_selected(1);
    EXPECT_EQ(changes, (std::vector<uint32_t>{1}));
    // A float input of 2.9 selects index 2, the fraction dropped.
    radio->set_input_value(2.9f);
    EXPECT_EQ(radio->get_index(), 2u);
    // An empty input value leaves the selection as it was.
    radio->set_input_value(std::monostate{});
    EXPECT_EQ(radio->get_index(), 2u);
    // Out of range: ignored rather than indexing past the options.
    radio->set_index(7);
    radio->option_selected(9);
    // Neither out-of-range index changes the selection or calls back.
    EXPECT_EQ(radio->get_index(), 2u);
    EXPECT_EQ(changes, (std::vector<uint32_t>{1}));
}

TEST_F(Widgets, RadioWithoutOptionsKeepsFocusAndIgnoresIndices) {
    Radio* radio = context.create_element<Radio>(root);
    int focus_calls = 0;
    radio->set_focus_callback([&](bool) { ++focus_calls; });
    // A focus event on a radio without options does not reach the focus callback.
    radio->handle_event(Event::focus_event(true));
    EXPECT_EQ(focus_calls, 0);
    radio->set_index(0);
    // Indices on a radio without options are ignored, so it still reports 0.
    radio->set_input_value(3u);
    EXPECT_EQ(radio->get_index(), 0u);
}

TEST_F(Widgets, RadioForwardsNavigationToItsOptions) {
    Radio* radio = context.create_element<Radio>(root);
    radio->add_option("A");
    radio->add_option("B");
    Button* target = context.create_element<Button>(root, "T", ButtonStyle::Primary);
    // Navigation set on the radio is written onto each of its options.
    radio->set_nav(NavDirection::Down, target);
    radio->set_nav_none(NavDirection::Left);
    for (Element* option : radio->get_children()) {
        EXPECT_EQ(option->get_toolkit_element()->get_local_property(uikit::PropertyId::NavDown)->string,
                  "#" + target->get_id());
    }
    const auto* first_left = radio->get_children()[0]->get_toolkit_element()->get_local_property(uikit::PropertyId::NavLeft);
    // set_nav_none leaves the first option's left link as a keyword rather than an id.
    EXPECT_EQ(first_left->unit, uikit::Unit::Keyword);
    // The inner link between neighbours stays.
    const auto* second_left = radio->get_children()[1]->get_toolkit_element()->get_local_property(uikit::PropertyId::NavLeft);
    EXPECT_EQ(second_left->string, "#" + radio->get_children()[0]->get_id());
}

} // namespace
} // namespace morvexui::test
