/*
 * Document is the root Element of a tree tied to a Context, and holds the style sheet, the focused
 * element and the shown state. update runs the style pass, lays the tree out only when layout is
 * dirty, and increments generation_ each time layout runs. set_focus moves focus, firing blur on
 * the old element before focus on the new one. forget_element clears the focus from a removed
 * element and passes the removal on to the context.
 */
#include "uikit/document.h"

#include "layout_engine.h"
#include "style_engine.h"
#include "uikit/context.h"
#include "uikit/element_text.h"
#include "uikit/factory.h"

namespace uikit {

Document::Document(Context* context, std::string tag) : Element(std::move(tag)), context_(context) {
    // The document is its own owner document.
    set_document(this);
}

Document::~Document() {
    focus_ = nullptr;
    if (context_) context_->forget_element(this);
    // Children must go while the document part of this object still exists.
    while (child_count() > 0) remove_child(child(child_count() - 1));
}

void Document::set_style_sheet(std::shared_ptr<const StyleSheet> sheet) {
    style_sheet_ = std::move(sheet);
    // The new sheet is applied at the next update.
    dirty_style();
}

namespace {
// Searches depth-first in document order, starting with the document itself, and returns the first
// element carrying autofocus.
Element* find_autofocus(Element& element) {
    if (element.has_attribute("autofocus")) return &element;
    for (int i = 0; i < element.child_count(); ++i) {
        if (Element* found = find_autofocus(*element.child(i))) return found;
    }
    return nullptr;
}
} // namespace

void Document::show(FocusFlag focus) {
    shown_ = true;
    dirty_document_layout();
    // Auto focuses the first autofocus element, or the document when there is none. Document
    // clears the focus. Any other flag keeps the current focus.
    if (focus == FocusFlag::Auto) {
        Element* target = find_autofocus(*this);
        set_focus(target ? target : nullptr);
    } else if (focus == FocusFlag::Document) {
        set_focus(nullptr);
    }
}

void Document::hide() { shown_ = false; }

void Document::pull_to_front() {
    if (context_) context_->pull_to_front(this);
}

void Document::push_to_back() {
    if (context_) context_->push_to_back(this);
}

std::unique_ptr<Element> Document::create_element(const std::string& tag, const Attributes& attributes) {
    std::unique_ptr<Element> element = instance_element(nullptr, tag, attributes);
    if (element) {
        // The attributes are applied again after instancing.
        for (const auto& [name, value] : attributes) element->set_attribute(name, value);
    }
    return element;
}

std::unique_ptr<Element> Document::create_text_node(const std::string& text) {
    return std::make_unique<ElementText>(text);
}

Element* Document::get_focus_leaf() { return focus_ ? focus_ : this; }

bool Document::set_focus(Element* element) {
    // Passing the document means no element has focus. An element from another document is refused
    // with false. Re-focusing the current element returns true without firing events.
    if (element == this) element = nullptr;
    if (element && element->owner_document() != this) return false;
    Element* old = focus_;
    if (old == element) return true;
    focus_ = element;
    if (old) {
        old->set_pseudo_class("focus", false);
        old->dispatch_event("blur", {}, false, false);
    }
    if (element) {
        element->set_pseudo_class("focus", true);
        element->dispatch_event("focus", {}, false, false);
    }
    return true;
}

void Document::forget_element(Element* element) {
    if (focus_ == element) focus_ = nullptr;
    if (context_) context_->forget_element(element);
}

void Document::update_style_only() {
    if (!style_dirty_) return;
    style_dirty_ = false;
    // Without a context, the ratio is 1.
    const float ratio = context_ ? context_->density_independent_pixel_ratio() : 1.0f;
    if (update_style(*this, style_sheet_.get(), ratio, false)) layout_dirty_ = true;
}

bool Document::update() {
    update_style_only();
    if (!layout_dirty_) return false;
    // Without a context, layout uses a 1920x1080 viewport.
    Vector2f viewport{1920, 1080};
    if (context_) viewport = {float(context_->dimensions().x), float(context_->dimensions().y)};
    layout_document(*this, viewport);
    layout_dirty_ = false;
    ++generation_;
    return true;
}

} // namespace uikit
