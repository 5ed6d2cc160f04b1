// Single-line flexbox: base sizes, automatic minimum sizes, grow and shrink with
// min/max freezing, gaps, auto margins, justification and cross-axis alignment.
#include "layout_internal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace uikit {
namespace {

// Default maximum main size, so an item with no max-width or max-height is never capped.
constexpr float infinity = std::numeric_limits<float>::infinity();

// One flex item for each in-flow child or non-blank text node. All sizes along the main axis are
// border-box sizes, so they compare directly with the container's main size once margins are
// added.
struct Item {
    Element* element = nullptr;
    bool text = false;
    Box box;
    bool auto_margin[4] = {};
    float main_edges = 0.0f; // padding + border along the main axis
    float cross_edges = 0.0f;
    float main_margins = 0.0f; // non-auto margins along the main axis
    float cross_margin_start = 0.0f, cross_margin_end = 0.0f;
    float min_main = 0.0f, max_main = infinity; // border-box
    float grow = 0.0f, shrink = 1.0f;
    // base is the flex base size; hypothetical is base clamped to min/max; target is the final
    // main size; unclamped is the size a resolution round asked for before clamping.
    float base = 0.0f, hypothetical = 0.0f, target = 0.0f, unclamped = 0.0f;
    float cross = 0.0f; // border-box cross size
    bool stretch = false;
    AlignSelf align = AlignSelf::FlexStart;
    // A frozen item keeps its target and no longer shares free space.
    bool frozen = false;

    // Inner base size, floored at zero; it weights how much an item shrinks.
    float inner_base() const { return std::max(0.0f, base - main_edges); }
    // The minimum wins over a conflicting maximum: with min 50 and max 30, clamp(40) gives 50.
    float clamp(float size) const { return std::clamp(size, min_main, std::max(min_main, max_main)); }
};

} // namespace

