/*
 * Implements the element tree node. It owns its children through unique_ptr and maps attributes
 * onto the id, class list, inline style and on* event listeners. It tracks style and layout
 * dirtiness and reports it to the owning document, computes scroll geometry and dispatches events
 * through capture, target and bubble phases. Every change that can affect selectors or inline
 * style ends in dirty_style, which marks the subtree and notifies the document; text and structure
 * changes call dirty_layout. set_document, dirty_style and destruction walk the tree with explicit
 * lists or loops, while lookups and serialisation recurse. Reads of computed style first ask the
 * document to update styles, so they see current values.
 */
#include "uikit/element.h"

#include "box_relations.h"
#include "rml_parser.h"
#include "uikit/context.h"
#include "uikit/document.h"
#include "uikit/factory.h"
#include "uikit/log.h"

#include <algorithm>
#include <sstream>

namespace uikit {

namespace {

// Visits root and the elements below it, each before its children, with a list
// of its own rather than by recursion, so a deep tree costs no stack (a leaf
// needs no list at all); visit returns whether to go on below its element.
template <typename Visit>
void walk_subtree(Element& root, const Visit& visit) {
    std::vector<Element*> below;
    for (Element* e = &root;;) {
        if (visit(*e)) {
            for (int i = 0; i < e->child_count(); ++i) below.push_back(e->child(i));
        }
        if (below.empty()) return;
        // Taking from the back visits each element before its children, but siblings run from last
        // to first because they were pushed in order.
        e = below.back();
        below.pop_back();
    }
}

} // namespace

Element::Element(std::string tag) : tag_(std::move(tag)) {}

Element::~Element() {
    // Listeners are told of the detach before the element leaves its document; the list is then
    // emptied so no later step reaches them.
    for (ListenerEntry& entry : listeners_) entry.listener->on_detach(this);
    listeners_.clear();
    // A document is its own document_, and it never asks itself to forget itself.
    if (document_ && document_ != this) document_->forget_element(this);
    // Runs after the listeners and the document are done with, so descendants are destroyed while
    // this element is already detached; children_ is empty by the time members are destroyed.
    destroy_descendants();
}

void Element::destroy_descendants() {
    // Deepest first, each one out of its parent before its destructor runs: no
    // destructor finds children, so none recurses and a tree of any depth comes
    // down on a constant stack. A parent's last child goes first.
    Element* e = this;
    while (true) {
        if (!e->children_.empty()) {
            e = e->children_.back().get();
            continue;
        }
        // All children are gone once the walk climbs back to this element.
        if (e == this) return;
        Element* parent = e->parent_;
        std::unique_ptr<Element> leaf = std::move(parent->children_.back());
        parent->children_.pop_back();
        leaf->parent_ = nullptr;
        leaf.reset();
        e = parent;
    }
}

// Null when the element is in no document.
Context* Element::context() const { return document_ ? document_->owner_context() : nullptr; }

const std::string* Element::get_attribute(const std::string& name) const {
    auto it = attributes_.find(name);
    // Points into the attribute map, so it is valid only until that attribute is changed or
    // removed.
    return it == attributes_.end() ? nullptr : &it->second;
}

std::string Element::get_attribute_or(const std::string& name, const std::string& fallback) const {
    const std::string* v = get_attribute(name);
    return v ? *v : fallback;
}

void Element::set_attribute(const std::string& name, const std::string& value) {
    auto it = attributes_.find(name);
    // Setting an unchanged value returns early and dirties nothing.
    if (it != attributes_.end() && it->second == value) return;
    attributes_[name] = value;
    on_attribute_change(name);
}

void Element::remove_attribute(const std::string& name) {
    // Removing an attribute that is not present does nothing.
    if (attributes_.erase(name) == 0) return;
    on_attribute_change(name);
}

// A null value means the attribute was just removed. Removing an on* attribute reaches none of the
// branches below, and a name of exactly "on" is treated as an ordinary attribute.
void Element::on_attribute_change(const std::string& name) {
    const std::string* value = get_attribute(name);
    if (name == "id") {
        id_ = value ? *value : std::string();
    } else if (name == "class") {
        classes_.clear();
        // Splits on whitespace. For example, "a  b a" gives the list a, b, a, with duplicates
        // kept.
        std::istringstream words(value ? *value : std::string());
        std::string word;
        while (words >> word) classes_.push_back(word);
    } else if (name == "style") {
        // Replaces every inline property, including ones set earlier through set_property.
        inline_properties_.clear();
        if (value) parse_inline_style(*value);
    } else if (name.size() > 2 && name.compare(0, 2, "on") == 0 && value) {
        attach_event_attribute(name.substr(2), *value);
    }
    // Attribute selectors may depend on any attribute.
    dirty_style();
}

// Splits on ';', then each declaration at its first ':'. For example, "color: red;;width:10px"
// calls set_property("color", " red") and set_property("width", "10px"), passing whitespace on
// unchanged. Empty pieces are skipped silently, and a non-blank piece with no colon only logs a
// warning.
void Element::parse_inline_style(const std::string& style) {
    size_t start = 0;
    while (start < style.size()) {
        size_t end = style.find(';', start);
        if (end == std::string::npos) end = style.size();
        std::string decl = style.substr(start, end - start);
        size_t colon = decl.find(':');
        if (colon != std::string::npos) {
            set_property(decl.substr(0, colon), decl.substr(colon + 1));
        } else if (decl.find_first_not_of(" \t\r\n") != std::string::npos) {
            log_warning("<" + tag_ + "> style: declaration without ':' ('" + decl + "')");
        }
        start = end + 1;
    }
}

// Each event type keeps at most one attribute listener: the old one for this type is removed
// before the new one is made. With no instancer, nothing changes and the old listener stays.
void Element::attach_event_attribute(const std::string& type, const std::string& value) {
    EventListenerInstancer* instancer = get_event_listener_instancer();
    if (!instancer) return;
    for (auto it = attribute_listeners_.begin(); it != attribute_listeners_.end(); ++it) {
        if (it->first == type) {
            remove_event_listener(type, it->second);
            attribute_listeners_.erase(it);
            break;
        }
    }
    // If the instancer returns null, the type is left with no attribute listener.
    if (EventListener* listener = instancer->instance_event_listener(value, this)) {
        add_event_listener(type, listener);
        attribute_listeners_.emplace_back(type, listener);
    }
}

void Element::set_class(const std::string& name, bool on) {
    auto it = std::find(classes_.begin(), classes_.end(), name);
    // No change returns early, so the style is not dirtied.
    if (on == (it != classes_.end())) return;
    if (on)
        classes_.push_back(name);
    else
        classes_.erase(it);
    // The class attribute is rewritten straight into the map, not through set_attribute, so
    // on_attribute_change does not re-parse the list. An empty list removes the attribute.
    std::string joined = class_names();
    if (joined.empty())
        attributes_.erase("class");
    else
        attributes_["class"] = joined;
    dirty_style();
}

bool Element::is_class_set(const std::string& name) const {
    return std::find(classes_.begin(), classes_.end(), name) != classes_.end();
}

void Element::set_class_names(const std::string& names) { set_attribute("class", names); }

std::string Element::class_names() const {
    std::string out;
    for (const std::string& c : classes_) {
        if (!out.empty()) out += ' ';
        out += c;
    }
    return out;
}

void Element::set_pseudo_class(const std::string& name, bool on) {
    auto it = std::find(pseudo_classes_.begin(), pseudo_classes_.end(), name);
    if (on == (it != pseudo_classes_.end())) return;
    if (on)
        pseudo_classes_.push_back(name);
    else
        pseudo_classes_.erase(it);
    dirty_style();
}

bool Element::is_pseudo_class_set(const std::string& name) const {
    return std::find(pseudo_classes_.begin(), pseudo_classes_.end(), name) != pseudo_classes_.end();
}

// An out-of-range index returns null rather than failing.
Element* Element::child(int index) const {
    if (index < 0 || index >= int(children_.size())) return nullptr;
    return children_[size_t(index)].get();
}

void Element::set_document(Document* document) {
    // Every element in the subtree forgets its old document, except a document element.
    // on_attach_to_document runs for each, including when document is null on removal.
    walk_subtree(*this, [&](Element& e) {
        if (e.document_ && e.document_ != document && e.document_ != &e) e.document_->forget_element(&e);
        e.document_ = document;
        e.on_attach_to_document();
        return true;
    });
}

Element* Element::append_child(std::unique_ptr<Element> child) { return insert_before(std::move(child), nullptr); }

// A null child returns null. If adjacent is not among the children, find_if yields end and the
// child is appended.
Element* Element::insert_before(std::unique_ptr<Element> child, Element* adjacent) {
    if (!child) return nullptr;
    Element* raw = child.get();
    // Appending searches nothing: a long text appends one element per line break.
    auto it = children_.end();
    if (adjacent)
        it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == adjacent; });
    it = children_.insert(it, std::move(child));
    raw->parent_ = this;
    raw->set_document(document_);
    raw->dirty_style();
    // Dirties the nearest element siblings before and after the new child, since first/last-child
    // matching may change for them.
    dirty_sibling_styles(size_t(it - children_.begin()), size_t(it - children_.begin()) + 1);
    if (document_) document_->note_structure_changed();
    on_child_change();
    dirty_layout();
    return raw;
}

