// Boxes, block flow and scrolling overflow.
#include "layout_engine.h"
#include "layout_internal.h"
#include "uikit/context.h"
#include "uikit/document.h"
#include "uikit/element_text.h"
#include "uikit/font_engine.h"

#include <algorithm>
#include <atomic>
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

bool LayoutEngine::is_atomic_inline(Element& e) {
    Vector2f intrinsic;
    return !e.is_text() && (e.style_state().values.display != Display::Inline || e.get_intrinsic_dimensions(intrinsic));
}

bool LayoutEngine::is_blank_text(Element& e) {
    if (!e.is_text()) return false;
    const std::string& s = static_cast<ElementText&>(e).text();
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

FontInstance* LayoutEngine::font_of(const ComputedValues& v) const { return font_engine().font_for(v); }

float LayoutEngine::clamp_content(float content, const Length& min, const Length& max, std::optional<float> base,
                                  const ComputedValues& v, float edges) {
    if (!max.is_none() && !max.is_auto() && (!max.is_percent() || base))
        content = std::min(content, to_content(max.resolve(base.value_or(0.0f)), v, edges));
    if (!min.is_none() && !min.is_auto())
        content = std::max(content, to_content(min.resolve(base.value_or(0.0f)), v, edges));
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

void LayoutEngine::place(Element& child, Vector2f offset, const Available& containing) {
    Element::LayoutState& state = child.layout_state();
    const ComputedValues& v = child.style_state().values;
    Vector2f shift;
    if (v.position == Position::Relative) {
        // A percentage of a height that is not definite yet counts as auto.
        auto vertical = [&](const Length& l) { return !l.is_auto() && (!l.is_percent() || containing.height); };
        if (!v.inset[Left].is_auto())
            shift.x = v.inset[Left].resolve(containing.width);
        else if (!v.inset[Right].is_auto())
            shift.x = -v.inset[Right].resolve(containing.width);
        if (vertical(v.inset[Top]))
            shift.y = v.inset[Top].resolve(containing.height.value_or(0.0f));
        else if (vertical(v.inset[Bottom]))
            shift.y = -v.inset[Bottom].resolve(containing.height.value_or(0.0f));
    }
    state.relative_shift = shift;
    state.offset = {offset.x + shift.x, offset.y + shift.y};
}

void LayoutEngine::layout_root(Element& root, Vector2f viewport) {
    // Passes of every engine are numbered apart, so a box's kept measurements are
    // never taken for another pass's.
    static std::atomic<uint64_t> passes{0};
    pass_ = passes.fetch_add(1, std::memory_order_relaxed) + 1;
    measuring_ = 0;
    absolute_stack_.clear();
    fixed_.clear();
    Forced forced;
    const ComputedValues& v = root.style_state().values;
    // The document fills the viewport unless it says otherwise.
    if (v.width.is_auto()) forced.width = viewport.x;
    if (v.height.is_auto()) forced.height = viewport.y;
    layout_box(root, {viewport.x, viewport.y}, forced);
    Box& box = root.layout_state().box;
    root.layout_state().offset = {box.margin[Left], box.margin[Top]};
    // Fixed boxes go last: they are placed against the viewport, and a fixed box may
    // hold fixed boxes of its own (the list grows while it is walked).
    for (size_t i = 0; i < fixed_.size(); ++i) layout_absolute(*fixed_[i], nullptr, viewport);
    clamp_scrolling(root);
}

void LayoutEngine::clamp_scrolling(Element& e) {
    // Scroll positions stay within what the final content allows; measuring layouts
    // leave them alone, as a box measured at another size might scroll less.
    Element::LayoutState& state = e.layout_state();
    if (!state.laid_out) return;
    if (state.scroll.x != 0.0f) e.set_scroll_left(state.scroll.x);
    if (state.scroll.y != 0.0f) e.set_scroll_top(state.scroll.y);
    for (int i = 0; i < e.child_count(); ++i) clamp_scrolling(*e.child(i));
}

bool LayoutEngine::settled(const Element& e, const Element::LayoutKey& key) const {
    const Element::LayoutState& state = e.layout_state();
    return reuse_ && state.settled_pass == pass_ && state.settled && *state.settled == key;
}

void LayoutEngine::unsettle_ancestors(Element& e) {
    // Stopping at an unsettled ancestor is enough: a settled box has settled children,
    // so everything above an unsettled one is unsettled or being laid out.
    for (Element* p = e.parent(); p; p = p->parent()) {
        Element::LayoutState& s = p->layout_state();
        if (s.in_layout || s.settled_pass != pass_ || !s.settled) return;
        s.settled.reset();
    }
}

bool LayoutEngine::children_settled(Element& e) const {
    // A flex container lays out every child as a box; in flow (and within an inline
    // element), an inline element is laid out by the line it sits on, and what counts
    // is its content.
    const Display display = e.style_state().values.display;
    const bool items = !e.is_text() && (display == Display::Flex || display == Display::InlineFlex);
    for (int i = 0; i < e.child_count(); ++i) {
        Element& c = *e.child(i);
        if (c.is_text()) continue;
        const ComputedValues& v = c.style_state().values;
        // Out-of-flow boxes unsettle their ancestors when their containing block places them.
        if (v.display == Display::None || is_out_of_flow(v)) continue;
        if (!items && !is_atomic_inline(c)) {
            if (!children_settled(c)) return false;
            continue;
        }
        const Element::LayoutState& s = c.layout_state();
        if (s.settled_pass != pass_ || !s.settled || !(*s.settled == s.box_key)) return false;
    }
    return true;
}

bool LayoutEngine::restore_measured(Element& e, const Element::LayoutKey& key) {
    Element::LayoutState& state = e.layout_state();
    if (!reuse_ || state.measured_pass != pass_) return false;
    if (state.settled_pass == pass_ && state.box_key == key) return true;
    for (size_t i = 0; i < state.measured_count; ++i) {
        const Element::LayoutState::Measured& m = state.measured[i];
        if (!(m.key == key)) continue;
        // The box takes these results: the boxes above it no longer hold their layouts.
        unsettle_ancestors(e);
        if (state.settled_pass != pass_) state.settled.reset();
        state.settled_pass = pass_;
        state.box_key = key;
        state.box = m.box;
        state.scroll_size = m.scroll_size;
        state.scrollbar_width = m.scrollbar_width;
        state.scrollbar_height = m.scrollbar_height;
        state.content_height = m.content_height;
        state.baseline = m.baseline;
        state.in_flow = !is_out_of_flow(e.style_state().values);
        return true;
    }
    return false;
}

void LayoutEngine::keep_measured(Element& e, const Element::LayoutKey& key) {
    Element::LayoutState& state = e.layout_state();
    if (state.measured_pass != pass_) {
        state.measured_pass = pass_;
        state.measured_count = 0;
        state.measured_next = 0;
    }
    size_t slot = state.measured_count;
    for (size_t i = 0; i < state.measured_count; ++i) {
        if (state.measured[i].key == key) slot = i;
    }
    if (slot == state.measured_count) {
        if (state.measured_count < state.measured.size()) {
            ++state.measured_count;
        } else {
            slot = state.measured_next;
            state.measured_next = uint8_t((state.measured_next + 1) % state.measured.size());
        }
    }
    state.measured[slot] = {key,
                            state.box,
                            state.scroll_size,
                            state.scrollbar_width,
                            state.scrollbar_height,
                            state.content_height,
                            state.baseline};
}

void LayoutEngine::layout_box(Element& e, const Available& given, const Forced& forced, std::optional<float> fit) {
    Element::LayoutState& state = e.layout_state();
    const ComputedValues& v = e.style_state().values;
    // The containing block's height only matters to percentage heights; leaving it out
    // of the key otherwise lets a box measured under an auto-height parent be reused
    // when that parent is given its height.
    const bool percent_heights = v.height.is_percent() || v.min_height.is_percent() || v.max_height.is_percent();
    const Available available{given.width, percent_heights ? given.height : std::nullopt};
    const Element::LayoutKey key{available.width, available.height, forced.width, forced.height, fit};
    // A final layout has nothing to do when the subtree holds the layout for these
    // inputs already (a measurement made it); the box itself may need its results back.
    if (measuring() ? restore_measured(e, key) : settled(e, key) && restore_measured(e, key)) {
        state.laid_out = true;
        return;
    }
    unsettle_ancestors(e);
    state.in_layout = true;
    const uint64_t skipped = skipped_out_of_flow_;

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
            content_w = replaced_width(v, intrinsic, available.height, edges_y);
        } else if (fit) {
            // Shrink-to-fit: the max-content width, but no narrower than the
            // min-content width while the room allows it.
            const IntrinsicWidths content = content_widths(e);
            const float room = std::max(0.0f, *fit - margins_x - edges_x);
            content_w = std::min(std::max(content.min, room), content.max);
        } else {
            content_w = available.width - margins_x - edges_x;
        }
        content_w = clamp_content(content_w, v.min_width, v.max_width, available.width, v, edges_x);
    }
    // Auto side margins centre a block whose width leaves room (block flow only).
    if (!fit && !forced.width && state.in_flow && (auto_l || auto_r)) {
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
                                  v.min_height, v.max_height, available.height, v, edges_y);
    else if (replaced && intrinsic.x > 0.0f)
        content_h = intrinsic.y * content_w / intrinsic.x;

    const bool final = !measuring();
    const bool positioned = is_positioned(v) || e.parent() == nullptr;
    const bool scroller = is_scroll_container(v);
    state.scrollbar_width = 0.0f;
    state.scrollbar_height = 0.0f;
    box.content = {content_w, content_h.value_or(0.0f)};
    float used_h = 0.0f;
    // The absolutely positioned boxes this box is the containing block of.
    std::vector<Element*> absolutes;
    for (int round = 0;; ++round) {
        if (positioned && final) absolute_stack_.emplace_back();
        if (scroller) {
            // Trial layouts settle which scrollbars the box needs. They only measure,
            // so a final layout lays the content out for real once, bars settled.
            {
                std::optional<Measuring> trial;
                if (final) trial.emplace(*this);
                for (int attempt = 0;; ++attempt) {
                    used_h = layout_content(e, available, content_w, content_h);
                    if (attempt == 2 || !add_needed_scrollbars(e)) break;
                }
            }
            if (final) used_h = layout_content(e, available, content_w, content_h);
        } else {
            used_h = layout_content(e, available, content_w, content_h);
        }
        if (!positioned || !final) break;

        absolutes = std::move(absolute_stack_.back());
        absolute_stack_.pop_back();
        // A box laid out again by a scrolling ancestor queues its absolute boxes again.
        std::sort(absolutes.begin(), absolutes.end());
        absolutes.erase(std::unique(absolutes.begin(), absolutes.end()), absolutes.end());
        const Vector2f padding_size = box.size(BoxArea::Padding);
        for (Element* abs : absolutes) layout_absolute(*abs, &e, padding_size);
        // Absolutely positioned boxes overflow a scroller too; a bar they call for
        // takes its room from the content, laid out once more.
        state.scroll_size = overflow_extent(e, used_h, absolutes);
        if (round == 1 || absolutes.empty() || !scroller || !add_needed_scrollbars(e)) break;
    }

    state.scroll_size = overflow_extent(e, used_h, absolutes);
    state.in_layout = false;
    state.settled_pass = pass_;
    state.box_key = key;
    if (skipped == skipped_out_of_flow_ && state.escaped_pass != pass_ && children_settled(e))
        state.settled = key;
    else
        state.settled.reset();
    keep_measured(e, key);
}

