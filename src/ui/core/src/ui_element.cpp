/*
 * Wraps toolkit elements in Elements that live as resources of a UI context. Each Element keeps a
 * parent-child tree alongside the toolkit's, named style layers switched on by name, and an
 * enabled state that flows down the tree. Construction needs an open context, and destruction goes
 * through the context's destroy_resource, which runs these destructors so that subtrees come down
 * depth first without recursion. Toolkit events arrive through process_toolkit_event, which opens
 * the target document's context and forwards the event to handle_event. handle_event queues the
 * event for each mod callback and then runs the element's own process_event.
 */
#include "morvexui/ui_element.h"

#include "morvexui/ui_context.h"
#include "ui_context_record.h"

#include "uikit/document.h"
#include "uikit/input.h"

#include <algorithm>
#include <cmath>

namespace morvexui {

namespace {

// Elements die newest first far more often than oldest first (a subtree comes
// down last child first), so the search starts at the end.
void erase_from_back(std::vector<Element*>& list, const Element* element) {
    // A reverse search; std::next(found).base() is the forward iterator to the same element.
    const auto found = std::find(list.rbegin(), list.rend(), element);
    if (found != list.rend()) list.erase(std::next(found).base());
}

} // namespace

using uikit::PropertyId;

MouseButton convert_rml_mouse_button(int button) {
    switch (button) {
    case 0: return MouseButton::Left;
    case 1: return MouseButton::Right;
    case 2: return MouseButton::Middle;
    // Buttons past 2 map to Other; process_toolkit_event only passes 0-2.
    default: return MouseButton::Other;
    }
}

Element::Element(Element* parent, uint32_t events, std::string tag, bool can_set_text) : text_allowed(can_set_text) {
    // get_current_context is fatal with no open context, so an Element can only be built while one
    // is open.
    uikit::Document* document = get_current_context().get_document();
    std::unique_ptr<uikit::Element> created = document->create_element(tag);
    // A parent that holds text takes no children: its text would replace them.
    if (parent != nullptr && !parent->text_allowed) {
        // The parent's toolkit element takes ownership of the new one; this Element keeps a plain
        // pointer.
        toolkit_element = parent->toolkit_element->append_child(std::move(created));
        parent->add_child(this);
    } else {
        // Without a parent, or under a text-holding parent, the element owns its toolkit element
        // and stays detached.
        owned_toolkit_element = std::move(created);
        toolkit_element = owned_toolkit_element.get();
    }
    set_display(Display::Block);
    // Border-box sizing makes a set width or height include padding and border.
    set_property(PropertyId::BoxSizing, uikit::Property::make_keyword(int(uikit::BoxSizing::BorderBox)));
    register_event_listeners(events);
}

// A shim wraps an existing toolkit element without owning it, and its children are tracked as
// loose elements.
Element::Element(uikit::Element* existing) : toolkit_element(existing), shim(true) {}

Element::~Element() {
    // Listeners are removed with the same types and listener object they were added with.
    for (const std::string& type : listened_types) toolkit_element->remove_event_listener(type, &listener);
    if (shim) {
        // A shim leaves its children alive: they stay on loose_elements for teardown and are only
        // unlinked from it.
        for (Element* child : children) child->parent_element = nullptr;
    } else if (!children.empty()) {
        // This path requires an open context.
        destroy_descendants(get_current_context());
    }
    if (Context* context = current_context_record()) {
        // Text queued for this element before it had a handle must not outlive it.
        std::erase_if(context->unbuilt_text, [this](const UnbuiltText& queued) { return queued.element == this; });
    }
    if (parent_element != nullptr) {
        erase_from_back(parent_element->children, this);
        if (parent_element->shim) {
            if (Context* context = current_context_record()) erase_from_back(context->loose_elements, this);
        }
    }
    // An element attached to a toolkit parent is removed from that parent; an owned one is freed
    // through owned_toolkit_element.
    if (!shim && owned_toolkit_element == nullptr && toolkit_element->parent() != nullptr) {
        toolkit_element->parent()->remove_child(toolkit_element);
    }
}

void Element::destroy_descendants(ContextId context) {
    // Deepest first: each element destroyed here has no children left, so no
    // destructor destroys another and a tree of any depth comes down on a
    // constant stack. Each leaves its parent's list as it dies.
    Element* e = this;
    while (true) {
        if (!e->children.empty()) {
            e = e->children.back();
            continue;
        }
        // Back at the start with no children left, the walk is done; this element itself is left
        // to its caller.
        if (e == this) return;
        Element* parent = e->parent_element;
        // Its destructor erases it from its parent's children, which is what moves the walk on.
        // For A with children B and C, where C has child D, the order is D, C, B.
        context.destroy_resource(e->get_resource_id());
        e = parent;
    }
}

void Element::set_property(PropertyId property, const uikit::Property& value) {
    // Sets the property on the toolkit element and records it in the element's own style, which
    // apply_styles reapplies.
    toolkit_element->set_property(property, value);
    Style::set_property(property, value);
}

void Element::set_input_value(const ElementValue&) {}

void Element::process_event(const Event&) {}

void Element::add_child(Element* child) {
    // A text-holding element takes no children; the child is then not linked to it.
    if (text_allowed) return;
    children.push_back(child);
    child->parent_element = this;
    // Children of a shim also go on the context's loose list, because the shim does not destroy
    // them.
    if (shim) get_current_context().add_loose_element(child);
}

Element* Element::find_child(ResourceId child) const {
    auto found = std::find_if(children.begin(), children.end(),
                              [&](Element* e) { return e->get_resource_id() == child; });
    return found != children.end() ? *found : nullptr;
}

bool Element::remove_child(ResourceId child) {
    const ContextId context = get_current_context();
    Element* found = find_child(child);
    if (found == nullptr) return false;
    // The child is taken off the list first, so the destructor's own search finds nothing. Only
    // direct children are found; anything else returns false.
    std::erase(children, found);
    context.destroy_resource(child);
    return true;
}

void Element::clear_children() {
    if (children.empty()) return;
    const ContextId context = get_current_context();
    // Last first, each taken off the list before it dies: n children cost time
    // linear in n, and their toolkit elements leave their parent's end.
    while (!children.empty()) {
        Element* child = children.back();
        children.pop_back();
        context.destroy_resource(child->get_resource_id());
    }
}

void Element::add_style(Style* style, std::string_view name) { add_style(style, {name}); }

void Element::add_style(Style* style, std::initializer_list<std::string_view> names) {
    const size_t index = sub_styles.size();
    // missing counts this style's names that are not yet enabled, and the style applies only when
    // the count reaches 0, so a style under several names needs all of them. With {"hover",
    // "focus"} and neither enabled, it starts at 2 and applies once both are on. An empty name
    // list gives 0, so that style always applies.
    uint32_t missing = 0;
    for (std::string_view name : names) {
        style_name_to_index.emplace(name, index);
        if (!enabled_style_names.contains(name)) ++missing;
    }
    sub_styles.push_back(style);
    sub_style_missing.push_back(missing);
}

void Element::set_style_enabled(std::string_view name, bool enable) {
    // An unchanged state returns early, so a name's counts are never adjusted twice.
    if (enabled_style_names.contains(name) == enable) return;
    if (enable) {
        enabled_style_names.insert(name);
    } else {
        enabled_style_names.erase(name);
    }
    // Every style registered under this name has its missing count moved by one for each
    // registration.
    auto [begin, end] = style_name_to_index.equal_range(name);
    for (auto it = begin; it != end; ++it) {
        if (enable) {
            --sub_style_missing[it->second];
        } else {
            ++sub_style_missing[it->second];
        }
    }
    apply_styles();
}

bool Element::is_style_enabled(std::string_view name) const { return enabled_style_names.contains(name); }

void Element::apply_style(Style* style) {
    for (const auto& [property, value] : style->properties()) {
        const uikit::Property* local = toolkit_element->get_local_property(property);
        // Properties already set locally to the same value are skipped, so the toolkit is not told
        // of unchanged values.
        if (local != nullptr && *local == value) continue;
        toolkit_element->set_property(property, value);
    }
}

void Element::apply_styles() {
    // The element's own properties go first, then enabled sub-styles in the order they were added,
    // so later ones override earlier ones on the same property.
    apply_style(this);
    for (size_t i = 0; i < sub_styles.size(); ++i) {
        if (sub_style_missing[i] == 0) apply_style(sub_styles[i]);
    }
}

void Element::set_enabled(bool enable) {
    enabled = enable;
    // Recomputes with the inherited state unchanged, since only this element's own flag changed.
    propagate_disabled(disabled_from_parent);
}

bool Element::is_enabled() const { return enabled && !disabled_from_parent; }

void Element::propagate_disabled(bool disabled) {
    disabled_from_parent = disabled;
    const bool now_disabled = disabled || !enabled;
    // disabled_shown mirrors the toolkit's disabled attribute; when the effective state is
    // unchanged, nothing is touched and children are not visited.
    if (now_disabled == disabled_shown) return;
    disabled_shown = now_disabled;
    if (now_disabled) {
        toolkit_element->set_attribute("disabled", "");
    } else {
        toolkit_element->remove_attribute("disabled");
    }
    // Only elements that asked for Enable events get one.
    if (events_mask & Events::Enable) handle_event(Event::enable_event(!now_disabled));
    // Children inherit the combined state but keep their own enabled flag, so re-enabling a parent
    // restores each child's own setting.
    for (Element* child : children) child->propagate_disabled(now_disabled);
}

void Element::register_event_listeners(uint32_t events) {
    events_mask = events;
    auto listen = [this](const char* type) {
        toolkit_element->add_event_listener(type, &listener);
        // The types are kept so the destructor can remove exactly these listeners.
        listened_types.emplace_back(type);
    };
    if (events & Events::Click) listen("click");
    if (events & Events::MouseButton) {
        listen("mousedown");
        listen("mouseup");
    }
    if (events & Events::Focus) {
        listen("focus");
        listen("blur");
    }
    if (events & Events::Hover) {
        listen("mouseover");
        listen("mouseout");
    }
    if (events & Events::Drag) {
        listen("drag");
        listen("dragstart");
        listen("dragend");
    }
    if (events & Events::Text) listen("change");
    if (events & Events::Navigate) listen("keydown");
}

void Element::handle_event(const Event& event) {
    // Each registered mod callback gets its own queued copy, and the queue may drop it when full;
    // process_event then runs on this thread.
    for (const UICallback& callback : mod_callbacks) queue_ui_callback(get_resource_id(), event, callback);
    process_event(event);
}

void Element::process_toolkit_event(uikit::Event& toolkit_event) {
    // Handling may begin while another context is open on this thread. That context is closed and
    // reopened at the end, so the handlers run in the target document's context.
    const ContextId previous = try_close_current_context();
    uikit::Element* target = toolkit_event.target_element();
    // With no target, or a target whose document maps to no context, the handlers run with no
    // context open.
    const ContextId context = get_context_from_document(target != nullptr ? target->owner_document() : nullptr);
    if (context != no_context) context.open();

    const std::string& type = toolkit_event.type();
    // Mouse position defaults to 0 for events that carry none.
    const float x = toolkit_event.get_parameter("mouse_x", 0.0f);
    const float y = toolkit_event.get_parameter("mouse_y", 0.0f);
    // Clicks, mouse buttons, drag moves and arrow keys are handled in any phase, including as they
    // bubble up from descendants; the other types are handled only when this element is the
    // target.
    const bool at_target = toolkit_event.phase() == uikit::EventPhase::Target;
    if (type == "keydown") {
        // Only the four arrow keys become navigate events; other keys are ignored.
        switch (toolkit_event.get_parameter("key_identifier", 0)) {
        case uikit::input::KI_LEFT: handle_event(Event::navigate_event(NavDirection::Left)); break;
        case uikit::input::KI_UP: handle_event(Event::navigate_event(NavDirection::Up)); break;
        case uikit::input::KI_RIGHT: handle_event(Event::navigate_event(NavDirection::Right)); break;
        case uikit::input::KI_DOWN: handle_event(Event::navigate_event(NavDirection::Down)); break;
        default: break;
        }
    } else if (type == "mousedown" || type == "mouseup") {
        // A missing button parameter defaults to 3, which falls outside 0-2 and is ignored.
        const int button = toolkit_event.get_parameter("button", 3);
        if (button >= 0 && button <= 2) {
            handle_event(Event::mousebutton_event(x, y, convert_rml_mouse_button(button), type == "mousedown"));
        }
    } else if (type == "drag") {
        handle_event(Event::drag_event(x, y, DragPhase::Move));
    } else if (type == "click") {
        handle_event(Event::click_event(x, y));
    } else if (at_target) {
        if (type == "mouseover" || type == "mouseout") {
            handle_event(Event::hover_event(type == "mouseover"));
        } else if (type == "focus" || type == "blur") {
            handle_event(Event::focus_event(type == "focus"));
        } else if (type == "dragstart" || type == "dragend") {
            handle_event(Event::drag_event(x, y, type == "dragstart" ? DragPhase::Start : DragPhase::End));
        } else if (type == "change" && (events_mask & Events::Text)) {
            if (const std::string* value = toolkit_element->get_attribute("value")) {
                handle_event(Event::text_event(*value));
            }
        }
    }

    // Closed before the previous context is reopened, since open fails while another context is
    // open.
    if (context != no_context) context.close();
    if (previous != no_context) previous.open();
}

void Element::set_id(const std::string& id) {
    // A copy of the id is also kept on the wrapper.
    toolkit_id = id;
    toolkit_element->set_id(id);
}

void Element::set_attribute(const std::string& name, const std::string& value) {
    toolkit_element->set_attribute(name, value);
}

void Element::set_text(std::string_view text) {
    if (!text_allowed) return;
    // Escaped and queued; the toolkit element receives the text when process_updates runs.
    // Elements built without text permission ignore this call.
    get_current_context().queue_set_text(this, escape_rml(text));
}

std::string Element::get_input_text() { return toolkit_element->get_attribute_or("value"); }

void Element::set_input_text(std::string_view text) { toolkit_element->set_attribute("value", std::string(text)); }

void Element::set_src(std::string_view src) { toolkit_element->set_attribute("src", std::string(src)); }

uint32_t Element::get_input_value_u32() {
    const ElementValue value = get_element_value();
    if (const uint32_t* u = std::get_if<uint32_t>(&value)) return *u;
    // Float and double values are cut down by truncate_to_u32; any other alternative gives 0.
    if (const float* f = std::get_if<float>(&value)) return truncate_to_u32(*f);
    if (const double* d = std::get_if<double>(&value)) return truncate_to_u32(*d);
    return 0;
}

float Element::get_input_value_float() {
    const ElementValue value = get_element_value();
    if (const uint32_t* u = std::get_if<uint32_t>(&value)) return float(*u);
    if (const float* f = std::get_if<float>(&value)) return *f;
    if (const double* d = std::get_if<double>(&value)) return float(*d);
    return 0.0f;
}

double Element::get_input_value_double() {
    const ElementValue value = get_element_value();
    if (const uint32_t* u = std::get_if<uint32_t>(&value)) return double(*u);
    if (const float* f = std::get_if<float>(&value)) return double(*f);
    if (const double* d = std::get_if<double>(&value)) return *d;
    return 0.0;
}

void Element::focus() { toolkit_element->focus(); }

void Element::blur() { toolkit_element->blur(); }

void Element::enable_focus() {
    // Sets automatic tab order, makes the element focusable, and sets automatic navigation in all
    // four directions.
    set_tab_index_auto();
    set_focusable(true);
    set_nav_auto(NavDirection::Up);
    set_nav_auto(NavDirection::Down);
    set_nav_auto(NavDirection::Left);
    set_nav_auto(NavDirection::Right);
}

// Requires the element's own context to be the open one.
void Element::queue_update() { get_current_context().queue_element_update(get_resource_id()); }

void Element::register_callback(ContextId context, uint32_t callback, uint32_t userdata) {
    // Appended, so a callback registered twice is queued twice per event.
    mod_callbacks.push_back({context, callback, userdata});
}

float Element::get_absolute_left() { return toolkit_element->get_absolute_left(); }
float Element::get_absolute_top() { return toolkit_element->get_absolute_top(); }
float Element::get_client_left() { return toolkit_element->get_client_left(); }
float Element::get_client_top() { return toolkit_element->get_client_top(); }
float Element::get_client_width() { return toolkit_element->get_client_width(); }
float Element::get_client_height() { return toolkit_element->get_client_height(); }

uint32_t truncate_to_u32(double value) {
    // The negated test also catches NaN. For example, 3.9 gives 3, -2 gives 0 and 5e9 gives
    // 4294967295.
    if (!(value > 0.0)) return 0;
    return value >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(value);
}

std::string escape_rml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Newlines become <br/> and the four markup characters become entities, so 'a<b' followed by a
    // newline becomes 'a&lt;b<br/>'; other bytes pass through unchanged.
    for (char c : text) {
        switch (c) {
        case '\n': out += "<br/>"; break;
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
    return out;
}

} // namespace morvexui