std::unique_ptr<Element> Element::remove_child(Element* child) {
    // Searched from the back: emptying a parent removes its last child each time.
    const auto found =
        std::find_if(children_.rbegin(), children_.rend(), [&](const auto& c) { return c.get() == child; });
    if (found == children_.rend()) return nullptr;
    // Turns the reverse iterator back into a forward one that points at the matching child.
    auto it = std::prev(found.base());
    std::unique_ptr<Element> owned = std::move(*it);
    it = children_.erase(it);
    // After erase, it points to the child that followed the removed one, so the same index is used
    // on both sides of the gap.
    dirty_sibling_styles(size_t(it - children_.begin()), size_t(it - children_.begin()));
    // The subtree is cleared of the document before parent_ is reset. The caller owns the returned
    // element and destroys it by discarding the pointer.
    owned->set_document(nullptr);
    owned->parent_ = nullptr;
    on_child_change();
    dirty_layout();
    return owned;
}

// Recurses depth-first with each element before its children, and the first match wins. An empty
// id never matches, even an element with no id.
Element* Element::get_element_by_id(const std::string& id) {
    if (id_ == id && !id.empty()) return this;
    for (auto& c : children_) {
        if (Element* found = c->get_element_by_id(id)) return found;
    }
    return nullptr;
}