float LayoutEngine::layout_content(Element& e, const Available& available, float content_w,
                                   std::optional<float> content_h) {
    Element::LayoutState& state = e.layout_state();
    const ComputedValues& v = e.style_state().values;
    Box& box = state.box;
    const float edges_y = box.padding[Top] + box.padding[Bottom] + box.border[Top] + box.border[Bottom];
    const float inner_w = std::max(0.0f, content_w - state.scrollbar_width);
    std::optional<float> inner_h;
    if (content_h) inner_h = std::max(0.0f, *content_h - state.scrollbar_height);
    float used_h;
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
    box.content.y = content_h ? *content_h
                              : clamp_content(used_h + state.scrollbar_height, v.min_height, v.max_height,
                                              available.height, v, edges_y);
    state.scroll_size = overflow_extent(e, used_h, {});
    return used_h;
}

Vector2f LayoutEngine::overflow_extent(Element& e, float used_h, const std::vector<Element*>& absolutes) const {
    const Element::LayoutState& state = e.layout_state();
    const Box& box = state.box;
    // Nothing overflowing, the extent is the client area: the padding box less the bars.
    const Vector2f padding = box.size(BoxArea::Padding);
    float right = std::max(0.0f, padding.x - state.scrollbar_width);
    float bottom = std::max(0.0f, padding.y - state.scrollbar_height);
    // Children's margin boxes, measured from the padding box's corner, with the end
    // padding after them; then the height the children used (line boxes included).
    for (int i = 0; i < e.child_count(); ++i) {
        Element& child = *e.child(i);
        const Element::LayoutState& cs = child.layout_state();
        // Out-of-flow children count below, where this box is their containing block.
        if (!cs.laid_out || (!child.is_text() && is_out_of_flow(child.style_state().values))) continue;
        const Vector2f size = cs.box.size(BoxArea::Border);
        right = std::max(right, cs.offset.x - box.border[Left] + size.x + cs.box.margin[Right] + box.padding[Right]);
        bottom = std::max(bottom, cs.offset.y - box.border[Top] + size.y + cs.box.margin[Bottom] + box.padding[Bottom]);
    }
    bottom = std::max(bottom, box.padding[Top] + used_h + box.padding[Bottom]);
    // An absolutely positioned box counts with its border box, wherever it sits
    // in the tree below (its offsets chain up to this box).
    for (Element* abs : absolutes) {
        Vector2f corner{-box.border[Left], -box.border[Top]};
        for (Element* p = abs; p != nullptr && p != &e; p = p->parent()) {
            corner.x += p->layout_state().offset.x;
            corner.y += p->layout_state().offset.y;
        }
        const Vector2f size = abs->layout_state().box.size(BoxArea::Border);
        right = std::max(right, corner.x + size.x);
        bottom = std::max(bottom, corner.y + size.y);
    }
    return {right, bottom};
}

