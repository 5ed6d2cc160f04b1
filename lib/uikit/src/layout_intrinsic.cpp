// Intrinsic widths: the min-content and max-content widths that shrink-to-fit widths,
// flex base sizes and flex items' automatic minimum sizes are made of.
#include "layout_internal.h"

#include <algorithm>

namespace uikit {

// When the height is set, the intrinsic height is positive and any percentage height has a base,
// the width keeps the intrinsic aspect ratio at the content height: intrinsic 200x100 with a 50
// content height gives 200 * 50 / 100 = 100; otherwise the intrinsic width is used unscaled.
float LayoutEngine::replaced_width(const ComputedValues& v, Vector2f intrinsic, std::optional<float> containing_height,
                                   float edges_y) {
    if (!v.height.is_auto() && intrinsic.y > 0.0f && (!v.height.is_percent() || containing_height)) {
        const float h = to_content(v.height.resolve(containing_height.value_or(0.0f)), v, edges_y);
        return intrinsic.x * h / intrinsic.y;
    }
    return intrinsic.x;
}

// A set width wins; a percentage counts only with a containing width. Then come a replaced
// element's own width and then the children's widths. Both results are clamped by min-/max-width
// and then get the horizontal edges: content min 30 and max 120, max-width 100px content-box and
// 10 of padding plus border give min 40 and max 110.
IntrinsicWidths LayoutEngine::intrinsic_widths(Element& e, std::optional<float> cw) {
    const ComputedValues& v = e.style_state().values;
    Box box;
    bool al, ar, at, ab;
    // With no containing width, edges are resolved against 0.
    resolve_edges(e, cw.value_or(0.0f), box, al, ar, at, ab);
    const float edges_x = box.padding[Left] + box.padding[Right] + box.border[Left] + box.border[Right];
    const float edges_y = box.padding[Top] + box.padding[Bottom] + box.border[Top] + box.border[Bottom];
    IntrinsicWidths w;
    Vector2f intrinsic;
    if (!v.width.is_auto() && (!v.width.is_percent() || cw)) {
        w.min = w.max = to_content(v.width.resolve(cw.value_or(0.0f)), v, edges_x);
    } else if (e.get_intrinsic_dimensions(intrinsic)) {
        // No containing height is passed, so a percentage height never scales the width here.
        w.min = w.max = replaced_width(v, intrinsic, std::nullopt, edges_y);
    } else {
        w = content_widths(e);
    }
    w.min = clamp_content(w.min, v.min_width, v.max_width, cw, v, edges_x) + edges_x;
    w.max = clamp_content(w.max, v.min_width, v.max_width, cw, v, edges_x) + edges_x;
    return w;
}

IntrinsicWidths LayoutEngine::content_widths(Element& e) {
    Element::LayoutState& state = e.layout_state();
    // Results are cached per pass, so repeated queries from nested flex items cost one computation
    // per box.
    if (state.intrinsic_pass == pass_) return {state.min_content_width, state.max_content_width};
    // Inline blocks are laid out to be measured.
    const Measuring measuring(*this);
    const ComputedValues& v = e.style_state().values;
    // A child's outer widths: percentages of the width being found are cyclic and count as auto.
    auto outer = [&](Element& c) {
        if (c.is_text()) return inline_widths(e, {&c});
        Box b;
        bool al, ar, at, ab;
        resolve_edges(c, 0.0f, b, al, ar, at, ab);
        const IntrinsicWidths w = intrinsic_widths(c, std::nullopt);
        const float margins = b.margin[Left] + b.margin[Right];
        return IntrinsicWidths{w.min + margins, w.max + margins};
    };
    IntrinsicWidths out;
    if (v.display == Display::Flex || v.display == Display::InlineFlex) {
        // One line of items: side by side in a row, the widest in a column.
        const bool row = v.flex_direction == FlexDirection::Row || v.flex_direction == FlexDirection::RowReverse;
        int count = 0;
        for (int i = 0; i < e.child_count(); ++i) {
            Element& c = *e.child(i);
            // Blank text is skipped here because it makes no flex item.
            if (is_blank_text(c)) continue;
            if (!c.is_text() &&
                (c.style_state().values.display == Display::None || is_out_of_flow(c.style_state().values)))
                continue;
            const IntrinsicWidths w = outer(c);
            out.min = row ? out.min + w.min : std::max(out.min, w.min);
            out.max = row ? out.max + w.max : std::max(out.max, w.max);
            ++count;
        }
        // Gaps fall only between items: three items with a 10 column gap add 20. A percentage gap
        // resolves against 0.
        if (row && count > 1) {
            const float gaps = v.column_gap.resolve(0.0f) * float(count - 1);
            out.min += gaps;
            out.max += gaps;
        }
    } else {
        // Consecutive inline-level children and br elements form one run, measured together. Each
        // run and each block child stacks vertically, so the container takes the widest of them.
        std::vector<Element*> run;
        auto flush = [&] {
            if (run.empty()) return;
            const IntrinsicWidths w = inline_widths(e, run);
            out.min = std::max(out.min, w.min);
            out.max = std::max(out.max, w.max);
            run.clear();
        };
        for (int i = 0; i < e.child_count(); ++i) {
            Element& c = *e.child(i);
            const ComputedValues& cv = c.style_state().values;
            if (!c.is_text() && (cv.display == Display::None || is_out_of_flow(cv))) continue;
            if (c.tag() == "br" || is_inline_level(c)) {
                run.push_back(&c);
                continue;
            }
            flush();
            const IntrinsicWidths w = outer(c);
            out.min = std::max(out.min, w.min);
            out.max = std::max(out.max, w.max);
        }
        // Flushes a trailing run of inline children left when the loop ends.
        flush();
    }
    state.intrinsic_pass = pass_;
    state.min_content_width = out.min;
    state.max_content_width = out.max;
    return out;
}

} // namespace uikit