// Appends matching descendants in document order; this element itself is never included.
void Element::get_elements_by_tag_name(std::vector<Element*>& out, const std::string& tag) {
    for (auto& c : children_) {
        if (c->tag_ == tag) out.push_back(c.get());
        c->get_elements_by_tag_name(out, tag);
    }
}

void Element::set_inner_rml(const std::string& rml) {
    while (!children_.empty()) remove_child(children_.back().get());
    parse_rml_fragment(*this, rml);
}

std::string Element::get_inner_rml() const {
    std::string out;
    for (const auto& c : children_) c->get_rml(out);
    return out;
}

// Attributes come out in map order with escaped values, and an element with no children is written
// self-closing, such as "<br/>".
void Element::get_rml(std::string& out) const {
    out += '<';
    out += tag_;
    for (const auto& [name, value] : attributes_) {
        out += ' ';
        out += name;
        out += "=\"";
        out += escape_rml_text(value);
        out += '"';
    }
    if (children_.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    for (const auto& c : children_) c->get_rml(out);
    out += "</";
    out += tag_;
    out += '>';
}

bool Element::set_property(const std::string& name, const std::string& value) {
    // A shorthand may expand to several longhand ids, each set in turn. On failure, a warning is
    // logged and false is returned.
    bool ok = parse_declaration(name, value, [&](PropertyId id, const Property& p) { set_property(id, p); });
    if (!ok) log_warning("<" + tag_ + ">: invalid property '" + name + ": " + value + "'");
    return ok;
}

void Element::set_property(PropertyId id, const Property& property) {
    auto it = inline_properties_.find(id);
    // An equal value is a no-op, so the style is not dirtied.
    if (it != inline_properties_.end() && it->second == property) return;
    inline_properties_[id] = property;
    dirty_style();
}

void Element::remove_property(PropertyId id) {
    if (inline_properties_.erase(id)) dirty_style();
}

// Removes each longhand of name and returns false only when the name maps to none.
bool Element::remove_property(const std::string& name) {
    const std::vector<PropertyId> ids = longhands_of(name);
    for (PropertyId id : ids) remove_property(id);
    return !ids.empty();
}

const Property* Element::get_local_property(PropertyId id) const {
    auto it = inline_properties_.find(id);
    return it == inline_properties_.end() ? nullptr : &it->second;
}

const Property& Element::get_property(PropertyId id) {
    // Styles are brought up to date first. With no cascaded value, the result is a shared static
    // default Property.
    if (document_) document_->update_style_only();
    const Property* p = style_.cascaded[size_t(id)];
    if (!p) {
        static const Property none;
        return none;
    }
    return *p;
}

const ComputedValues& Element::computed() {
    if (document_) document_->update_style_only();
    return style_.values;
}

bool Element::is_visible() {
    const ComputedValues& v = computed();
    return v.display != Display::None && v.visibility == Visibility::Visible;
}

// Starts from the area's position inside the box. Each pass adds the offsets of elements up to the
// containing block, then subtracts that block's scroll and continues from it. For example, offset
// y 5 inside a scroller at y 100 that is scrolled by 40 gives box y + 5 - 40 + 100.
Vector2f Element::get_absolute_offset(BoxArea area) {
    // Offsets add up along the parents; a scroll position moves only the boxes whose
    // containing-block chain passes through the scroller.
    Vector2f position = layout_.box.position(area);
    for (const Element* e = this; e;) {
        Element* containing = containing_block(*e);
        for (; e && e != containing; e = e->parent_) {
            position.x += e->layout_.offset.x;
            position.y += e->layout_.offset.y;
        }
        if (containing) {
            position.x -= containing->layout_.scroll.x;
            position.y -= containing->layout_.scroll.y;
        }
    }
    return position;
}

float Element::get_client_left() const { return layout_.box.border[Left]; }
float Element::get_client_top() const { return layout_.box.border[Top]; }
// The client size is the padding box minus the scrollbar, and never negative.
float Element::get_client_width() const {
    return std::max(0.0f, layout_.box.size(BoxArea::Padding).x - layout_.scrollbar_width);
}
float Element::get_client_height() const {
    return std::max(0.0f, layout_.box.size(BoxArea::Padding).y - layout_.scrollbar_height);
}
// The scroll size is never smaller than the client size, so the scroll range below is never
// negative.
float Element::get_scroll_width() const { return std::max(get_client_width(), layout_.scroll_size.x); }
float Element::get_scroll_height() const { return std::max(get_client_height(), layout_.scroll_size.y); }

void Element::set_scroll_left(float value) {
    // Clamped to [0, scroll width − client width]. For example, scroll width 500 and client width
    // 200 allow at most 300, so setting 400 stores 300.
    layout_.scroll.x = std::clamp(value, 0.0f, std::max(0.0f, get_scroll_width() - get_client_width()));
}

void Element::set_scroll_top(float value) {
    layout_.scroll.y = std::clamp(value, 0.0f, std::max(0.0f, get_scroll_height() - get_client_height()));
}

// Walks each scroll container in the containing-block chain and scrolls it the least amount that
// shows the element. For example, with client y 0 and height 100, an element at y 150 with height
// 30 scrolls by min(150, 80)=80. A taller element is aligned to the top instead.
void Element::scroll_into_view() {
    Vector2f me = get_absolute_offset(BoxArea::Border);
    Vector2f size = layout_.box.size(BoxArea::Border);
    for (Element* a = containing_block(*this); a; a = containing_block(*a)) {
        if (!is_scroll_container(a->style_.values)) continue;
        Vector2f client = a->get_absolute_offset(BoxArea::Padding);
        float dy = 0.0f, dx = 0.0f;
        if (me.y < client.y)
            dy = me.y - client.y;
        else if (me.y + size.y > client.y + a->get_client_height())
            dy = std::min(me.y - client.y, me.y + size.y - (client.y + a->get_client_height()));
        if (me.x < client.x)
            dx = me.x - client.x;
        else if (me.x + size.x > client.x + a->get_client_width())
            dx = std::min(me.x - client.x, me.x + size.x - (client.x + a->get_client_width()));
        float old_x = a->layout_.scroll.x, old_y = a->layout_.scroll.y;
        a->set_scroll_left(old_x + dx);
        a->set_scroll_top(old_y + dy);
        // Moves the element by the scroll actually applied after clamping, so outer containers see
        // its new position.
        me.x -= a->layout_.scroll.x - old_x;
        me.y -= a->layout_.scroll.y - old_y;
    }
}

void Element::add_event_listener(const std::string& type, EventListener* listener, bool in_capture_phase) {
    if (!listener) return;
    // Adds without checking for duplicates, so the same listener added twice runs twice per event.
    // on_attach follows the push.
    listeners_.push_back({type, listener, in_capture_phase});
    listener->on_attach(this);
}

void Element::remove_event_listener(const std::string& type, EventListener* listener, bool in_capture_phase) {
    // Removes only the first entry matching type, listener and phase, then calls on_detach. No
    // match does nothing.
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
        if (it->type == type && it->listener == listener && it->capture == in_capture_phase) {
            listeners_.erase(it);
            listener->on_detach(this);
            return;
        }
    }
}