bool LayoutEngine::add_needed_scrollbars(Element& e) {
    Element::LayoutState& state = e.layout_state();
    const ComputedValues& v = e.style_state().values;
    const Vector2f extent = state.scroll_size;
    // Each bar is measured against the client area the other bar leaves.
    const Vector2f padding = state.box.size(BoxArea::Padding);
    const float client_w = padding.x - state.scrollbar_width;
    const float client_h = padding.y - state.scrollbar_height;
    const bool need_y =
        v.overflow_y == Overflow::Scroll || (v.overflow_y == Overflow::Auto && extent.y > client_h + 0.5f);
    const bool need_x =
        v.overflow_x == Overflow::Scroll || (v.overflow_x == Overflow::Auto && extent.x > client_w + 0.5f);
    bool added = false;
    if (need_y && state.scrollbar_width == 0.0f) {
        state.scrollbar_width = scrollbar_size();
        added = true;
    }
    if (need_x && state.scrollbar_height == 0.0f) {
        state.scrollbar_height = scrollbar_size();
        added = true;
    }
    return added;
}

float LayoutEngine::layout_flow(Element& e, float content_w, std::optional<float> content_h) {
    const Box& box = e.layout_state().box;
    const float left = box.border[Left] + box.padding[Left];
    const float top = box.border[Top] + box.padding[Top];
    float cursor = 0.0f;
    std::optional<float> baseline;
    std::vector<Element*> run;
    auto flush = [&] {
        if (run.empty()) return;
        const InlineRun lines = layout_inline_run(e, run, {content_w, content_h}, cursor);
        if (lines.last_baseline) baseline = lines.last_baseline;
        cursor += lines.height;
        run.clear();
    };
    for (int i = 0; i < e.child_count(); ++i) {
        Element& c = *e.child(i);
        const ComputedValues& cv = c.style_state().values;
        c.layout_state().laid_out = false;
        if (!c.is_text() && cv.display == Display::None) continue;
        if (!c.is_text() && is_out_of_flow(cv)) {
            // Its static position is where it would have started.
            c.layout_state().static_position = {left, top + cursor};
            queue_out_of_flow(c);
            continue;
        }
        if (c.tag() == "br" || is_inline_level(c)) {
            run.push_back(&c);
            continue;
        }
        flush();
        layout_box(c, {content_w, content_h}, {});
        const Element::LayoutState& cs = c.layout_state();
        place(c, {left + cs.box.margin[Left], top + cursor + cs.box.margin[Top]}, {content_w, content_h});
        if (cs.baseline && cv.display != Display::Flex) baseline = cs.offset.y - cs.relative_shift.y + *cs.baseline;
        cursor += cs.box.size(BoxArea::Margin).y;
    }
    flush();
    e.layout_state().baseline = baseline;
    e.layout_state().content_height = cursor;
    return cursor;
}

void layout_document(Document& document, Vector2f viewport, bool reuse) {
    Context* context = document.owner_context();
    LayoutEngine engine(context, context ? context->density_independent_pixel_ratio() : 1.0f);
    engine.set_reuse(reuse);
    engine.layout_root(document, viewport);
}

} // namespace uikit
