// The slider's value, steps, handle and label; the toggle's states and knob.
#include "ui_fixture.h"

#include "morvexui/ui_slider.h"

namespace morvexui::test {
namespace {

// Each test gets a new context opened on this thread, whose root element is the parent of every
// slider and toggle made.
class SliderToggle : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        context = open_new_context();
        root = context.get_root_element();
    }
    // Runs the context's updates first, since the label text is only checked after they have run.
    std::string label_text(Slider* slider) {
        context.process_updates();
        return slider->get_value_label()->get_toolkit_element()->get_inner_rml();
    }
    // The handle's Left property, read as a number, is its position in percent of the bar.
    float handle_percent(Slider* slider) {
        return slider->get_circle()->get_toolkit_element()->get_local_property(uikit::PropertyId::Left)->number;
    }
    ContextId context;
    Element* root = nullptr;
};

TEST_F(SliderToggle, NewSlidersReadFiftyInEachFormat) {
    const std::pair<SliderType, const char*> cases[] = {
        {SliderType::Double, "50.0"}, {SliderType::Percent, "50%"}, {SliderType::Integer, "50"}, {SliderType(9), "50"}};
    for (const auto& [type, text] : cases) {
        Slider* slider = context.create_element<Slider>(root, type);
        EXPECT_EQ(slider->get_value(), 50.0);
        EXPECT_EQ(handle_percent(slider), 50.0f);
        EXPECT_EQ(label_text(slider), text);
    }
    Slider* percent = context.create_element<Slider>(root, SliderType::Percent);
    percent->set_value(99.9);
    // 99.9 shows as 99%: the percent label drops the fraction rather than rounding it.
    EXPECT_EQ(label_text(percent), "99%");
}

TEST_F(SliderToggle, StepsRoundHalvesAwayFromZero) {
    Slider* slider = context.create_element<Slider>(root, SliderType::Double);
    slider->set_step_value(0.25);
    // With a step of 0.25, 0.375 lies halfway between 0.25 and 0.5 and goes up to 0.5.
    slider->set_value(0.375);
    EXPECT_EQ(slider->get_value(), 0.5);
    // A step of 0 turns snapping off, so the value is kept as given.
    slider->set_step_value(0);
    slider->set_value(0.375);
    EXPECT_EQ(slider->get_value(), 0.375);
}

TEST_F(SliderToggle, NavigationStepsAndStopsAtTheBounds) {
    Slider* slider = context.create_element<Slider>(root, SliderType::Integer);
    std::vector<double> changes;
    slider->add_value_changed_callback([&](double v) { changes.push_back(v); });
    slider->handle_event(Event::navigate_event(NavDirection::Right)); // step 0: nothing
    EXPECT_TRUE(changes.empty());
    slider->set_step_value(25);
    // set_value fires no callback, so changes holds only what navigation does.
    slider->set_value(75);
    slider->handle_event(Event::navigate_event(NavDirection::Right));
    // From 75 the first Right reaches the default maximum of 100; this second Right and the Up
    // leave it there and add no callback.
    slider->handle_event(Event::navigate_event(NavDirection::Right));
    slider->handle_event(Event::navigate_event(NavDirection::Up));
    EXPECT_EQ(changes, (std::vector<double>{100}));
    // Stepping down by 25 from 100 gives 75.
    slider->do_step(false);
    EXPECT_EQ(slider->get_value(), 75);
}

TEST_F(SliderToggle, HandleFollowsTheRangeAndSurvivesAnEmptyRange) {
    Slider* slider = context.create_element<Slider>(root, SliderType::Integer);
    slider->set_max_value(200);
    // The handle sits at (50 - 0) / (200 - 0) = 25%.
    EXPECT_EQ(handle_percent(slider), 25.0f);
    slider->set_value(-10);
    // A value below the minimum pins the handle at 0%, but the value itself stays -10, unclamped.
    EXPECT_EQ(handle_percent(slider), 0.0f);
    EXPECT_EQ(slider->get_value(), -10);
    // max <= min and a bar without width: no division by zero.
    slider->set_max_value(0);
    slider->set_min_value(0);
    EXPECT_EQ(handle_percent(slider), 0.0f);
    // With min and max both 0, a mouse position of 500 gives 0.
    slider->update_value_from_mouse(500);
    EXPECT_EQ(slider->get_value(), 0);
    // set_input_value accepts 7 though it lies above the maximum of 0.
    slider->set_input_value(7u);
    EXPECT_EQ(slider->get_value(), 7);
    slider->set_value_internal(7, true, false);
    // The element value reports the slider value as a double.
    EXPECT_EQ(slider->get_element_value(), ElementValue{7.0});
}

TEST_F(SliderToggle, ToggleFlipsOnClickWhenEnabledAndSlidesItsKnob) {
    Toggle* toggle = context.create_element<Toggle>(root);
    std::vector<bool> changes;
    toggle->add_checked_callback([&](bool c) { changes.push_back(c); });
    toggle->set_checked(true);
    // Setting checked places the knob at 78 at once and fires no checked callback.
    EXPECT_EQ(toggle->get_floater_left(), 78.0f);
    EXPECT_TRUE(changes.empty());
    toggle->set_checked(true);
    toggle->set_enabled(false);
    // A click on a disabled toggle leaves it checked.
    toggle->handle_event(Event::click_event(0, 0));
    EXPECT_TRUE(toggle->is_checked());
    toggle->set_enabled(true);
    toggle->handle_event(Event::click_event(0, 0));
    EXPECT_FALSE(toggle->is_checked());
    EXPECT_EQ(changes, (std::vector<bool>{false}));
    // The knob moves over the following frames (at 740 dp a second) until it arrives.
    EXPECT_EQ(toggle->get_floater_left(), 78.0f);
    while (toggle->get_floater_left() != 4.0f) context.process_updates();
    // From 78 to 4 is 74 dp, a tenth of a second at 740 dp a second; once the knob is there the
    // checked style is off.
    EXPECT_TRUE(toggle->is_style_enabled(checked_state) == false);
}

} // namespace
} // namespace morvexui::test
