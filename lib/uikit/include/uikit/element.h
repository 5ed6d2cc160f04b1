#pragma once
// An element of a document tree. Elements own their children; the tree, attributes,
// classes, pseudo-classes and inline properties live here, while the style, layout,
// text and drawing layers keep their results in the element's state records.
#include "uikit/box.h"
#include "uikit/computed_values.h"
#include "uikit/event.h"
#include "uikit/property.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace uikit {

class Context;
class Document;
class ElementInstancer;
struct DrawCache;

using Attributes = std::map<std::string, std::string>;

class Element {
public:
    explicit Element(std::string tag);
    virtual ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    const std::string& tag() const { return tag_; }
    const std::string& id() const { return id_; }
    void set_id(const std::string& id) { set_attribute("id", id); }

    // Attributes. "id", "class" and "style" also drive the id, class list and inline style;
    // "on<event>" attributes attach listeners made by the event-listener instancer.
    void set_attribute(const std::string& name, const std::string& value);
    void remove_attribute(const std::string& name);
    bool has_attribute(const std::string& name) const { return attributes_.count(name) != 0; }
    const std::string* get_attribute(const std::string& name) const;
    std::string get_attribute_or(const std::string& name, const std::string& fallback = {}) const;
    const Attributes& attributes() const { return attributes_; }

    void set_class(const std::string& name, bool on);
    bool is_class_set(const std::string& name) const;
    void set_class_names(const std::string& names);
    std::string class_names() const;

    // Pseudo-classes (hover, focus, active, checked, disabled ...); changing one restyles.
    void set_pseudo_class(const std::string& name, bool on);
    bool is_pseudo_class_set(const std::string& name) const;

    // Tree.
    Element* parent() const { return parent_; }
    Document* owner_document() const { return document_; }
    Context* context() const;
    int child_count() const { return int(children_.size()); }
    Element* child(int index) const;
    Element* append_child(std::unique_ptr<Element> child);
    Element* insert_before(std::unique_ptr<Element> child, Element* adjacent);
    std::unique_ptr<Element> remove_child(Element* child);
    Element* get_element_by_id(const std::string& id);
    void get_elements_by_tag_name(std::vector<Element*>& out, const std::string& tag);

    // Replaces the children with elements parsed from an RML fragment.
    void set_inner_rml(const std::string& rml);
    std::string get_inner_rml() const;
    // The element itself as RML (tag, attributes and children).
    std::string get_outer_rml() const {
        std::string out;
        get_rml(out);
        return out;
    }

    // Set once the data-binding layer has looked at the element's attributes.
    bool data_scanned() const { return data_scanned_; }
    void set_data_scanned(bool scanned) { data_scanned_ = scanned; }

    // Inline style. The name form accepts shorthands and returns false (with a warning)
    // for an unknown name or an invalid value.
    bool set_property(const std::string& name, const std::string& value);
    void set_property(PropertyId id, const Property& property);
    void remove_property(PropertyId id);
    bool remove_property(const std::string& name);
    const Property* get_local_property(PropertyId id) const;
    const std::map<PropertyId, Property>& local_properties() const { return inline_properties_; }
    // The cascaded value (sheet, inline, inherited or initial); restyles first when needed.
    const Property& get_property(PropertyId id);
    const ComputedValues& computed();

    // Own visibility: displayed and not visibility hidden (ancestors are not consulted).
    bool is_visible();

    // Geometry after the last layout, in pixels of the context.
    const Box& box() const { return layout_.box; }
    Vector2f get_absolute_offset(BoxArea area = BoxArea::Border);
    float get_absolute_left() { return get_absolute_offset().x; }
    float get_absolute_top() { return get_absolute_offset().y; }
    float get_client_left() const;
    float get_client_top() const;
    float get_client_width() const;
    float get_client_height() const;
    float get_offset_width() const { return layout_.box.size().x; }
    float get_offset_height() const { return layout_.box.size().y; }
    float get_scroll_left() const { return layout_.scroll.x; }
    float get_scroll_top() const { return layout_.scroll.y; }
    void set_scroll_left(float value);
    void set_scroll_top(float value);
    float get_scroll_width() const;
    float get_scroll_height() const;
    // Scrolls the nearest scrolling ancestors so this element is inside their client area.
    void scroll_into_view();

    // Events. Listeners are not owned.
    void add_event_listener(const std::string& type, EventListener* listener, bool in_capture_phase = false);
    void remove_event_listener(const std::string& type, EventListener* listener, bool in_capture_phase = false);
    // Returns false when a listener stopped the event or the default action was prevented.
    bool dispatch_event(const std::string& type, const Dictionary& parameters = {}, bool interruptible = true,
                        bool bubbles = true);

    bool focus();
    void blur();

    // Text nodes and replaced elements override these.
    virtual bool is_text() const { return false; }
    // Intrinsic size of replaced content (images); false when the element has none.
    virtual bool get_intrinsic_dimensions(Vector2f& dimensions);
    // Extra geometry drawn after the background and borders (images, text).
    virtual void render_content(class DrawContext& draw);

