#pragma once
// The layout engine shared by the block, inline, flex, absolute and intrinsic-size files.
#include "box_relations.h"
#include "uikit/element.h"

#include <memory>
#include <optional>
#include <vector>

namespace uikit {

class Context;
class FontInstance;
struct TextItemCache;

// Sizes handed down to a box: its containing block's content width and (when
// definite) height.
struct Available {
    float width = 0.0f;
    std::optional<float> height;
};

// Sizes a parent imposes on a child's border box (flex items, stretched absolute boxes).
struct Forced {
    std::optional<float> width;
    std::optional<float> height;
};

// Min-content (every soft wrap opportunity taken) and max-content (none taken) widths.
struct IntrinsicWidths {
    float min = 0.0f;
    float max = 0.0f;
};

// One run of inline content laid out into line boxes.
struct InlineRun {
    float height = 0.0f;
    std::optional<float> last_baseline; // from the container's border box top
};

// A layout pass lays a box out either for real (final: the subtree's boxes and
// offsets are what will be drawn) or to measure it (a parent needs its size before
// placing it). Measuring layouts are kept per box and input for the pass, and a
// final layout lays each box out once per final layout of its parent, so a document
// lays out in time linear in its element count however deeply flex items nest.
class LayoutEngine {
public:
    LayoutEngine(Context* context, float dp_ratio);
    ~LayoutEngine();
    LayoutEngine(const LayoutEngine&) = delete;
    LayoutEngine& operator=(const LayoutEngine&) = delete;

    // Lays out one box and its subtree. With fit_width the box's auto width shrinks to
    // fit its content within that room for its margin box (inline blocks, absolutely
    // positioned boxes, flex items); without it an auto width fills the containing block.
    void layout_box(Element& e, const Available& available, const Forced& forced,
                    std::optional<float> fit_width = std::nullopt);
    void layout_root(Element& root, Vector2f viewport);
    // Off: no layout is reused, every request lays its box out afresh (for checking).
    void set_reuse(bool reuse) { reuse_ = reuse; }

    // Intrinsic widths of a box's border box, sized by its own width, min- and
    // max-width (percentages of containing_width; without one they are cyclic and
    // count as auto, 0 and none).
    IntrinsicWidths intrinsic_widths(Element& e, std::optional<float> containing_width);
    // Intrinsic widths of a box's content (its children), content box; kept for the pass.
    IntrinsicWidths content_widths(Element& e);

    // Content heights of the children layouts; both place the children.
    float layout_flow(Element& e, float content_width, std::optional<float> content_height);
    float layout_flex(Element& e, float content_width, std::optional<float> content_height,
                      std::optional<float> min_height, std::optional<float> max_height);
    // One run of inline-level children (text, inline elements, inline blocks) in lines
    // of content.width, from top down.
    InlineRun layout_inline_run(Element& container, const std::vector<Element*>& run, const Available& content,
                                float top);
    IntrinsicWidths inline_widths(Element& container, const std::vector<Element*>& run);

    // Shared helpers.
    void resolve_edges(Element& e, float containing_width, Box& box, bool& auto_left, bool& auto_right, bool& auto_top,
                       bool& auto_bottom);
    // Sets the child's offset (relative to its parent's border box) and applies
    // position: relative, whose percentages refer to the containing block's content size.
    void place(Element& child, Vector2f offset, const Available& containing);
    // Hands an absolutely positioned or fixed box to the box that will place it once
    // its containing block is sized (final layouts only).
    void queue_out_of_flow(Element& e);
    float scrollbar_size() const { return 8.0f * dp_ratio_; }
    FontInstance* font_of(const ComputedValues& v) const;
    bool measuring() const { return measuring_ > 0; }
    // Text nodes split into measured words, kept for the engine's one layout pass.
    TextItemCache& text_items();
    // A box's content-box size from a border-box or box-sizing-dependent value.
    static float to_content(float value, const ComputedValues& v, float edges) {
        return v.box_sizing == BoxSizing::BorderBox ? std::max(0.0f, value - edges) : value;
    }
    // Clamps a content size by min-/max- values. Percentages resolve against base; with
    // no base a percentage minimum is 0 and a percentage maximum is none.
    static float clamp_content(float content, const Length& min, const Length& max, std::optional<float> base,
                               const ComputedValues& v, float edges);
    // Content width of a replaced element (an image) with an auto width: its own, or
    // scaled to a height it is given.
    static float replaced_width(const ComputedValues& v, Vector2f intrinsic, std::optional<float> containing_height,
                                float edges_y);

    static bool is_block_level(Display d);
    static bool is_inline_level(Element& e);
    // An inline-level element laid out as one box on a line (inline blocks, images),
    // as opposed to an inline element whose content flows along the line.
    static bool is_atomic_inline(Element& e);
    static bool is_out_of_flow(const ComputedValues& v) {
        return v.position == Position::Absolute || v.position == Position::Fixed;
    }
    // A text node holding only white space (no flex item is made for it).
    static bool is_blank_text(Element& e);

    // Marks the layouts made while it lives as measurements.
    class Measuring {
    public:
        explicit Measuring(LayoutEngine& engine) : engine_(engine) { ++engine_.measuring_; }
        ~Measuring() { --engine_.measuring_; }
        Measuring(const Measuring&) = delete;
        Measuring& operator=(const Measuring&) = delete;

    private:
        LayoutEngine& engine_;
    };

private:
    // The content of a box for its current scrollbars: lays out the children and sets
    // the box's content height; returns the children's height.
    float layout_content(Element& e, const Available& available, float content_width,
                         std::optional<float> content_height);
    // Adds the scrollbars the box's overflow (its scroll_size) now calls for; true when one was added.
    bool add_needed_scrollbars(Element& e);
    // The scrollable extent of a box's content, measured from its padding box corner:
    // its in-flow children and the absolutely positioned boxes it is the containing
    // block of (laid out already); used_height is what layout_content returned.
    Vector2f overflow_extent(Element& e, float used_height, const std::vector<Element*>& absolutes) const;
    void layout_absolute(Element& e, Element* containing, Vector2f containing_size);
    // Keeps every scroll position within its box's final scrollable extent.
    void clamp_scrolling(Element& e);
    bool restore_measured(Element& e, const Element::LayoutKey& key);
    void keep_measured(Element& e, const Element::LayoutKey& key);
    // A box's subtree is settled for some inputs when everything below the box holds
    // the box's layout for them and no out-of-flow box below it is placed by a box
    // above it: a final layout with those inputs has nothing left to do but give the
    // box its own results back.
    bool children_settled(Element& e) const;
    bool settled(const Element& e, const Element::LayoutKey& key) const;
    // A box's layout changed outside its parent's layout: its ancestors (up to the one
    // being laid out) are no longer settled.
    void unsettle_ancestors(Element& e);

    Context* context_;
    float dp_ratio_;
    uint64_t pass_ = 0;
    int measuring_ = 0;
    bool reuse_ = true;
    // Out-of-flow boxes passed over by measuring layouts (their subtrees are not settled).
    uint64_t skipped_out_of_flow_ = 0;
    // Absolutely positioned boxes waiting for their containing block's size, one list
    // per positioned box being laid out; fixed boxes wait for the viewport.
    std::vector<std::vector<Element*>> absolute_stack_;
    std::vector<Element*> fixed_;
    std::unique_ptr<TextItemCache> text_items_;
};

} // namespace uikit
