// Boxes, block flow, absolute positioning and scrolling overflow.
#include "layout_engine.h"
#include "layout_internal.h"
#include "uikit/context.h"
#include "uikit/document.h"
#include "uikit/font_engine.h"

#include <algorithm>
#include <cmath>

namespace uikit {

bool LayoutEngine::is_block_level(Display d) {
    switch (d) {
    case Display::Block:
    case Display::FlowRoot:
    case Display::Flex:
    case Display::Table:
    case Display::TableRow:
    case Display::TableRowGroup:
    case Display::TableColumn:
    case Display::TableColumnGroup:
    case Display::TableCell: return true;
    default: return false;
    }
}

bool LayoutEngine::is_inline_level(Element& e) {
    if (e.is_text()) return true;
    const Display d = e.style_state().values.display;
    return d == Display::Inline || d == Display::InlineBlock || d == Display::InlineFlex || d == Display::InlineTable;
}

FontInstance* LayoutEngine::font_of(const ComputedValues& v) const { return font_engine().font_for(v); }

float LayoutEngine::clamp_content(float content, const Length& min, const Length& max, float base,
                                  const ComputedValues& v, float edges) {
    if (!max.is_none() && !max.is_auto()) content = std::min(content, to_content(max.resolve(base), v, edges));
    if (!min.is_none() && !min.is_auto()) content = std::max(content, to_content(min.resolve(base), v, edges));
    return std::max(0.0f, content);
}

void LayoutEngine::resolve_edges(Element& e, float cw, Box& box, bool& auto_left, bool& auto_right, bool& auto_top,
                                 bool& auto_bottom) {
    const ComputedValues& v = e.style_state().values;
    for (int s = 0; s < 4; ++s) {
        box.padding[size_t(s)] = std::max(0.0f, v.padding[size_t(s)].resolve(cw));
        box.border[size_t(s)] = v.border_width[size_t(s)];
        box.margin[size_t(s)] = v.margin[size_t(s)].resolve(cw);
    }
    auto_left = v.margin[Left].is_auto();
    auto_right = v.margin[Right].is_auto();
    auto_top = v.margin[Top].is_auto();
    auto_bottom = v.margin[Bottom].is_auto();
}

void LayoutEngine::place(Element& child, Vector2f offset) {
    Element::LayoutState& state = child.layout_state();
    const ComputedValues& v = child.style_state().values;
    Vector2f shift;
    if (v.position == Position::Relative) {
        Element* parent = child.parent();
        const float cw = parent ? parent->layout_state().box.content.x : 0.0f;
        const float ch = parent ? parent->layout_state().box.content.y : 0.0f;
        if (!v.inset[Left].is_auto())
            shift.x = v.inset[Left].resolve(cw);
        else if (!v.inset[Right].is_auto())
            shift.x = -v.inset[Right].resolve(cw);
        if (!v.inset[Top].is_auto())
            shift.y = v.inset[Top].resolve(ch);
        else if (!v.inset[Bottom].is_auto())
            shift.y = -v.inset[Bottom].resolve(ch);
    }
    state.relative_shift = shift;
    state.offset = {offset.x + shift.x, offset.y + shift.y};
}

void LayoutEngine::layout_root(Element& root, Vector2f viewport) {
    static uint64_t passes = 0;
    pass_ = ++passes;
    absolute_stack_.clear();
    Forced forced;
    const ComputedValues& v = root.style_state().values;
    // The document fills the viewport unless it says otherwise.
    if (v.width.is_auto()) forced.width = viewport.x;
    if (v.height.is_auto()) forced.height = viewport.y;
    layout_box(root, {viewport.x, viewport.y}, forced, false);
    Box& box = root.layout_state().box;
    root.layout_state().offset = {box.margin[Left], box.margin[Top]};
}

void LayoutEngine::layout_box(Element& e, const Available& available, const Forced& forced, bool shrink_to_fit) {
    Element::LayoutState& state = e.layout_state();
    const ComputedValues& v = e.style_state().values;
    // NaN never equals itself, so "not given" is encoded as -1 (sizes are never negative here).
    const float inputs[5] = {available.width, available.height.value_or(-1.0f), forced.width.value_or(-1.0f),
                             forced.height.value_or(-1.0f), shrink_to_fit ? 1.0f : 0.0f};
    if (state.memo_pass == pass_ && pass_ != 0 &&
        std::equal(std::begin(inputs), std::end(inputs), std::begin(state.memo_inputs))) {
        state.laid_out = true;
        return;
    }
    state.memo_pass = pass_;
    std::copy(std::begin(inputs), std::end(inputs), std::begin(state.memo_inputs));
    state.laid_out = true;
    state.in_flow = !is_out_of_flow(v);
    Box& box = state.box;
    bool auto_l, auto_r, auto_t, auto_b;
    resolve_edges(e, available.width, box, auto_l, auto_r, auto_t, auto_b);
    const float edges_x = box.padding[Left] + box.padding[Right] + box.border[Left] + box.border[Right];
    const float edges_y = box.padding[Top] + box.padding[Bottom] + box.border[Top] + box.border[Bottom];
    const float margins_x = box.margin[Left] + box.margin[Right];

    // Width.
    float content_w;
    Vector2f intrinsic;
    const bool replaced = e.get_intrinsic_dimensions(intrinsic);
    if (forced.width) {
        content_w = std::max(0.0f, *forced.width - edges_x);
    } else {
        if (!v.width.is_auto()) {
            content_w = to_content(v.width.resolve(available.width), v, edges_x);
        } else if (replaced) {
            content_w = intrinsic.x;
            if (!v.height.is_auto() && intrinsic.y > 0.0f && (!v.height.is_percent() || available.height)) {
                const float h = to_content(v.height.resolve(available.height.value_or(0.0f)), v, edges_y);
                content_w = intrinsic.x * h / intrinsic.y;
            }
        } else if (shrink_to_fit) {
            content_w = std::min(max_content_width(e) - edges_x, available.width - margins_x - edges_x);
        } else {
            content_w = available.width - margins_x - edges_x;
        }
        content_w = clamp_content(content_w, v.min_width, v.max_width, available.width, v, edges_x);
    }
    // Auto side margins centre a block whose width leaves room (block flow only).
    if (!shrink_to_fit && !forced.width && state.in_flow && (auto_l || auto_r)) {
        const float room = available.width - content_w - edges_x - margins_x;
        if (room > 0.0f) {
            if (auto_l && auto_r) {
                box.margin[Left] += room * 0.5f;
                box.margin[Right] += room * 0.5f;
            } else if (auto_l) {
                box.margin[Left] += room;
            } else {
                box.margin[Right] += room;
            }
        }
    }

    // A definite content height, when known before the children are laid out.
    std::optional<float> content_h;
    if (forced.height)
        content_h = std::max(0.0f, *forced.height - edges_y);
    else if (!v.height.is_auto() && (!v.height.is_percent() || available.height))
        content_h = clamp_content(to_content(v.height.resolve(available.height.value_or(0.0f)), v, edges_y),
                                  v.min_height, v.max_height, available.height.value_or(0.0f), v, edges_y);
    else if (replaced && intrinsic.x > 0.0f)
        content_h = intrinsic.y * content_w / intrinsic.x;

    const bool positioned = v.position != Position::Static || e.parent() == nullptr;
    if (positioned) absolute_stack_.emplace_back();

    state.scrollbar_width = 0.0f;
    state.scrollbar_height = 0.0f;
    box.content = {content_w, content_h.value_or(0.0f)};
    float used_h = 0.0f;
    for (int pass = 0; pass < 3; ++pass) {
        const float inner_w = std::max(0.0f, content_w - state.scrollbar_width);
        std::optional<float> inner_h;
        if (content_h) inner_h = std::max(0.0f, *content_h - state.scrollbar_height);
        if (v.display == Display::Flex || v.display == Display::InlineFlex) {
            std::optional<float> min_h, max_h;
            if (!v.min_height.is_auto())
                min_h = to_content(v.min_height.resolve(available.height.value_or(0.0f)), v, edges_y);
            if (!v.max_height.is_none() && (!v.max_height.is_percent() || available.height))
                max_h = to_content(v.max_height.resolve(available.height.value_or(0.0f)), v, edges_y);
            used_h = layout_flex(e, inner_w, inner_h, min_h, max_h);
        } else {
            used_h = layout_flow(e, inner_w, inner_h);
        }
        if (content_h) {
            box.content.y = *content_h;
        } else {
            box.content.y = clamp_content(used_h + state.scrollbar_height, v.min_height, v.max_height,
                                          available.height.value_or(0.0f), v, edges_y);
        }
        bool relayout = false;
        finish_overflow(e, content_w, content_h, used_h, relayout);
        if (!relayout) break;
    }

    if (positioned) {
        std::vector<Element*> pending = std::move(absolute_stack_.back());
        absolute_stack_.pop_back();
        const Vector2f padding_size = box.size(BoxArea::Padding);
        for (Element* abs : pending) layout_absolute(*abs, e, {padding_size.x, padding_size.y});
        // Absolute boxes count toward the scrollable extent of a scrolling container.
        bool ignored = false;
        if (!pending.empty()) finish_overflow(e, content_w, content_h, used_h, ignored);
    }
}

void LayoutEngine::finish_overflow(Element& e, float content_w, std::optional<float> content_h, float& used_h,
                                   bool& relayout) {
    Element::LayoutState& state = e.layout_state();
    const ComputedValues& v = e.style_state().values;
    const Box& box = state.box;
    // Extent of the children's margin boxes measured from the padding box's corner.
    float right = box.padding[Left] + content_w + box.padding[Right];
    float bottom = box.padding[Top] + std::max(used_h, box.content.y) + box.padding[Bottom];
    for (int i = 0; i < e.child_count(); ++i) {
        Element& c = *e.child(i);
        const Element::LayoutState& cs = c.layout_state();
        if (!cs.laid_out) continue;
        const Vector2f size = cs.box.size(BoxArea::Border);
        right = std::max(right, cs.offset.x - box.border[Left] + size.x + cs.box.margin[Right] + box.padding[Right]);
        bottom = std::max(bottom, cs.offset.y - box.border[Top] + size.y + cs.box.margin[Bottom] + box.padding[Bottom]);
    }
    state.scroll_size = {right, bottom};
    if (v.overflow_x == Overflow::Visible && v.overflow_y == Overflow::Visible) return;

    const Vector2f padding_box = box.size(BoxArea::Padding);
    const bool need_y =
        v.overflow_y == Overflow::Scroll || (v.overflow_y == Overflow::Auto && bottom > padding_box.y + 0.5f);
    const bool need_x =
        v.overflow_x == Overflow::Scroll || (v.overflow_x == Overflow::Auto && right > padding_box.x + 0.5f);
    const float bar = scrollbar_size();
    if (need_y && state.scrollbar_width == 0.0f) {
        state.scrollbar_width = bar;
        relayout = true;
    }
    if (need_x && state.scrollbar_height == 0.0f) {
        state.scrollbar_height = bar;
        relayout = relayout || !content_h;
    }
    e.set_scroll_left(state.scroll.x);
    e.set_scroll_top(state.scroll.y);
}

float LayoutEngine::layout_flow(Element& e, float content_w, std::optional<float> content_h) {
    const Box& box = e.layout_state().box;
    const float left = box.border[Left] + box.padding[Left];
    const float top = box.border[Top] + box.padding[Top];
    float cursor = 0.0f;
    std::vector<Element*> run;
    auto flush = [&] {
        if (run.empty()) return;
        cursor += layout_inline_run(e, run, content_w, cursor);
        run.clear();
    };
    for (int i = 0; i < e.child_count(); ++i) {
        Element& c = *e.child(i);
        const ComputedValues& cv = c.style_state().values;
        c.layout_state().laid_out = false;
        if (!c.is_text() && cv.display == Display::None) continue;
        if (!c.is_text() && is_out_of_flow(cv)) {
            // Its static position is where it would have started.
            c.layout_state().offset = {left, top + cursor};
            if (!absolute_stack_.empty()) absolute_stack_.back().push_back(&c);
            continue;
        }
        if (c.tag() == "br" || is_inline_level(c)) {
            run.push_back(&c);
            continue;
        }
        flush();
        layout_box(c, {content_w, content_h}, {}, false);
        const Box& cb = c.layout_state().box;
        place(c, {left + cb.margin[Left], top + cursor + cb.margin[Top]});
        cursor += cb.size(BoxArea::Margin).y;
    }
    flush();
    return cursor;
}

void LayoutEngine::layout_absolute(Element& e, Element& containing, const Available& cb) {
    const ComputedValues& v = e.style_state().values;
    const float cw = cb.width, ch = cb.height.value_or(0.0f);
    Box probe;
    bool al, ar, at, ab;
    resolve_edges(e, cw, probe, al, ar, at, ab);
    const float edges_x = probe.padding[Left] + probe.padding[Right] + probe.border[Left] + probe.border[Right];
    const float edges_y = probe.padding[Top] + probe.padding[Bottom] + probe.border[Top] + probe.border[Bottom];
    const float mx = probe.margin[Left] + probe.margin[Right];
    const float my = probe.margin[Top] + probe.margin[Bottom];
    const bool has_l = !v.inset[Left].is_auto(), has_r = !v.inset[Right].is_auto();
    const bool has_t = !v.inset[Top].is_auto(), has_b = !v.inset[Bottom].is_auto();
    const float l = v.inset[Left].resolve(cw), r = v.inset[Right].resolve(cw);
    const float t = v.inset[Top].resolve(ch), b = v.inset[Bottom].resolve(ch);

    Forced forced;
    if (v.width.is_auto() && has_l && has_r) forced.width = std::max(0.0f, cw - l - r - mx);
    if (v.height.is_auto() && has_t && has_b) forced.height = std::max(0.0f, ch - t - b - my);
    (void)edges_x;
    (void)edges_y;
    layout_box(e, {cw, cb.height}, forced, true);
    const Box& box = e.layout_state().box;
    const Vector2f size = box.size(BoxArea::Border);

    // Position relative to the containing block's padding box, then to the parent.
    Vector2f in_cb;
    Vector2f static_position = e.layout_state().offset; // set by the flow, relative to the parent
    Vector2f parent_in_cb; // the parent's border box relative to the containing block's padding box
    for (Element* p = e.parent(); p && p != &containing; p = p->parent()) {
        parent_in_cb.x += p->layout_state().offset.x;
        parent_in_cb.y += p->layout_state().offset.y;
    }
    parent_in_cb.x -= containing.layout_state().box.border[Left];
    parent_in_cb.y -= containing.layout_state().box.border[Top];
    if (has_l)
        in_cb.x = l + box.margin[Left];
    else if (has_r)
        in_cb.x = cw - r - box.margin[Right] - size.x;
    else
        in_cb.x = parent_in_cb.x + static_position.x + box.margin[Left];
    if (has_t)
        in_cb.y = t + box.margin[Top];
    else if (has_b)
        in_cb.y = ch - b - box.margin[Bottom] - size.y;
    else
        in_cb.y = parent_in_cb.y + static_position.y + box.margin[Top];
    e.layout_state().offset = {in_cb.x - parent_in_cb.x, in_cb.y - parent_in_cb.y};
    e.layout_state().relative_shift = {};
}

float LayoutEngine::max_content_width(Element& e) {
    const ComputedValues& v = e.style_state().values;
    Box box;
    bool al, ar, at, ab;
    resolve_edges(e, 0.0f, box, al, ar, at, ab);
    const float edges_x = box.padding[Left] + box.padding[Right] + box.border[Left] + box.border[Right];
    float content = 0.0f;
    Vector2f intrinsic;
    if (!v.width.is_auto() && !v.width.is_percent()) {
        content = to_content(v.width.resolve(0.0f), v, edges_x);
    } else if (e.get_intrinsic_dimensions(intrinsic)) {
        content = intrinsic.x;
    } else if (v.display == Display::Flex || v.display == Display::InlineFlex) {
        const bool row = v.flex_direction == FlexDirection::Row || v.flex_direction == FlexDirection::RowReverse;
        int count = 0;
        for (int i = 0; i < e.child_count(); ++i) {
            Element& c = *e.child(i);
            if (c.is_text()) {
                std::vector<Element*> single{&c};
                const float w = inline_max_content(e, single);
                if (w <= 0.0f) continue;
                content = row ? content + w : std::max(content, w);
                ++count;
                continue;
            }
            const ComputedValues& cv = c.style_state().values;
            if (cv.display == Display::None || is_out_of_flow(cv)) continue;
            Box cb;
            resolve_edges(c, 0.0f, cb, al, ar, at, ab);
            const float w = max_content_width(c) + cb.margin[Left] + cb.margin[Right];
            content = row ? content + w : std::max(content, w);
            ++count;
        }
        if (row && count > 1) content += v.column_gap.resolve(0.0f) * float(count - 1);
    } else {
        std::vector<Element*> run;
        auto flush = [&] {
            if (!run.empty()) content = std::max(content, inline_max_content(e, run));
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
            Box cb;
            resolve_edges(c, 0.0f, cb, al, ar, at, ab);
            content = std::max(content, max_content_width(c) + cb.margin[Left] + cb.margin[Right]);
        }
        flush();
    }
    content = clamp_content(content, v.min_width, v.max_width, 0.0f, v, edges_x);
    return content + edges_x;
}

void layout_document(Document& document, Vector2f viewport) {
    Context* context = document.owner_context();
    LayoutEngine engine(context, context ? context->density_independent_pixel_ratio() : 1.0f);
    engine.layout_root(document, viewport);
}

} // namespace uikit
