#pragma once
// The ready-made widgets menus and mods build screens from: text label, inline
// span, image view, scrolling container, one-line text input and a radio row of
// labelled options. Each must be constructed with a UI context open.
#include "morvexui/ui_button.h"
#include "morvexui/ui_element.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvexui {

// Font size, spacing, line height, weight and colour presets; other values set none.
enum class LabelStyle : uint32_t { Small = 0, Normal = 1, Large = 2, Annotation = 3 };

class Label : public Element {
public:
    Label(Element* parent, LabelStyle style);
    Label(Element* parent, const std::string& text, LabelStyle style);
    std::string_view get_type_name() override { return "Label"; }
};

class Span : public Element {
public:
    explicit Span(Element* parent);
    Span(Element* parent, const std::string& text);
    std::string_view get_type_name() override { return "Span"; }
};

class Image : public Element {
public:
    Image(Element* parent, std::string_view src);
    std::string_view get_type_name() override { return "ImageView"; }
};

enum class ScrollDirection : uint32_t { Horizontal = 0, Vertical = 1 };

class ScrollContainer : public Element {
public:
    ScrollContainer(Element* parent, ScrollDirection direction);
    std::string_view get_type_name() override { return "ScrollContainer"; }
};

class TextInput : public Element {
public:
    // A password input when text_visible is false.
    TextInput(Element* parent, bool text_visible = true);
    // Stores the text and the "value" attribute; calls no callback.
    void set_text(std::string_view text);
    const std::string& get_text() const { return text; }
    void add_text_changed_callback(std::function<void(const std::string&)> callback);
    void set_focus_callback(std::function<void(bool)> callback);
    std::string_view get_type_name() override { return "TextInput"; }

protected:
    void process_event(const Event& event) override;

private:
    std::string text;
    std::vector<std::function<void(const std::string&)>> text_changed_callbacks;
    std::function<void(bool)> focus_callback;
};

class RadioOption : public Element {
public:
    // Made by Radio::add_option.
    RadioOption(Element* parent, std::string_view text, uint32_t index);
    void set_pressed_callback(std::function<void(uint32_t)> callback);
    void set_focus_callback(std::function<void(bool)> callback);
    void set_selected_state(bool selected);
    std::string_view get_type_name() override { return "LabelRadioOption"; }

protected:
    void process_event(const Event& event) override;

private:
    Style hover_style;
    Style checked_style;
    Style focus_style;
    std::function<void(uint32_t)> pressed_callback;
    std::function<void(bool)> focus_callback;
    uint32_t option_index;
};

class Radio : public Container {
public:
    explicit Radio(Element* parent);
    void add_option(std::string_view text);
    // Selects without callbacks or focus change; an index past the options is ignored.
    void set_index(uint32_t index);
    uint32_t get_index() const { return selected_index; }
    size_t num_options() const { return options.size(); }
    void add_index_changed_callback(std::function<void(uint32_t)> callback);
    void set_focus_callback(std::function<void(bool)> callback);
    ElementValue get_element_value() override { return selected_index; }
    void set_input_value(const ElementValue& value) override;
    void set_index_internal(uint32_t index, bool force, bool call_callbacks);
    void option_selected(uint32_t index);

    void set_nav_auto(NavDirection direction) override;
    void set_nav_none(NavDirection direction) override;
    void set_nav(NavDirection direction, Element* target) override;
    void set_nav_manual(NavDirection direction, const std::string& target) override;
    std::string_view get_type_name() override { return "LabelRadio"; }

protected:
    void process_event(const Event& event) override;

private:
    // Applies a navigation setting to the options: up and down to all, right
    // to the last, left to the first.
    template <typename F>
    void forward_nav(NavDirection direction, F&& apply);

    std::vector<RadioOption*> options;
    uint32_t selected_index = 0;
    std::vector<std::function<void(uint32_t)>> index_changed_callbacks;
    std::function<void(bool)> focus_callback;
    bool focus_forward_pending = false;
};

} // namespace morvexui
