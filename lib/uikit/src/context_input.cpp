// Mouse, keyboard and text input of a context: hover and active state, clicks, drags,
// wheel scrolling, key events, tab order and directional navigation.
#include "box_relations.h"
#include "data_model_internal.h"
#include "paint_order.h"
#include "uikit/context.h"
#include "uikit/navigation.h"
#include "uikit/system_interface.h"

#include <algorithm>

namespace uikit {
namespace {

bool contains(const Rectf& r, Vector2f point) {
    // Half-open test: a box at x=10 of width 20 holds x=10 and 29.9 but not 30, so a point on the
    // edge shared by two adjacent boxes hits only one.
    return point.x >= r.x && point.y >= r.y && point.x < r.right() && point.y < r.bottom();
}

// The box painted last under the point: the paint order walked backwards.
Element* hit(Element& root, Vector2f point) {
    std::vector<PaintStep> steps;
    paint_order(root, steps);
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        // Only box steps of non-text elements can be hit; invisible ones and those with
        // pointer-events none are passed over, so the search falls through to what was painted
        // beneath.
        if (it->kind != PaintStep::Kind::Box || it->element->is_text()) continue;
        const ComputedValues& v = it->element->style_state().values;
        if (v.visibility != Visibility::Visible || v.pointer_events == PointerEvents::None) continue;
        // A clipped step must hold the point in its clip as well as in its border box at the
        // step's origin.
        if (it->clip && !contains(*it->clip, point)) continue;
        const Vector2f size = it->element->box().size(BoxArea::Border);
        if (contains({it->origin.x, it->origin.y, size.x, size.y}, point)) return it->element;
    }
    return nullptr;
}

void add_modifiers(Dictionary& d, int modifiers) {
    d["ctrl_key"] = (modifiers & input::KM_CTRL) != 0;
    d["shift_key"] = (modifiers & input::KM_SHIFT) != 0;
    d["alt_key"] = (modifiers & input::KM_ALT) != 0;
    d["meta_key"] = (modifiers & input::KM_META) != 0;
    d["caps_lock_key"] = (modifiers & input::KM_CAPSLOCK) != 0;
    d["num_lock_key"] = (modifiers & input::KM_NUMLOCK) != 0;
}

bool is_in_chain(const std::vector<Element*>& chain, Element* e) {
    return std::find(chain.begin(), chain.end(), e) != chain.end();
}

std::vector<Element*> chain_of(Element* leaf) {
    std::vector<Element*> chain;
    // Ordered root first and leaf last, so it compares element-by-element with hover_; a null leaf
    // gives an empty chain.
    for (Element* e = leaf; e; e = e->parent()) chain.push_back(e);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// Elements that take focus when pressed, even without tab-index.
bool focusable_by_press(Element* e) {
    const ComputedValues& v = e->computed();
    // focus none always refuses; tab-index auto accepts any element; otherwise only the four form
    // tags take focus on press.
    if (v.focus == Focus::None) return false;
    if (v.tab_index == TabIndex::Auto) return true;
    const std::string& t = e->tag();
    return t == "input" || t == "button" || t == "select" || t == "textarea";
}

} // namespace

Element* Context::element_at_point(Vector2f point) const {
    // Topmost shown document first, so a higher document covers those below; hidden documents are
    // skipped.
    for (auto it = documents_.rbegin(); it != documents_.rend(); ++it) {
        if (!(*it)->is_shown()) continue;
        if (Element* found = hit(**it, point)) return found;
    }
    return nullptr;
}

Element* Context::get_focus_element() const {
    for (auto it = documents_.rbegin(); it != documents_.rend(); ++it) {
        // Only the topmost shown document counts: if it has no focus leaf the result is null even
        // when a lower document has one.
        if ((*it)->is_shown()) return (*it)->get_focus_leaf();
    }
    return nullptr;
}

Dictionary Context::mouse_parameters(int button, int modifiers) const {
    Dictionary d;
    d["mouse_x"] = mouse_.x;
    d["mouse_y"] = mouse_.y;
    // A negative button leaves the key out, as for move, over and out events.
    if (button >= 0) d["button"] = button;
    add_modifiers(d, modifiers);
    return d;
}

void Context::forget_element(Element* element) {
    // Clears every stored pointer to the element, in the models, hover and active chains, the
    // press and the drag, so none is left dangling. A drag ended this way sends no dragend; the
    // callback runs last.
    for (auto& [name, model] : data_models_) model->forget_element(element);
    hover_.erase(std::remove(hover_.begin(), hover_.end(), element), hover_.end());
    active_.erase(std::remove(active_.begin(), active_.end(), element), active_.end());
    if (pressed_ == element) pressed_ = nullptr;
    if (drag_ == element) {
        drag_ = nullptr;
        drag_started_ = false;
    }
    if (forget_callback_) forget_callback_(element);
}

void Context::update_cursor() {
    std::string name;
    // The hovered leaf's cursor, or an empty name over nothing; only changes reach the system
    // interface and the callback.
    if (Element* e = get_hover_element()) name = e->computed().cursor;
    if (name == cursor_) return;
    cursor_ = name;
    system_interface().set_mouse_cursor(cursor_);
    if (cursor_callback_) cursor_callback_(cursor_);
}

void Context::update_hover(int modifiers) {
    // update runs first so the hit test sees current layout; with the pointer outside, the hover
    // chain becomes empty.
    update();
    Element* leaf = mouse_inside_ ? element_at_point({float(mouse_.x), float(mouse_.y)}) : nullptr;
    std::vector<Element*> chain = chain_of(leaf);
    // An unchanged chain returns before any pseudo-class, event or cursor work.
    if (chain == hover_) return;
    Element* old_leaf = get_hover_element();
    const std::vector<Element*> old_chain = hover_;
    hover_ = chain;
    // Elements that left the chain lose hover before the new chain gains it; ancestors shared by
    // both keep it throughout.
    for (Element* e : old_chain)
        if (!is_in_chain(chain, e)) e->set_pseudo_class("hover", false);
    for (Element* e : chain) e->set_pseudo_class("hover", true);
    // A listener may remove elements; forget_element keeps hover_ valid meanwhile.
    if (old_leaf && old_leaf != leaf && std::find(old_chain.begin(), old_chain.end(), old_leaf) != old_chain.end() &&
        old_leaf->owner_document())
        old_leaf->dispatch_event("mouseout", mouse_parameters(-1, modifiers));
    // mouseover is skipped when a mouseout listener has removed the new leaf, since forget_element
    // drops it from hover_.
    if (leaf && leaf != old_leaf && is_in_chain(hover_, leaf))
        leaf->dispatch_event("mouseover", mouse_parameters(-1, modifiers));
    update_cursor();
}

bool Context::process_mouse_move(int x, int y, int modifiers) {
    // Returns true when no element lies under the pointer.
    mouse_ = {x, y};
    mouse_inside_ = true;
    update_hover(modifiers);
    Element* leaf = get_hover_element();
    if (leaf) leaf->dispatch_event("mousemove", mouse_parameters(-1, modifiers));
    if (drag_) {
        // The first move after pressing a draggable element sends dragstart, then every move sends
        // drag; drag_ is checked again because forget_element clears it if a listener removes the
        // element.
        if (!drag_started_) {
            drag_started_ = true;
            drag_->dispatch_event("dragstart", mouse_parameters(0, modifiers));
        }
        if (drag_) drag_->dispatch_event("drag", mouse_parameters(0, modifiers));
    }
    return leaf == nullptr;
}

bool Context::process_mouse_button_down(int button, int modifiers) {
    update_hover(modifiers);
    Element* target = get_hover_element();
    // A press over nothing returns true. Only button 0 updates press, active, focus and drag
    // state; other buttons only send mousedown.
    if (!target) return true;
    if (button == 0) {
        pressed_ = target;
        for (Element* e : active_) e->set_pseudo_class("active", false);
        active_ = chain_of(target);
        for (Element* e : active_) e->set_pseudo_class("active", true);
        // Focus goes to the nearest element that takes it; the rest keep theirs.
        for (Element* e = target; e; e = e->parent()) {
            // The document root itself is skipped; the nearest ancestor-or-self that takes focus
            // by press gets it, and if none does, focus stays where it was.
            if (e->owner_document() && e != e->owner_document() && focusable_by_press(e)) {
                e->focus();
                break;
            }
        }
        // The drag source is the nearest ancestor-or-self whose drag style is not none; the drag
        // only starts on a later move.
        drag_ = nullptr;
        drag_started_ = false;
        for (Element* e = target; e; e = e->parent()) {
            if (e->computed().drag != Drag::None) {
                drag_ = e;
                break;
            }
        }
    }
    // The target is read again from hover_, which forget_element clears if the element has gone
    // meanwhile.
    if (Element* t = get_hover_element()) t->dispatch_event("mousedown", mouse_parameters(button, modifiers));
    return false;
}

bool Context::process_mouse_button_up(int button, int modifiers) {
    update_hover(modifiers);
    Element* target = get_hover_element();
    // mouseup is sent before active state is cleared and before click.
    if (target) target->dispatch_event("mouseup", mouse_parameters(button, modifiers));
    if (button == 0) {
        for (Element* e : active_) e->set_pseudo_class("active", false);
        active_.clear();
        // Read again, since a mouseup listener may have removed the element.
        target = get_hover_element();
        // A click needs the press and the release on the same element.
        if (target && pressed_ && target == pressed_)
            target->dispatch_event("click", mouse_parameters(button, modifiers));
        pressed_ = nullptr;
        if (drag_) {
            // Drag state is cleared before dragend is sent; a press that never moved ends without
            // dragend.
            Element* dragged = drag_;
            const bool started = drag_started_;
            drag_ = nullptr;
            drag_started_ = false;
            if (started) dragged->dispatch_event("dragend", mouse_parameters(button, modifiers));
        }
    }
    // Returns true when nothing is hovered at release.
    return target == nullptr;
}

bool Context::process_mouse_wheel(float delta, int modifiers) {
    Element* target = get_hover_element();
    if (!target) return true;
    Dictionary d = mouse_parameters(-1, modifiers);
    d["wheel_delta"] = delta;
    // When dispatch_event returns false, the default scrolling below is skipped.
    if (!target->dispatch_event("mousescroll", d)) return false;
    // The scrollers that move the target, nearest first.
    for (Element* e = target; e; e = containing_block(*e)) {
        const ComputedValues& v = e->computed();
        const bool scrolls = v.overflow_y == Overflow::Auto || v.overflow_y == Overflow::Scroll;
        if (!scrolls || e->get_scroll_height() <= e->get_client_height()) continue;
        e->set_scroll_top(e->get_scroll_top() + delta * 40.0f * dp_ratio_);
        return false;
    }
    return true;
}

bool Context::process_mouse_leave() {
    // Empties the hover chain, so the previous leaf gets mouseout and loses hover.
    mouse_inside_ = false;
    update_hover(0);
    return true;
}

bool Context::focus_by_navigation(Element* target) {
    // Only a successful focus counts; update lays out before scroll_into_view so the element's
    // position is current.
    if (!target || !target->focus()) return false;
    update();
    target->scroll_into_view();
    return true;
}

bool Context::process_key_down(input::KeyIdentifier key, int modifiers) {
    update();
    Element* target = get_focus_element();
    if (!target) return true;
    Dictionary d;
    d["key_identifier"] = int(key);
    add_modifiers(d, modifiers);
    // A false dispatch result stops the default key handling; focus is read again because a
    // listener may have moved or removed it.
    if (!target->dispatch_event("keydown", d)) return false;
    target = get_focus_element();
    if (!target) return false;
    switch (key) {
    case input::KI_TAB:
        // Shift reverses the tab direction; the key is consumed even when no next element is
        // found.
        focus_by_navigation(find_next_tab_element(target, (modifiers & input::KM_SHIFT) == 0));
        return false;
    case input::KI_RETURN:
    case input::KI_NUMPADENTER:
        // Enter clicks the focused element with button-0 parameters; on the document root it is
        // left unconsumed.
        if (target != target->owner_document()) {
            target->dispatch_event("click", mouse_parameters(0, modifiers));
            return false;
        }
        return true;
    case input::KI_UP:
    case input::KI_DOWN:
    case input::KI_LEFT:
    case input::KI_RIGHT: {
        const NavDirection dir = key == input::KI_UP     ? NavDirection::Up
                                 : key == input::KI_DOWN ? NavDirection::Down
                                 : key == input::KI_LEFT ? NavDirection::Left
                                                         : NavDirection::Right;
        Element* next = find_navigation_target(target, dir);
        // With no neighbour in that direction the key is left unconsumed.
        if (!next) return true;
        focus_by_navigation(next);
        return false;
    }
    default: return true;
    }
}

bool Context::process_key_up(input::KeyIdentifier key, int modifiers) {
    // Unlike key down, no update runs first; the result is the dispatch result.
    Element* target = get_focus_element();
    if (!target) return true;
    Dictionary d;
    d["key_identifier"] = int(key);
    add_modifiers(d, modifiers);
    return target->dispatch_event("keyup", d);
}

bool Context::process_text_input(const std::string& text) {
    Element* target = get_focus_element();
    if (!target) return true;
    return target->dispatch_event("textinput", {{"text", text}});
}

} // namespace uikit
