/*
 * Declares the rows of a configuration page and the page that holds them. Each row kind (slider,
 * text input, radio) has one input widget that get_focus_element returns, and the row redirects
 * navigation set on it to that widget. Each add_*_option method on ConfigSubMenu takes an id, name
 * and description plus the matching row constructor's value, range or choices and callback.
 * add_option also takes those three strings for a row that already exists. A row reports hover
 * through a callback that receives the row and focus through one that receives the option id.
 * set_description_option_element takes a row and a flag, and keeps the row whose description the
 * pane shows in description_option_element.
 */
#pragma once
// A mod's configuration page: one row per option (radio choices for an
// enumeration, a slider for a number, a text input for a string), a pane with
// the description of the option under the pointer or with the focus, and
// "Back". It lives in a UI context of its own, loaded from
// "config_sub_menu.rml", whose custom tag "morvex-config-sub-menu" builds it.
// Used on the thread that processes the UI contexts.
#include "morvexui/ui_button.h"
#include "morvexui/ui_slider.h"
#include "morvexui/ui_widgets.h"

#include "uikit/element.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvexui {

// Base of every row. It holds the option's id, display name and description and the two callbacks
// through which hover and focus changes leave the row. A subclass adds only its widget and its
// value callback.
class ConfigOptionElement : public Element {
public:
    explicit ConfigOptionElement(Element* parent);
    // Navigation set on a row lands on its input widget.
    void set_nav_auto(NavDirection direction) override;
    void set_nav_none(NavDirection direction) override;
    void set_nav(NavDirection direction, Element* target) override;
    void set_nav_manual(NavDirection direction, const std::string& target) override;
    // Each subclass returns the single widget member it declares, which starts out null.
    virtual Element* get_focus_element() = 0;

    void set_option_id(std::string_view id) { option_id = id; }
    void set_name(std::string_view name);
    void set_description(std::string_view text) { description = text; }
    const std::string& get_description() const { return description; }
    const std::string& get_option_id() const { return option_id; }
    // Hover hands over the row itself, while focus hands over only the option id. The bool carries
    // the new state, as focused does in focus_changed.
    void set_hover_callback(std::function<void(ConfigOptionElement*, bool)> callback);
    void set_focus_callback(std::function<void(const std::string&, bool)> callback);
    std::string_view get_type_name() override { return "ConfigOptionElement"; }

protected:
    // Overridden so that events reaching the row can be turned into hover reports through
    // hover_callback.
    void process_event(const Event& event) override;
    // The input widget's focus changes.
    void focus_changed(bool focused);

    Label* name_label = nullptr;
    std::string option_id;
    std::string name;
    std::string description;
    std::function<void(ConfigOptionElement*, bool)> hover_callback;
    std::function<void(const std::string&, bool)> focus_callback;
};

class ConfigOptionSlider : public ConfigOptionElement {
public:
    // min_value, max_value and step_value bound the slider. The callback is handed the option id
    // together with each new value.
    ConfigOptionSlider(Element* parent, double value, double min_value, double max_value, double step_value,
                       bool percent, std::function<void(const std::string&, double)> callback);
    Element* get_focus_element() override { return slider; }
    Slider* get_slider() const { return slider; }
    std::string_view get_type_name() override { return "ConfigOptionSlider"; }

private:
    Slider* slider = nullptr;
    std::function<void(const std::string&, double)> callback;
};

class ConfigOptionTextInput : public ConfigOptionElement {
public:
    // value is the starting text. The callback receives the option id and the new text as two
    // strings.
    ConfigOptionTextInput(Element* parent, std::string_view value,
                          std::function<void(const std::string&, const std::string&)> callback);
    Element* get_focus_element() override { return text_input; }
    TextInput* get_text_input() const { return text_input; }
    std::string_view get_type_name() override { return "ConfigOptionTextInput"; }

private:
    TextInput* text_input = nullptr;
    std::function<void(const std::string&, const std::string&)> callback;
};

class ConfigOptionRadio : public ConfigOptionElement {
public:
    // value and the callback's number share the type uint32_t and are paired with the list of
    // choice texts in options.
    ConfigOptionRadio(Element* parent, uint32_t value, const std::vector<std::string>& options,
                      std::function<void(const std::string&, uint32_t)> callback);
    Element* get_focus_element() override { return radio; }
    Radio* get_radio() const { return radio; }
    std::string_view get_type_name() override { return "ConfigOptionRadio"; }

private:
    Radio* radio = nullptr;
    std::function<void(const std::string&, uint32_t)> callback;
};

// The page. It keeps its rows in config_option_elements in the order they were added, inside a
// scroll container, beside the description pane and under a header holding Back and the title.
class ConfigSubMenu : public Element {
public:
    explicit ConfigSubMenu(Element* parent);
    void enter(std::string_view title);
    void clear_options();
    void add_slider_option(std::string_view id, std::string_view name, std::string_view description, double value,
                           double min_value, double max_value, double step_value, bool percent,
                           std::function<void(const std::string&, double)> callback);
    void add_text_option(std::string_view id, std::string_view name, std::string_view description,
                         std::string_view value, std::function<void(const std::string&, const std::string&)> callback);
    void add_radio_option(std::string_view id, std::string_view name, std::string_view description, uint32_t value,
                          const std::vector<std::string>& options,
                          std::function<void(const std::string&, uint32_t)> callback);
    // The shared step behind the three typed add methods: it takes an already constructed row and
    // the strings that every row kind needs.
    void add_option(ConfigOptionElement* row, std::string_view id, std::string_view name,
                    std::string_view description);
    // active is paired with the row, so one call can set the row whose description is shown and
    // another can clear it.
    void set_description_option_element(ConfigOptionElement* row, bool active);
    void back_button_pressed();
    std::string_view get_type_name() override { return "ConfigSubMenu"; }

    Button* get_back_button() const { return back_button; }
    Label* get_title_label() const { return title_label; }
    Label* get_description_label() const { return description_label; }
    const std::vector<ConfigOptionElement*>& get_option_elements() const { return config_option_elements; }

private:
    Container* header_container = nullptr;
    Button* back_button = nullptr;
    Label* title_label = nullptr;
    Container* body_container = nullptr;
    Label* description_label = nullptr;
    Container* config_container = nullptr;
    ScrollContainer* config_scroll_container = nullptr;
    // Raw pointers to the rows, which clear_options is the member declared for emptying.
    std::vector<ConfigOptionElement*> config_option_elements;
    // The row whose description the pane currently shows; null when none does.
    ConfigOptionElement* description_option_element = nullptr;
};

// The custom element "morvex-config-sub-menu": builds the page inside itself.
class ElementConfigSubMenu : public uikit::Element {
public:
    explicit ElementConfigSubMenu(const std::string& tag);
    // Gives code outside the document access to the page object that this element holds.
    ConfigSubMenu* get_config_sub_menu_element() const { return config_sub_menu; }
    void set_display(bool shown);

private:
    ConfigSubMenu* config_sub_menu = nullptr;
};

} // namespace morvexui
