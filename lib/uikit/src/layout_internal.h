#pragma once
// The layout engine shared by the block, inline and flex layout files.
#include "uikit/element.h"

#include <optional>
#include <vector>

namespace uikit {

class Context;
class FontInstance;

// Sizes handed down to a box: its containing block's content width and (when
// definite) height.
struct Available {
    float width = 0.0f;
    std::optional<float> height;
};

// Sizes a parent imposes on a child's border box (flex items).
struct Forced {
    std::optional<float> width;
    std::optional<float> height;
};

class LayoutEngine {
public:
    LayoutEngine(Context* context, float dp_ratio) : context_(context), dp_ratio_(dp_ratio) {}

    // Lays out one box and its subtree. shrink_to_fit sizes an auto width to its
    // content (inline blocks, absolutely positioned boxes, flex items).
    void layout_box(Element& e, const Available& available, const Forced& forced, bool shrink_to_fit);
    void layout_root(Element& root, Vector2f viewport);

    // Border-box width of the content laid out on one line without wrapping.
    float max_content_width(Element& e);

    // Content heights of the children layouts; both place the children.
    float layout_flow(Element& e, float content_width, std::optional<float> content_height);
    float layout_flex(Element& e, float content_width, std::optional<float> content_height,
                      std::optional<float> min_height, std::optional<float> max_height);
    // One run of inline-level children (text, inline elements, inline blocks); returns its height.
    float layout_inline_run(Element& container, const std::vector<Element*>& run, float content_width, float top);
    float inline_max_content(Element& container, const std::vector<Element*>& run);

    // Shared helpers.
    void resolve_edges(Element& e, float containing_width, Box& box, bool& auto_left, bool& auto_right, bool& auto_top,
                       bool& auto_bottom);
    // Sets the child's offset (relative to its parent's border box) and applies position: relative.
    void place(Element& child, Vector2f offset);
    float scrollbar_size() const { return 8.0f * dp_ratio_; }
    FontInstance* font_of(const ComputedValues& v) const;
    // A box's content-box size from a border-box or box-sizing-dependent value.
    static float to_content(float value, const ComputedValues& v, float edges) {
        return v.box_sizing == BoxSizing::BorderBox ? std::max(0.0f, value - edges) : value;
    }
    // Clamps a content size by min-/max- values (resolved against base).
    static float clamp_content(float content, const Length& min, const Length& max, float base, const ComputedValues& v,
                               float edges);

    static bool is_block_level(Display d);
    static bool is_inline_level(Element& e);
    static bool is_out_of_flow(const ComputedValues& v) {
        return v.position == Position::Absolute || v.position == Position::Fixed;
    }

private:
    void layout_absolute(Element& e, Element& containing, const Available& containing_padding_box);
    void finish_overflow(Element& e, float content_width, std::optional<float> content_height,
                         float& used_content_height, bool& relayout_needed);

    Context* context_;
    float dp_ratio_;
    uint64_t pass_ = 0;
    // Absolutely positioned boxes waiting for their containing block's size.
    std::vector<std::vector<Element*>> absolute_stack_;
};

} // namespace uikit
