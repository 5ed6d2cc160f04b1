/*
 * Declares the Slider and Toggle widgets as Element subclasses that build child elements and react
 * to UI events through process_event. A Slider keeps its value and its min, max and step limits as
 * doubles, and holds any number of value-changed callbacks plus one focus callback. It has a
 * label, a bar area, a bar and a circle, and its methods take pointer positions and drag phases
 * for them. A Toggle keeps its checked flag and the knob's current left offset, which it moves
 * toward floater_left_target. Its Style members cover the looks for checked, hover, focus and
 * disabled, with separate styles for the knob.
 */
#pragma once
// The two value widgets: a horizontal slider with a round handle and a value
// label, edited by mouse press, drag or left/right navigation; and an on/off
// toggle whose knob slides between two positions at a fixed speed.
#include "morvexui/ui_button.h"
#include "morvexui/ui_widgets.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace morvexui {

// 0: one decimal; 1: whole percentage; anything else: whole number.
enum class SliderType : uint32_t { Double = 0, Percent = 1, Integer = 2 };

class Slider : public Element {
public:
    Slider(Element* parent, SliderType type);
    void set_value(double value);
    double get_value() const { return value; }
    double get_min_value() const { return min_value; }
    double get_max_value() const { return max_value; }
    double get_step_value() const { return step_value; }
    void set_min_value(double v);
    void set_max_value(double v);
    void set_step_value(double v);
    void add_value_changed_callback(std::function<void(double)> callback);
    void set_focus_callback(std::function<void(bool)> callback);
    // Reports the slider's number as the element's generic value.
    ElementValue get_element_value() override { return value; }
    void set_input_value(const ElementValue& value) override;
    void set_value_internal(double v, bool force, bool call_callbacks);
    void update_circle_position();
    void update_label_text();
    void do_step(bool increase);
    void bar_pressed(float x, float y);
    void bar_dragged(float x, float y, DragPhase phase);
    void circle_dragged(float x, float y, DragPhase phase);
    void update_value_from_mouse(float x);
    std::string_view get_type_name() override { return "Slider"; }

    Label* get_value_label() const { return value_label; }
    Element* get_circle() const { return circle; }
    Element* get_bar_area() const { return bar_area; }

protected:
    void process_event(const Event& event) override;

private:
    SliderType slider_type;
    Label* value_label = nullptr;
    Clickable* bar_area = nullptr;
    Clickable* bar = nullptr;
    Clickable* circle = nullptr;
    // A new slider starts at 50 in the range 0 to 100, with a step of 0.
    double value = 50.0;
    double min_value = 0.0;
    double max_value = 100.0;
    double step_value = 0.0;
    std::vector<std::function<void(double)>> value_changed_callbacks;
    std::function<void(bool)> focus_callback;
};

class Toggle : public Element {
public:
    explicit Toggle(Element* parent);
    // Jumps the knob; no callbacks.
    void set_checked(bool checked);
    bool is_checked() const { return checked; }
    void add_checked_callback(std::function<void(bool)> callback);
    void set_checked_internal(bool checked, bool animate, bool force, bool call_callbacks);
    // The knob's left offset in dp: 78 when checked, 4 when not.
    float floater_left_target() const { return checked ? 78.0f : 4.0f; }
    float get_floater_left() const { return floater_left; }
    Element* get_floater() const { return floater; }
    std::string_view get_type_name() override { return "Toggle"; }

protected:
    void process_event(const Event& event) override;

private:
    Element* floater = nullptr;
    // Starts at 4, the unchecked target, so a new toggle's knob begins at rest.
    float floater_left = 4.0f;    // dp
    int64_t last_update_time = 0; // nanoseconds since the runtime started
    std::vector<std::function<void(bool)>> checked_callbacks;
    // Styles for the track in each combination of checked, hover, focus and disabled; the floater_
    // styles below apply to the knob.
    Style checked_style;
    Style hover_style;
    Style focus_style;
    Style checked_hover_style;
    Style checked_focus_style;
    Style disabled_style;
    Style checked_disabled_style;
    Style floater_checked_style;
    Style floater_disabled_style;
    Style floater_checked_disabled_style;
    bool checked = false;
};

} // namespace morvexui
