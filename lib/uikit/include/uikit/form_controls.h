#pragma once
// Built-in form elements: <input> (text, password, checkbox, radio, range) and
// <tabset> (tabs, panels, the active tab and "tabchange").
#include "uikit/element.h"

namespace uikit {

class ElementFormControlInput : public Element {
public:
    explicit ElementFormControlInput(std::string tag);

    std::string type() const;
    std::string value() const { return get_attribute_or("value"); }
    // Sets the value without a "change" event (as code and bindings do).
    void set_value(const std::string& value) { set_attribute("value", value); }

    // Text editing: caret and selection as byte offsets into the value.
    size_t caret() const { return caret_; }
    size_t selection_begin() const { return std::min(anchor_, caret_); }
    size_t selection_end() const { return std::max(anchor_, caret_); }

    bool get_intrinsic_dimensions(Vector2f& dimensions) override;
    void render_content(DrawContext& draw) override;

protected:
    void process_default_action(Event& event) override;
    void on_attribute_change(const std::string& name) override;

private:
    bool is_text_input() const {
        const std::string t = type();
        return t == "text" || t == "password";
    }
    void edit_text(Event& event);
    void step_range(int direction);
    void range_from_mouse(float x);
    void commit(const std::string& value);
    double range_value(double fallback) const;

    size_t caret_ = 0;
    size_t anchor_ = 0;
    bool updating_ = false;
};

// Tabs and panels are counted among the element children of the tab set's
// "tabs" and "panels" children; text between them (the whitespace of a
// document) is no tab.
class ElementTabSet : public Element {
public:
    explicit ElementTabSet(std::string tag);
    ~ElementTabSet() override;

    int get_active_tab() const { return active_; }
    int get_num_tabs();
    // Selects a tab and shows its panel; "tabchange" (parameter "tab_index") follows a change.
    void set_active_tab(int index);

protected:
    void on_child_change() override;

private:
    friend class ElementTabSetContainer;
    Element* container(const char* tag);
    void apply_active();
    struct TabClick;
    std::unique_ptr<TabClick> listener_;
    int active_ = 0;
    bool moving_ = false;
};

// The "tabs" or "panels" child of a tab set: tabs and panels added to it or
// removed from it take the active tab's state at once.
class ElementTabSetContainer : public Element {
public:
    explicit ElementTabSetContainer(std::string tag) : Element(std::move(tag)) {}

protected:
    void on_child_change() override;
};

} // namespace uikit
