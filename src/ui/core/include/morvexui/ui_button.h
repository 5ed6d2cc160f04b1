#pragma once
// Three small widgets over Element: a focusable text button in two colour
// schemes, an untitled clickable (optionally draggable) area, and a flex box.
#include "morvexui/ui_element.h"

#include <functional>
#include <string>
#include <vector>

namespace morvexui {

// 0 purple, 1 cyan; any other value: no border or background colour of its own.
enum class ButtonStyle : uint32_t { Primary = 0, Secondary = 1 };

class Button : public Element {
public:
    Button(Element* parent, const std::string& text, ButtonStyle style);
    void add_pressed_callback(std::function<void()> callback);
    std::string_view get_type_name() override { return "Button"; }

    // Prompts restyle their buttons through these.
    Style hover_style;
    Style focus_style;
    Style disabled_style;
    Style hover_disabled_style;

protected:
    void process_event(const Event& event) override;

private:
    ButtonStyle style;
    std::vector<std::function<void()>> pressed_callbacks;
};

class Clickable : public Element {
public:
    Clickable(Element* parent, bool draggable);
    void add_clicked_callback(std::function<void(float x, float y)> callback);
    void add_pressed_callback(std::function<void(float x, float y)> callback);
    void add_dragged_callback(std::function<void(float x, float y, DragPhase phase)> callback);
    std::string_view get_type_name() override { return "Clickable"; }

protected:
    void process_event(const Event& event) override;

private:
    std::vector<std::function<void(float, float)>> clicked_callbacks;
    std::vector<std::function<void(float, float)>> pressed_callbacks;
    std::vector<std::function<void(float, float, DragPhase)>> dragged_callbacks;
};

class Container : public Element {
public:
    Container(Element* parent, FlexDirection direction, JustifyContent justify, uint32_t events);
    std::string_view get_type_name() override { return "Container"; }
};

} // namespace morvexui