// Builds the parent path before any listener runs, so tree changes during dispatch do not alter
// the path. Weak pointers detect elements destroyed along the way. Capture runs from the root down
// to the parent, then the target, then bubbling back up when bubbles is set. Returns true only if
// propagation was not stopped and the default was not prevented.
bool Element::dispatch_event(const std::string& type, const Dictionary& parameters, bool interruptible, bool bubbles) {
    Event event(this, type, parameters, interruptible);
    struct Step {
        Element* element;
        std::weak_ptr<char> alive;
    };
    std::vector<Step> path;
    for (Element* e = parent_; e; e = e->parent_) path.push_back({e, e->alive_});
    const std::weak_ptr<char> self_alive = alive_;

    // Once the target is gone the event ends: listeners would read a dead target.
    auto run = [&](const Step& step, EventPhase phase) {
        if (step.alive.expired() || self_alive.expired()) return;
        Element* element = step.element;
        event.set_phase(phase);
        event.set_current_element(element);
        // Copy: a listener may add or remove listeners while we iterate.
        std::vector<ListenerEntry> entries = element->listeners_;
        for (const ListenerEntry& entry : entries) {
            if (step.alive.expired() || self_alive.expired()) return;
            if (entry.type != type) continue;
            if (phase == EventPhase::Capture && !entry.capture) continue;
            if (phase == EventPhase::Bubble && entry.capture) continue;
            // Skip listeners removed by an earlier one.
            const auto& now = element->listeners_;
            if (std::none_of(now.begin(), now.end(), [&](const ListenerEntry& l) {
                    return l.listener == entry.listener && l.type == entry.type && l.capture == entry.capture;
                }))
                continue;
            entry.listener->process_event(event);
            // Stopping immediate propagation skips this element's remaining listeners; stopping
            // plain propagation ends the loops below.
            if (!event.is_immediate_propagating()) break;
        }
    };

    for (auto it = path.rbegin(); it != path.rend() && event.is_propagating(); ++it) run(*it, EventPhase::Capture);
    // The target phase filters neither kind, so both capture and bubble listeners on the target
    // run.
    if (event.is_propagating()) run({this, self_alive}, EventPhase::Target);
    if (bubbles) {
        for (auto it = path.begin(); it != path.end() && event.is_propagating(); ++it) run(*it, EventPhase::Bubble);
    }
    // A target destroyed by a listener takes no default action.
    if (self_alive.expired()) return false;
    // The default action runs even after propagation was stopped, with the phase and current
    // element reset to the target.
    if (!event.is_default_prevented()) {
        event.set_phase(EventPhase::Target);
        event.set_current_element(this);
        process_default_action(event);
    }
    return event.is_propagating() && !event.is_default_prevented();
}