    // The instancer that made the element, when it came from the factory.
    ElementInstancer* instancer() const { return instancer_; }
    void set_instancer(ElementInstancer* instancer) { instancer_ = instancer; }

    // State kept by the style and layout layers. Engine use only.
    struct StyleState {
        std::array<const Property*, property_count> cascaded{};
        ComputedValues values;
        bool dirty = true;
        bool has_been_styled = false;
    };
    // The inputs of one layout of a box: its containing block's width and (when it
    // matters to the box) height, sizes its parent imposes on its border box, and the
    // room a shrink-to-fit width fits into.
    struct LayoutKey {
        float available_width = 0.0f;
        std::optional<float> available_height;
        std::optional<float> forced_width;
        std::optional<float> forced_height;
        std::optional<float> fit_width;
        bool operator==(const LayoutKey&) const = default;
    };
    struct LayoutState {
        Box box;
        Vector2f offset;               // border box relative to the parent's border box
        Vector2f relative_shift;       // from position: relative (already included in offset)
        Vector2f static_position;      // out-of-flow boxes: where the flow would have put the border box
        Vector2f scroll;               // scroll position of this element's content
        Vector2f scroll_size;          // extent of the content inside the padding box
        float scrollbar_width = 0.0f;  // vertical scrollbar reserved at the right
        float scrollbar_height = 0.0f; // horizontal scrollbar reserved at the bottom
        float content_height = 0.0f;   // height of the in-flow content, before the box's own height applies
        std::optional<float> baseline; // of the last line box in flow, from the border box's top
        bool in_flow = true;
        bool laid_out = false;
        // What a layout of this box produced, kept per input within one layout pass so
        // that measuring the box again with the same inputs does not lay out its subtree
        // again (nested flex items are measured before they are placed).
        struct Measured {
            LayoutKey key;
            Box box;
            Vector2f scroll_size;
            float scrollbar_width = 0.0f;
            float scrollbar_height = 0.0f;
            float content_height = 0.0f;
            std::optional<float> baseline;
        };
        // In layout pass settled_pass: the inputs whose layout the box's subtree holds
        // (none while anything below was laid out otherwise since), and the inputs whose
        // results the box itself holds.
        uint64_t settled_pass = 0;
        std::optional<LayoutKey> settled;
        LayoutKey box_key;
        bool in_layout = false; // being laid out now
        // In layout pass escaped_pass: an out-of-flow box below this one has its
        // containing block above it, which places the boxes it is handed in each of its
        // final layouts; this box's final layouts must hand that box over every time.
        uint64_t escaped_pass = 0;
        uint64_t measured_pass = 0;
        std::array<Measured, 4> measured{};
        uint8_t measured_count = 0;
        uint8_t measured_next = 0;
        // Min- and max-content widths of the content box, valid in layout pass intrinsic_pass.
        uint64_t intrinsic_pass = 0;
        float min_content_width = 0.0f;
        float max_content_width = 0.0f;
    };
    // Geometry the drawing layer keeps between frames (drawing use only).
    std::shared_ptr<DrawCache>& draw_cache() { return draw_cache_; }
    StyleState& style_state() { return style_; }
    const StyleState& style_state() const { return style_; }
    LayoutState& layout_state() { return layout_; }
    const LayoutState& layout_state() const { return layout_; }

    // Marks this element's style dirty (and its subtree's), asking for a new layout.
    void dirty_style();
    void dirty_layout();
    // Called after the element's document or its place in the tree changed.
    virtual void on_attach_to_document() {}

protected:
    // Runs on the target after the listeners, unless one prevented it (form controls).
    virtual void process_default_action(Event& event) { (void)event; }
    virtual void on_attribute_change(const std::string& name);
    virtual void on_child_change() {}
    virtual void get_rml(std::string& out) const;

private:
    friend class Document;
    void set_document(Document* document);
    void destroy_descendants();
    void attach_event_attribute(const std::string& name, const std::string& value);
    void parse_inline_style(const std::string& style);
    // Restyles the nearest element child before position before and the nearest one at
    // or after position after: whether they are first or last may have changed.
    void dirty_sibling_styles(size_t before, size_t after);

    struct ListenerEntry {
        std::string type;
        EventListener* listener;
        bool capture;
    };

    std::string tag_;
    std::string id_;
    Attributes attributes_;
    std::vector<std::string> classes_;
    std::vector<std::string> pseudo_classes_;
    std::map<PropertyId, Property> inline_properties_;
    Element* parent_ = nullptr;
    Document* document_ = nullptr;
    std::vector<std::unique_ptr<Element>> children_;
    std::vector<ListenerEntry> listeners_;
    std::vector<std::pair<std::string, EventListener*>> attribute_listeners_;
    ElementInstancer* instancer_ = nullptr;
    bool data_scanned_ = false;
    StyleState style_;
    LayoutState layout_;
    std::shared_ptr<DrawCache> draw_cache_;
    // Expires with the element: event dispatch checks it, since a listener may destroy
    // elements on the event's path.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace uikit