// Lays out e's children as one flex line inside e's content box. Returns the content height: the
// line's cross size for rows, the resolved main size for columns.
float LayoutEngine::layout_flex(Element& e, float content_w, std::optional<float> content_h, std::optional<float> min_h,
                                std::optional<float> max_h) {
    const ComputedValues& v = e.style_state().values;
    const bool row = v.flex_direction == FlexDirection::Row || v.flex_direction == FlexDirection::RowReverse;
    const bool reverse =
        v.flex_direction == FlexDirection::RowReverse || v.flex_direction == FlexDirection::ColumnReverse;
    const Box& ebox = e.layout_state().box;
    // Top-left of e's content box within its border box; children are placed relative to it.
    const Vector2f origin{ebox.border[Left] + ebox.padding[Left], ebox.border[Top] + ebox.padding[Top]};
    // A row's main size (the width) is always known; a column's may be unknown until the items are
    // summed.
    std::optional<float> main_size = row ? std::optional<float>(content_w) : content_h;
    std::optional<float> cross_size = row ? content_h : std::optional<float>(content_w);
    // A percentage row gap resolves against 0 when the content height is unknown.
    const float gap = row ? v.column_gap.resolve(content_w) : v.row_gap.resolve(content_h.value_or(0.0f));
    // Side indices for each axis, so the code below serves rows and columns alike.
    const int main_start = row ? Left : Top, main_end = row ? Right : Bottom;
    const int cross_start = row ? Top : Left, cross_end = row ? Bottom : Right;

    std::vector<Item> items;
    for (int i = 0; i < e.child_count(); ++i) {
        Element& c = *e.child(i);
        c.layout_state().laid_out = false;
        Item item;
        item.element = &c;
        if (c.is_text()) {
            // Blank text makes no item, so it adds no gap.
            if (is_blank_text(c)) continue;
            // Text makes an anonymous item that keeps its longest word on one line.
            item.text = true;
            const std::vector<Element*> single{&c};
            if (row) {
                // In a row, text grows to its max-content width and shrinks no further than its
                // min-content width.
                const IntrinsicWidths w = inline_widths(e, single);
                item.base = w.max;
                item.min_main = w.min;
            } else {
                // In a column, text is laid out at the content width, and its minimum equals its
                // height, so it never shrinks.
                item.base = layout_inline_run(e, single, {content_w, content_h}, 0.0f).height;
                item.min_main = item.base;
            }
            item.hypothetical = item.clamp(item.base);
            items.push_back(std::move(item));
            continue;
        }
        const ComputedValues& cv = c.style_state().values;
        if (cv.display == Display::None) continue;
        // Out-of-flow children take no part in the line; they are queued with the content origin
        // as their static position.
        if (is_out_of_flow(cv)) {
            c.layout_state().static_position = origin;
            queue_out_of_flow(c);
            continue;
        }
        bool al, ar, at, ab;
        resolve_edges(c, content_w, item.box, al, ar, at, ab);
        item.auto_margin[Left] = al;
        item.auto_margin[Right] = ar;
        item.auto_margin[Top] = at;
        item.auto_margin[Bottom] = ab;
        const Box& b = item.box;
        item.main_edges = b.padding[main_start] + b.padding[main_end] + b.border[main_start] + b.border[main_end];
        item.cross_edges = b.padding[cross_start] + b.padding[cross_end] + b.border[cross_start] + b.border[cross_end];
        item.main_margins = b.margin[main_start] + b.margin[main_end];
        item.cross_margin_start = b.margin[cross_start];
        item.cross_margin_end = b.margin[cross_end];
        item.grow = cv.flex_grow;
        item.shrink = cv.flex_shrink;
        // An auto align-self takes align-items. The cast assumes AlignSelf lists the align-items
        // values in the same order, one place after Auto.
        item.align = cv.align_self == AlignSelf::Auto ? AlignSelf(int(v.align_items) + 1) : cv.align_self;
        const Length& cross_len = row ? cv.height : cv.width;
        const bool cross_auto_margin = item.auto_margin[cross_start] || item.auto_margin[cross_end];
        // Only an item with Stretch alignment, an auto cross size and no auto cross margins
        // stretches.
        item.stretch = item.align == AlignSelf::Stretch && cross_len.is_auto() && !cross_auto_margin;

        const float main_base = main_size.value_or(0.0f);
        const Length& size_len = row ? cv.width : cv.height;
        const Length& min_len = row ? cv.min_width : cv.min_height;
        const Length& max_len = row ? cv.max_width : cv.max_height;
        // Converts a content-box length to border-box by adding padding and border, unless
        // box-sizing is already border-box.
        auto to_border = [&](float value) {
            return cv.box_sizing == BoxSizing::BorderBox ? value : value + item.main_edges;
        };
        // Percentages are definite only when the main size is known, so main_base falls back to 0
        // only for lengths that are not percentages.
        auto definite = [&](const Length& l) { return !l.is_auto() && !l.is_none() && (!l.is_percent() || main_size); };
        if (definite(max_len)) item.max_main = to_border(max_len.resolve(main_base));
        Vector2f intrinsic;
        const bool replaced = c.get_intrinsic_dimensions(intrinsic);
        // A column item measured at the width it will have.
        auto measure_in_column = [&]() -> const Element::LayoutState& {
            const Measuring measuring(*this);
            Forced forced;
            if (item.stretch)
                forced.width = std::max(0.0f, content_w - item.cross_margin_start - item.cross_margin_end);
            layout_box(c, {content_w, content_h}, forced, content_w);
            return c.layout_state();
        };

        // Flex base size (border box): the basis, else the content's max-content size.
        Length basis = cv.flex_basis;
        // An auto basis falls back to the item's width or height.
        if (basis.is_auto()) basis = size_len;
        if (definite(basis)) {
            item.base = to_border(basis.resolve(main_base));
        } else if (row) {
            const float content =
                replaced ? replaced_width(cv, intrinsic, content_h, item.cross_edges) : content_widths(c).max;
            item.base = content + item.main_edges;
        } else {
            // For a column, the base is the border-box height from a trial layout.
            item.base = measure_in_column().box.size(BoxArea::Border).y;
        }

        // Minimum main size. An auto minimum keeps an item that does not scroll its
        // content from shrinking below that content's min-content size, or below its
        // specified size when that is smaller, and never exceeds its maximum.
        if (min_len.is_auto()) {
            // A scroll container keeps an automatic minimum of 0 before the edges floor below.
            if (!is_scroll_container(cv)) {
                float content;
                if (row) {
                    content = (replaced ? replaced_width(cv, intrinsic, content_h, item.cross_edges)
                                        : content_widths(c).min) +
                              item.main_edges;
                } else {
                    const Element::LayoutState& measured = measure_in_column();
                    // A replaced element uses its border-box height; other elements use their
                    // content height plus padding and border.
                    content =
                        replaced ? measured.box.size(BoxArea::Border).y : measured.content_height + item.main_edges;
                }
                // A definite specified size caps the minimum: content needing 120 with width 80
                // gives 80.
                if (definite(size_len)) content = std::min(content, to_border(size_len.resolve(main_base)));
                item.min_main = std::min(content, item.max_main);
            }
        } else if (definite(min_len)) {
            item.min_main = to_border(min_len.resolve(main_base));
        }
        // The minimum never falls below padding plus border, so the inner size stays non-negative.
        item.min_main = std::max(item.min_main, item.main_edges);
        item.hypothetical = item.clamp(item.base);
        items.push_back(std::move(item));
    }

    // n items have n-1 gaps: three items with a gap of 10 add 20.
    const float gaps = items.size() > 1 ? gap * float(items.size() - 1) : 0.0f;
    float hypothetical_sum = gaps;
    for (const Item& it : items) hypothetical_sum += it.hypothetical + it.main_margins;
    // An unknown main size (an auto-height column) takes the hypothetical sum. It is capped by
    // max_h and then raised by min_h, so the minimum wins.
    if (!main_size) {
        float sum = hypothetical_sum;
        if (max_h) sum = std::min(sum, *max_h);
        if (min_h) sum = std::max(sum, *min_h);
        main_size = sum;
    }
    const float main = *main_size;

    // Resolve flexible lengths, freezing items that hit their min or max.
    const bool growing = hypothetical_sum < main;
    for (Item& it : items) {
        const float factor = growing ? it.grow : it.shrink;
        // Items with a zero factor freeze at once, as do items whose clamp already moved them
        // against the flow: capped by a maximum while growing, or raised by a minimum while
        // shrinking.
        it.frozen = factor == 0.0f || (growing && it.base > it.hypothetical) || (!growing && it.base < it.hypothetical);
        it.target = it.frozen ? it.hypothetical : it.base;
    }
    // Free space: what frozen items' targets and the others' base sizes leave.
    auto free_space = [&] {
        float free = main - gaps;
        for (const Item& it : items) free -= (it.frozen ? it.target : it.base) + it.main_margins;
        return free;
    };
    // Kept for the rule that factors summing below 1 take only their share of the first free
    // space.
    const float initial_free = free_space();
    // Each round freezes at least one unfrozen item, so items.size() + 1 rounds are enough.
    for (size_t round = 0; round <= items.size(); ++round) {
        float free = free_space();
        float factors = 0.0f, scaled = 0.0f;
        bool any = false;
        for (const Item& it : items) {
            if (it.frozen) continue;
            any = true;
            factors += growing ? it.grow : it.shrink;
            scaled += it.shrink * it.inner_base();
        }
        if (!any) break;
        // Factors summing to less than 1 take only that share of the free space.
        if (factors < 1.0f) {
            const float limited = initial_free * factors;
            // Keeps whichever amount is smaller in magnitude, for growing and shrinking alike.
            if (std::fabs(limited) < std::fabs(free)) free = limited;
        }
        // Growing goes by the grow factors; shrinking by the shrink factors scaled by
        // the inner base sizes, so bigger items give up more.
        float violation = 0.0f;
        for (Item& it : items) {
            if (it.frozen) continue;
            float size = it.base;
            // Growing example: 90 free with grow factors 1 and 2 gives +30 and +60.
            if (growing && factors > 0.0f)
                size += free * it.grow / factors;
            else if (!growing && scaled > 0.0f)
                size += free * it.shrink * it.inner_base() / scaled;
            it.unclamped = size;
            it.target = it.clamp(size);
            // Total clamp adjustment: positive when minimums pushed sizes up, negative when
            // maximums pulled them down.
            violation += it.target - size;
        }
        for (Item& it : items) {
            if (it.frozen) continue;
            const bool min_hit = it.target > it.unclamped;
            const bool max_hit = it.target < it.unclamped;
            // A zero total freezes every item. Otherwise only the items clamped in the total's
            // direction freeze, and the rest share the recomputed free space next round.
            if (violation == 0.0f || (violation > 0.0f && min_hit) || (violation < 0.0f && max_hit)) it.frozen = true;
        }
    }

    // Remaining space goes to auto margins first, then to justification.
    float used = gaps;
    // Counts main-axis auto margins; each one takes an equal share of the remaining space.
    int auto_margins = 0;
    for (const Item& it : items) {
        used += it.target + it.main_margins;
        auto_margins += (it.auto_margin[main_start] ? 1 : 0) + (it.auto_margin[main_end] ? 1 : 0);
    }
    float free = main - used;
    float auto_share = 0.0f;
    if (auto_margins > 0) {
        // 60 free with two auto margins gives 30 each. Positive free space then leaves none for
        // justification, while negative free space still reaches the switch.
        auto_share = std::max(0.0f, free) / float(auto_margins);
        free = std::max(0.0f, free) > 0.0f ? 0.0f : free;
    }
    float lead = 0.0f, between = gap;
    const float positive_free = std::max(0.0f, free);
    const size_t n = items.size();
    switch (v.justify_content) {
    case JustifyContent::FlexStart: break;
    // FlexEnd and Center use free space even when it is negative, so an overflowing line spills
    // past the start. The space-* values only spread positive space.
    case JustifyContent::FlexEnd: lead = free; break;
    case JustifyContent::Center: lead = free * 0.5f; break;
    case JustifyContent::SpaceBetween:
        if (n > 1) between += positive_free / float(n - 1);
        break;
    case JustifyContent::SpaceAround:
        if (n > 0) {
            // SpaceAround example: 90 free over 3 items gives a lead of 15 and adds 30 to each
            // gap.
            lead = positive_free / float(n) * 0.5f;
            between += positive_free / float(n);
        }
        break;
    case JustifyContent::SpaceEvenly:
        if (n > 0) {
            // SpaceEvenly example: 100 free over 3 items gives 25 at the start and 25 more in each
            // gap.
            lead = positive_free / float(n + 1);
            between += positive_free / float(n + 1);
        }
        break;
    }

    // Cross sizes, measured at the main sizes just found.
    float line_cross = 0.0f;
    for (Item& it : items) {
        Element& c = *it.element;
        if (it.text) {
            // Row text takes the height of its run laid out at its target width; column text spans
            // the content width.
            it.cross = row ? layout_inline_run(e, {&c}, {it.target, content_h}, 0.0f).height : content_w;
        } else if (row) {
            const Measuring measuring(*this);
            layout_box(c, {content_w, content_h}, {it.target, std::nullopt}, content_w);
            it.cross = c.layout_state().box.size(BoxArea::Border).y;
        } else if (it.stretch) {
            // A stretched column item takes the full content width less its cross margins, without
            // a trial layout.
            it.cross = std::max(0.0f, content_w - it.cross_margin_start - it.cross_margin_end);
        } else {
            const Measuring measuring(*this);
            layout_box(c, {content_w, content_h}, {std::nullopt, it.target}, content_w);
            it.cross = c.layout_state().box.size(BoxArea::Border).x;
        }
        line_cross = std::max(line_cross, it.cross + it.cross_margin_start + it.cross_margin_end);
    }
    // A definite container cross size wins; otherwise the line is as tall as its largest outer
    // item.
    const float cross = cross_size.value_or(line_cross);
    // The height the content asks for, whatever height the container has.
    e.layout_state().content_height = row ? line_cross : hypothetical_sum;

    // Final sizes and positions.
    float cursor = lead;
    // Reversed directions place in document order from the far end.
    for (size_t k = 0; k < n; ++k) {
        Item& it = items[k];
        Element& c = *it.element;
        // Because reversed lines are placed from the far end, the start and end margins swap, and
        // the cursor still walks in document order.
        float margin_start = it.box.margin[main_start] + (it.auto_margin[main_start] ? auto_share : 0.0f);
        float margin_end = it.box.margin[main_end] + (it.auto_margin[main_end] ? auto_share : 0.0f);
        if (reverse) std::swap(margin_start, margin_end);
        if (!it.text && it.stretch) {
            const ComputedValues& cv = c.style_state().values;
            const Length& min_c = row ? cv.min_height : cv.min_width;
            const Length& max_c = row ? cv.max_height : cv.max_width;
            // The stretched size is recomputed against the final line cross size, then clamped by
            // the item's cross min/max through its content size.
            const float stretched = std::max(0.0f, cross - it.cross_margin_start - it.cross_margin_end);
            it.cross = clamp_content(stretched - it.cross_edges, min_c, max_c, cross_size, cv, it.cross_edges) +
                       it.cross_edges;
        }
        if (!it.text) {
            Forced forced;
            if (row) {
                forced.width = it.target;
                if (it.stretch) forced.height = it.cross;
            } else {
                forced.height = it.target;
                forced.width = it.cross;
            }
            // The real layout, with no Measuring guard, at the forced main size and, where known,
            // the forced cross size.
            layout_box(c, {content_w, content_h}, forced, content_w);
            // Auto margins keep their shares.
            Box& b = c.layout_state().box;
            b.margin[main_start] = it.box.margin[main_start] + (it.auto_margin[main_start] ? auto_share : 0.0f);
            b.margin[main_end] = it.box.margin[main_end] + (it.auto_margin[main_end] ? auto_share : 0.0f);
            const Vector2f border = b.size(BoxArea::Border);
            // The cross size is read back from the laid-out box, because the forced layout may
            // differ from the measurement.
            it.cross = row ? border.y : border.x;
        }
        const float main_pos = cursor + margin_start;
        // The cursor moves past the item, its end margin and the gap, which includes any
        // justification spacing.
        cursor = main_pos + it.target + margin_end + between;

        // Cross position.
        float cross_pos;
        const float outer = it.cross + it.cross_margin_start + it.cross_margin_end;
        const bool auto_start = !it.text && it.auto_margin[cross_start];
        const bool auto_end = !it.text && it.auto_margin[cross_end];
        if (auto_start || auto_end) {
            // Auto cross margins take the leftover room. Cross 100 with an outer size of 40 leaves
            // 60; with both margins auto the item moves 30 in.
            const float room = std::max(0.0f, cross - outer);
            cross_pos = it.cross_margin_start + (auto_start && auto_end ? room * 0.5f : auto_start ? room : 0.0f);
        } else {
            switch (it.align) {
            // FlexEnd example: cross 100, outer 40, start margin 5 gives position 65.
            case AlignSelf::FlexEnd: cross_pos = cross - outer + it.cross_margin_start; break;
            case AlignSelf::Center: cross_pos = (cross - outer) * 0.5f + it.cross_margin_start; break;
            // Every other alignment, stretch included, sits at the cross start margin.
            default: cross_pos = it.cross_margin_start; break;
            }
        }
        // Reversal mirrors the position: a main size of 300, position 10 and size 50 gives 240.
        const float main_in_content = reverse ? main - main_pos - it.target : main_pos;
        const Vector2f position = row ? Vector2f{main_in_content, cross_pos} : Vector2f{cross_pos, main_in_content};
        if (it.text) {
            // Text is laid out at its line position, then shifted across; in a column its width is
            // the content width.
            layout_inline_run(e, {&c}, {row ? it.target : it.cross, content_h}, position.y);
            c.layout_state().offset.x += position.x;
        } else {
            place(c, {origin.x + position.x, origin.y + position.y}, {content_w, content_h});
        }
    }
    // Rows report their cross size and columns their main size, each the container's content
    // height.
    return row ? cross : main;
}

} // namespace uikit