// Returns false when the element is in no document.
bool Element::focus() { return document_ ? document_->set_focus(this) : false; }

void Element::blur() {
    // Clears focus only when this element is the focus leaf, and never for the document itself.
    if (document_ && document_->get_focus_leaf() == this && document_ != this) document_->set_focus(nullptr);
}

void Element::dirty_sibling_styles(size_t before, size_t after) {
    // The element children on either side of a change may have become (or stopped
    // being) the first or last one; text nodes do not count.
    for (size_t i = before; i-- > 0;) {
        if (children_[i]->is_text()) continue;
        children_[i]->dirty_style();
        break;
    }
    for (size_t i = after; i < children_.size(); ++i) {
        if (children_[i]->is_text()) continue;
        children_[i]->dirty_style();
        break;
    }
}

// Plain elements report no intrinsic size.
bool Element::get_intrinsic_dimensions(Vector2f&) { return false; }

void Element::render_content(DrawContext&) {}

void Element::dirty_style() {
    if (document_) document_->note_style_dirty();
    // A dirty element's subtree is dirty already: the style pass cleans whole trees.
    walk_subtree(*this, [](Element& e) {
        // Stops only below elements that are already dirty and have been styled once. Never-styled
        // subtrees are still walked, so their new children get marked.
        if (e.style_.dirty && e.style_.has_been_styled) return false;
        e.style_.dirty = true;
        return true;
    });
}

void Element::dirty_layout() {
    // Layout dirtiness is kept for the whole document, not per element.
    if (document_) document_->dirty_document_layout();
}

} // namespace uikit
