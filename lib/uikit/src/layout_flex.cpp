// Single-line flexbox: basis, grow and shrink with min/max freezing, gaps, auto
// margins, justification and cross-axis alignment.
#include "layout_internal.h"
#include "uikit/element_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace uikit {
namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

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
    float base = 0.0f, hypothetical = 0.0f, target = 0.0f;
    float cross = 0.0f; // border-box cross size
    bool stretch = false;
    AlignSelf align = AlignSelf::FlexStart;
    bool frozen = false;
    float main_position = 0.0f, cross_position = 0.0f; // border-box corner in content coordinates
};

bool is_whitespace(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

} // namespace

float LayoutEngine::layout_flex(Element& e, float content_w, std::optional<float> content_h, std::optional<float> min_h,
                                std::optional<float> max_h) {
    const ComputedValues& v = e.style_state().values;
    const bool row = v.flex_direction == FlexDirection::Row || v.flex_direction == FlexDirection::RowReverse;
    const bool reverse =
        v.flex_direction == FlexDirection::RowReverse || v.flex_direction == FlexDirection::ColumnReverse;
    const Box& ebox = e.layout_state().box;
    const Vector2f origin{ebox.border[Left] + ebox.padding[Left], ebox.border[Top] + ebox.padding[Top]};
    std::optional<float> main_size = row ? std::optional<float>(content_w) : content_h;
    std::optional<float> cross_size = row ? content_h : std::optional<float>(content_w);
    const float gap = row ? v.column_gap.resolve(content_w) : v.row_gap.resolve(content_h.value_or(0.0f));
    const int main_start = row ? Left : Top, main_end = row ? Right : Bottom;
    const int cross_start = row ? Top : Left, cross_end = row ? Bottom : Right;

    std::vector<Item> items;
    for (int i = 0; i < e.child_count(); ++i) {
        Element& c = *e.child(i);
        c.layout_state().laid_out = false;
        Item item;
        item.element = &c;
        if (c.is_text()) {
            if (is_whitespace(static_cast<ElementText&>(c).text())) continue;
            item.text = true;
            std::vector<Element*> single{&c};
            const float natural = inline_max_content(e, single);
            float w = row ? natural : std::min(natural, content_w);
            if (!row) w = content_w;
            const float h = layout_inline_run(e, single, row ? w : content_w, 0.0f);
            item.base = row ? natural : h;
            item.cross = row ? h : w;
            item.hypothetical = item.base;
            item.align = AlignSelf::FlexStart;
            items.push_back(std::move(item));
            continue;
        }
        const ComputedValues& cv = c.style_state().values;
        if (cv.display == Display::None) continue;
        if (is_out_of_flow(cv)) {
            c.layout_state().offset = origin;
            if (!absolute_stack_.empty()) absolute_stack_.back().push_back(&c);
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

        const float main_base = main_size.value_or(0.0f);
        const Length& min_len = row ? cv.min_width : cv.min_height;
        const Length& max_len = row ? cv.max_width : cv.max_height;
        auto to_border = [&](float value) {
            return cv.box_sizing == BoxSizing::BorderBox ? value : value + item.main_edges;
        };
        if (!min_len.is_auto() && (!min_len.is_percent() || main_size))
            item.min_main = to_border(min_len.resolve(main_base));
        if (!max_len.is_none() && (!max_len.is_percent() || main_size))
            item.max_main = to_border(max_len.resolve(main_base));
        item.min_main = std::max(item.min_main, item.main_edges);

        item.align = cv.align_self == AlignSelf::Auto ? AlignSelf(int(v.align_items) + 1) : cv.align_self;
        const Length& cross_len = row ? cv.height : cv.width;
        const bool cross_auto_margin = item.auto_margin[cross_start] || item.auto_margin[cross_end];
        item.stretch = item.align == AlignSelf::Stretch && cross_len.is_auto() && !cross_auto_margin;

        // Flex base size (border box).
        const Length& size_len = row ? cv.width : cv.height;
        Length basis = cv.flex_basis;
        if (basis.is_auto()) basis = size_len;
        if (!basis.is_auto() && (!basis.is_percent() || main_size)) {
            item.base = to_border(basis.resolve(main_base));
        } else if (row) {
            item.base = max_content_width(c);
        } else {
            // Column content size: lay out at the cross size it will have.
            Forced forced;
            if (item.stretch)
                forced.width = std::max(0.0f, content_w - item.cross_margin_start - item.cross_margin_end);
            layout_box(c, {content_w, content_h}, forced, !item.stretch);
            item.base = c.layout_state().box.size(BoxArea::Border).y;
        }
        item.hypothetical = std::clamp(item.base, item.min_main, std::max(item.min_main, item.max_main));
        items.push_back(std::move(item));
    }

    const float gaps = items.size() > 1 ? gap * float(items.size() - 1) : 0.0f;
    if (!main_size) {
        float sum = gaps;
        for (const Item& it : items) sum += it.hypothetical + it.main_margins;
        if (max_h) sum = std::min(sum, *max_h);
        if (min_h) sum = std::max(sum, *min_h);
        main_size = sum;
    }
    const float main = *main_size;

    // Resolve flexible lengths, freezing items that hit their min or max.
    float hypothetical_sum = gaps;
    for (const Item& it : items) hypothetical_sum += it.hypothetical + it.main_margins;
    const bool growing = hypothetical_sum < main;
    for (Item& it : items) {
        const ComputedValues& cv = it.element->style_state().values;
        const float factor = it.text ? (growing ? 0.0f : 1.0f) : (growing ? cv.flex_grow : cv.flex_shrink);
        if (factor == 0.0f || (growing && it.base > it.hypothetical) || (!growing && it.base < it.hypothetical)) {
            it.frozen = true;
            it.target = it.hypothetical;
        } else {
            it.frozen = false;
            it.target = it.base;
        }
    }
    float initial_free = main - gaps;
    for (const Item& it : items) initial_free -= (it.frozen ? it.target : it.base) + it.main_margins;
    for (int guard = 0; guard <= int(items.size()); ++guard) {
        float free = main - gaps;
        float factors = 0.0f;
        bool any = false;
        for (const Item& it : items) {
            free -= (it.frozen ? it.target : it.base) + it.main_margins;
            if (it.frozen) continue;
            any = true;
            const ComputedValues& cv = it.element->style_state().values;
            factors += growing ? cv.flex_grow : (it.text ? 1.0f : cv.flex_shrink) * it.base;
        }
        if (!any) break;
        if (growing && factors < 1.0f && factors > 0.0f) {
            const float limited = initial_free * factors;
            if (std::fabs(limited) < std::fabs(free)) free = limited;
        }
        float violation = 0.0f;
        for (Item& it : items) {
            if (it.frozen) continue;
            const ComputedValues& cv = it.element->style_state().values;
            float size = it.base;
            if (factors > 0.0f) {
                const float share = growing ? cv.flex_grow : (it.text ? 1.0f : cv.flex_shrink) * it.base;
                size = it.base + free * share / factors;
            }
            const float clamped = std::clamp(size, it.min_main, std::max(it.min_main, it.max_main));
            violation += clamped - size;
            it.target = clamped;
            it.hypothetical = size; // remember the unclamped size for freezing
        }
        for (Item& it : items) {
            if (it.frozen) continue;
            const bool min_hit = it.target > it.hypothetical;
            const bool max_hit = it.target < it.hypothetical;
            if (violation == 0.0f || (violation > 0.0f && min_hit) || (violation < 0.0f && max_hit)) it.frozen = true;
        }
    }

    // Remaining space goes to auto margins first, then to justification.
    float used = gaps;
    int auto_margins = 0;
    for (const Item& it : items) {
        used += it.target + it.main_margins;
        auto_margins += (it.auto_margin[main_start] ? 1 : 0) + (it.auto_margin[main_end] ? 1 : 0);
    }
    float free = main - used;
    float auto_share = 0.0f;
    if (auto_margins > 0) {
        auto_share = std::max(0.0f, free) / float(auto_margins);
        free = std::max(0.0f, free) > 0.0f ? 0.0f : free;
    }
    float lead = 0.0f, between = gap;
    const float positive_free = std::max(0.0f, free);
    const size_t n = items.size();
    switch (v.justify_content) {
    case JustifyContent::FlexStart: break;
    case JustifyContent::FlexEnd: lead = free; break;
    case JustifyContent::Center: lead = free * 0.5f; break;
    case JustifyContent::SpaceBetween:
        if (n > 1) between += positive_free / float(n - 1);
        break;
    case JustifyContent::SpaceAround:
        if (n > 0) {
            lead = positive_free / float(n) * 0.5f;
            between += positive_free / float(n);
        }
        break;
    case JustifyContent::SpaceEvenly:
        if (n > 0) {
            lead = positive_free / float(n + 1);
            between += positive_free / float(n + 1);
        }
        break;
    }

    // Cross sizes.
    float line_cross = 0.0f;
    for (Item& it : items) {
        if (it.text) {
            line_cross = std::max(line_cross, it.cross);
            continue;
        }
        Element& c = *it.element;
        if (row) {
            layout_box(c, {content_w, content_h}, {it.target, std::nullopt}, true);
            it.cross = c.layout_state().box.size(BoxArea::Border).y;
        } else if (it.stretch) {
            it.cross = std::max(0.0f, content_w - it.cross_margin_start - it.cross_margin_end);
        } else {
            const float natural = max_content_width(c);
            const ComputedValues& cv = c.style_state().values;
            it.cross = cv.width.is_auto()
                           ? std::min(natural, std::max(0.0f, content_w - it.cross_margin_start - it.cross_margin_end))
                           : natural;
            if (cv.width.is_percent())
                it.cross = to_content(cv.width.resolve(content_w), cv, 0.0f) +
                           (cv.box_sizing == BoxSizing::BorderBox ? 0.0f : it.cross_edges);
        }
        line_cross = std::max(line_cross, it.cross + it.cross_margin_start + it.cross_margin_end);
    }
    const float cross = cross_size.value_or(line_cross);

    // Final sizes and positions.
    float cursor = lead;
    // Reversed directions place in document order from the far end.
    for (size_t k = 0; k < n; ++k) {
        Item& it = items[k];
        Element& c = *it.element;
        float margin_start = it.box.margin[main_start] + (it.auto_margin[main_start] ? auto_share : 0.0f);
        float margin_end = it.box.margin[main_end] + (it.auto_margin[main_end] ? auto_share : 0.0f);
        if (reverse) std::swap(margin_start, margin_end);
        if (!it.text && it.stretch) {
            const ComputedValues& cv = c.style_state().values;
            const Length& min_c = row ? cv.min_height : cv.min_width;
            const Length& max_c = row ? cv.max_height : cv.max_width;
            float stretched = std::max(0.0f, cross - it.cross_margin_start - it.cross_margin_end);
            stretched =
                clamp_content(stretched - it.cross_edges, min_c, max_c, cross, cv, it.cross_edges) + it.cross_edges;
            it.cross = stretched;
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
            const Available available{content_w, content_h};
            layout_box(c, available, forced, true);
            // Auto margins keep their shares.
            Box& b = c.layout_state().box;
            b.margin[main_start] = it.box.margin[main_start] + (it.auto_margin[main_start] ? auto_share : 0.0f);
            b.margin[main_end] = it.box.margin[main_end] + (it.auto_margin[main_end] ? auto_share : 0.0f);
            const Vector2f border = c.layout_state().box.size(BoxArea::Border);
            it.cross = row ? border.y : border.x;
        }
        const float main_pos = cursor + margin_start;
        cursor = main_pos + it.target + margin_end + between;

        // Cross position.
        float cross_pos;
        const float outer = it.cross + it.cross_margin_start + it.cross_margin_end;
        const bool auto_start = !it.text && it.auto_margin[cross_start];
        const bool auto_end = !it.text && it.auto_margin[cross_end];
        if (auto_start || auto_end) {
            const float room = std::max(0.0f, cross - outer);
            cross_pos = it.cross_margin_start + (auto_start && auto_end ? room * 0.5f : auto_start ? room : 0.0f);
        } else {
            switch (it.align) {
            case AlignSelf::FlexEnd: cross_pos = cross - outer + it.cross_margin_start; break;
            case AlignSelf::Center: cross_pos = (cross - outer) * 0.5f + it.cross_margin_start; break;
            default: cross_pos = it.cross_margin_start; break;
            }
        }
        const float main_in_content = reverse ? main - main_pos - it.target : main_pos;
        const Vector2f position = row ? Vector2f{main_in_content, cross_pos} : Vector2f{cross_pos, main_in_content};
        if (it.text) {
            std::vector<Element*> single{&c};
            layout_inline_run(e, single, row ? it.target : it.cross, position.y);
            Element::LayoutState& ts = c.layout_state();
            ts.offset.x += position.x;
        } else {
            place(c, {origin.x + position.x, origin.y + position.y});
        }
    }
    return row ? cross : main;
}

} // namespace uikit
