#pragma once
// The base of every widget: wraps one toolkit element of its context's document,
// keeps its own style values and pseudo-style sub-styles, owns its child
// elements, carries the enabled state down its subtree, and turns the toolkit
// events it asked for into the program's Event, handed first to the mod
// callbacks registered on it and then to process_event.
//
// Elements are touched only by the thread that has their context open, and
// their toolkit elements only under ui_state_mutex as well: the frame's update
// and render read the toolkit tree under that lock with no context open.
#include "morvexui/ui_event.h"
#include "morvexui/ui_style.h"

#include "uikit/element.h"
#include "uikit/event.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace morvexui {

// u32, float, double or nothing.
using ElementValue = std::variant<uint32_t, float, double, std::monostate>;

inline constexpr std::string_view hover_state = "hover";
inline constexpr std::string_view focus_state = "focus";
inline constexpr std::string_view checked_state = "checked";
inline constexpr std::string_view disabled_state = "disabled";

class Element : public Style {
public:
    // A new element in the document of the context open on this thread (fatal 5
    // with none): under parent when given, else held unattached.
    Element(Element* parent, uint32_t events, std::string tag, bool can_set_text);
    // A shim around a toolkit element it did not create: owns nothing.
    explicit Element(uikit::Element* existing);
    ~Element() override;

    void set_property(uikit::PropertyId property, const uikit::Property& value) override;
    bool is_element() const override { return true; }
    // A toolkit event this element listens to (on the thread running the toolkit).
    void process_toolkit_event(uikit::Event& event);
    virtual void process_event(const Event& event);
    virtual ElementValue get_element_value() { return std::monostate{}; }
    virtual void set_input_value(const ElementValue& value);
    virtual std::string_view get_type_name() { return "Element"; }

    void add_child(Element* child);
    // The child with this handle, or null.
    Element* find_child(ResourceId child) const;
    bool remove_child(ResourceId child);
    void clear_children();
    const std::vector<Element*>& get_children() const { return children; }

    // Names must outlive the element (the program passes literals).
    void add_style(Style* style, std::string_view name);
    void add_style(Style* style, std::initializer_list<std::string_view> names);
    void set_style_enabled(std::string_view name, bool enabled);
    bool is_style_enabled(std::string_view name) const;
    void apply_style(Style* style);
    void apply_styles();

    void set_enabled(bool enabled);
    bool is_enabled() const;
    void propagate_disabled(bool disabled);

    void register_event_listeners(uint32_t events);
    void handle_event(const Event& event);

    void set_id(const std::string& id);
    const std::string& get_id() const { return toolkit_id; }
    void set_attribute(const std::string& name, const std::string& value);
    void set_text(std::string_view text);
    std::string get_input_text();
    void set_input_text(std::string_view text);
    void set_src(std::string_view src);
    uint32_t get_input_value_u32();
    float get_input_value_float();
    double get_input_value_double();
    void focus();
    void blur();
    void enable_focus();
    void queue_update();
    void register_callback(ContextId context, uint32_t callback, uint32_t userdata);

    float get_absolute_left();
    float get_absolute_top();
    float get_client_left();
    float get_client_top();
    float get_client_width();
    float get_client_height();

    uikit::Element* get_toolkit_element() const { return toolkit_element; }
    // The root of a document context follows its document once it is loaded.
    void set_toolkit_element(uikit::Element* element) { toolkit_element = element; }
    Element* get_parent() const { return parent_element; }
    bool is_shim() const { return shim; }
    void set_shim(bool is_shim) { shim = is_shim; }
    bool can_set_text() const { return text_allowed; }
    // A part a widget keeps a pointer to (a radio's option, a slider's bar): only
    // its widget changes or destroys it, so the mod exports refuse to reach it.
    void mark_as_part() { part = true; }
    bool is_part() const { return part; }
    uint32_t get_events_mask() const { return events_mask; }

private:
    // Listens on the toolkit element on the element's behalf.
    struct ToolkitListener : uikit::EventListener {
        explicit ToolkitListener(Element* owner) : owner(owner) {}
        void process_event(uikit::Event& event) override { owner->process_toolkit_event(event); }
        Element* owner;
    };

    // Destroys every element below this one (a non-shim) through the context.
    void destroy_descendants(ContextId context);

    ToolkitListener listener{this};
    uikit::Element* toolkit_element = nullptr;
    std::unique_ptr<uikit::Element> owned_toolkit_element;
    uint32_t events_mask = 0;
    std::vector<Style*> sub_styles;
    std::vector<uint32_t> sub_style_missing;
    std::unordered_set<std::string_view> enabled_style_names;
    std::unordered_multimap<std::string_view, size_t> style_name_to_index;
    std::vector<UICallback> mod_callbacks;
    std::vector<Element*> children;
    // The element whose children list holds this one; it outlives this element
    // (a non-shim parent destroys its children first, a shim forgets them).
    Element* parent_element = nullptr;
    std::vector<std::string> listened_types;
    std::string toolkit_id;
    bool shim = false;
    bool enabled = true;
    bool disabled_shown = false;
    bool disabled_from_parent = false;
    bool text_allowed = false;
    bool part = false;
};

// A value converted to u32 by truncation toward zero: negative values and NaN
// give 0, values past the range the largest u32.
uint32_t truncate_to_u32(double value);

// Copies text, escaping what RML would read as markup: newline "<br/>", '"'
// "&quot;", '&' "&amp;", '<' "&lt;", '>' "&gt;".
std::string escape_rml(std::string_view text);

} // namespace morvexui
