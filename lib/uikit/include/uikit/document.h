#pragma once
// A document: the root element ("body") of one RML file or of a document built in code.
#include "uikit/element.h"
#include "uikit/style_sheet.h"

#include <memory>
#include <string>

namespace uikit {

class Context;

class Document : public Element {
public:
    Document(Context* context, std::string tag = "body");
    ~Document() override;

    Context* owner_context() const { return context_; }

    void set_style_sheet(std::shared_ptr<const StyleSheet> sheet);
    const std::shared_ptr<const StyleSheet>& style_sheet() const { return style_sheet_; }

    const std::string& source_url() const { return source_url_; }
    void set_source_url(std::string url) { source_url_ = std::move(url); }
    const std::string& title() const { return title_; }
    void set_title(std::string title) { title_ = std::move(title); }

    enum class FocusFlag { None, Document, Auto };
    // Shows the document; with Auto the first element carrying "autofocus" (or the
    // document) takes focus.
    void show(FocusFlag focus = FocusFlag::Auto);
    void hide();
    bool is_shown() const { return shown_; }
    void pull_to_front();
    void push_to_back();

    // Elements made through the factory (custom tags included), not yet in the tree.
    std::unique_ptr<Element> create_element(const std::string& tag, const Attributes& attributes = {});
    std::unique_ptr<Element> create_text_node(const std::string& text);

    // Focus: the deepest focused element, or the document itself.
    Element* get_focus_leaf();
    bool set_focus(Element* element);

    // Style and layout pass for this document; true when something changed.
    bool update();
    // Grows with every update that changed style or layout (cached geometry goes stale).
    uint64_t generation() const { return generation_; }
    // The style pass alone, so property reads between frames see current values.
    void update_style_only();
    void dirty_document_layout() { layout_dirty_ = true; }
    bool layout_dirty() const { return layout_dirty_; }
    void note_style_dirty() { style_dirty_ = true; }
    // Elements were added: data bindings look for new views at the next update.
    void note_structure_changed() { structure_changed_ = true; }
    bool take_structure_changed() {
        const bool changed = structure_changed_;
        structure_changed_ = false;
        return changed;
    }

private:
    Context* context_;
    std::shared_ptr<const StyleSheet> style_sheet_;
    std::string source_url_;
    std::string title_;
    Element* focus_ = nullptr;
    bool shown_ = false;
    bool layout_dirty_ = true;
    bool style_dirty_ = true;
    bool structure_changed_ = true;
    uint64_t generation_ = 1;

    friend class Element;
    void forget_element(Element* element);
};

} // namespace uikit
