// Inline formatting: text broken into lines at spaces, inline elements and inline blocks.
#include "layout_internal.h"
#include "uikit/element_text.h"
#include "uikit/font_engine.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <limits>
#include <unordered_map>

namespace uikit {
namespace {

struct InlineItem {
    enum class Kind { Word, Space, Atom, Open, Close, Break };
    Kind kind;
    Element* element;      // text node, atom, or inline element for Open/Close
    std::string_view text; // a word, kept by the pass's text cache, or " "
    float width = 0.0f;
    float x = 0.0f; // set when placed
    int line = 0;
    bool skipped = false; // collapsed space at a line's start or end
};

struct LineBox {
    size_t begin = 0, end = 0;
    float top = 0.0f;
    float baseline = 0.0f; // from the line's top
    float height = 0.0f;
    float width = 0.0f;
};

bool collapses(WhiteSpace w) { return w == WhiteSpace::Normal || w == WhiteSpace::Nowrap || w == WhiteSpace::PreLine; }
bool wraps(WhiteSpace w) { return w == WhiteSpace::Normal || w == WhiteSpace::PreWrap || w == WhiteSpace::PreLine; }
bool keeps_newlines(WhiteSpace w) { return w != WhiteSpace::Normal && w != WhiteSpace::Nowrap; }

std::string transform(std::string s, TextTransform t, bool& word_start) {
    for (char& c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (t == TextTransform::Uppercase)
            c = char(std::toupper(u));
        else if (t == TextTransform::Lowercase)
            c = char(std::tolower(u));
        else if (t == TextTransform::Capitalize && word_start && u < 0x80)
            c = char(std::toupper(u));
        word_start = u == ' ';
    }
    return s;
}

} // namespace

// The items a text node splits into, and whether it ends in a collapsible space.
struct TextItems {
    std::vector<InlineItem> items;
    bool ends_in_space = false;
};
struct TextItemCache {
    // The items' words, one store for every node (a deque: they stay put as it grows;
    // a deque per node would take a block of its own for each line of a long text).
    std::deque<std::string> words;
    // By whether a collapsible space came before the node (it swallows a leading one).
    std::unordered_map<const Element*, TextItems> after_space[2];
};

LayoutEngine::LayoutEngine(Context* context, float dp_ratio) : context_(context), dp_ratio_(dp_ratio) {}
LayoutEngine::~LayoutEngine() = default;

TextItemCache& LayoutEngine::text_items() {
    if (!text_items_) text_items_ = std::make_unique<TextItemCache>();
    return *text_items_;
}

namespace {

struct Metrics {
    float above = 0.0f; // line-height box above the baseline
    float below = 0.0f;
};

class InlineBuilder {
public:
    InlineBuilder(LayoutEngine& engine, float available) : engine_(engine), available_(available) {}

    // The items in order, and the edges of the inline elements among them. Building
    // them changes no element: measuring a run must leave its boxes as they were.
    std::vector<InlineItem> items;
    std::vector<std::pair<Element*, Box>> inline_boxes;

    void add(Element& e) {
        if (e.is_text()) return add_text(static_cast<ElementText&>(e));
        if (e.tag() == "br") {
            items.push_back({InlineItem::Kind::Break, &e, {}});
            last_space_ = true;
            return;
        }
        const ComputedValues& v = e.style_state().values;
        if (v.display == Display::None || LayoutEngine::is_out_of_flow(v)) return;
        if (LayoutEngine::is_atomic_inline(e)) {
            engine_.layout_box(e, {available_, std::nullopt}, {}, available_);
            InlineItem p{InlineItem::Kind::Atom, &e, {}};
            p.width = e.layout_state().box.size(BoxArea::Margin).x;
            items.push_back(std::move(p));
            last_space_ = false;
            return;
        }
        Box box;
        bool a, b, c, d;
        engine_.resolve_edges(e, available_, box, a, b, c, d);
        inline_boxes.emplace_back(&e, box);
        items.push_back({InlineItem::Kind::Open, &e, {}, box.margin[Left] + box.border[Left] + box.padding[Left]});
        for (int i = 0; i < e.child_count(); ++i) add(*e.child(i));
        items.push_back({InlineItem::Kind::Close, &e, {}, box.margin[Right] + box.border[Right] + box.padding[Right]});
    }

    float measure(Element& text_node, std::string_view s) {
        const ComputedValues& v = text_node.style_state().values;
        return font_engine().string_width(engine_.font_of(v), s, v.letter_spacing);
    }

private:
    void add_text(ElementText& t) {
        // A text node's words measure the same on every line and at every width, so
        // they are measured once per pass (for each way a run can reach the node).
        auto& known = engine_.text_items().after_space[last_space_ ? 1 : 0];
        auto found = known.find(&t);
        if (found == known.end()) found = known.emplace(&t, split_text(t)).first;
        items.insert(items.end(), found->second.items.begin(), found->second.items.end());
        last_space_ = found->second.ends_in_space;
    }

    TextItems split_text(ElementText& t) {
        TextItems out;
        std::deque<std::string>& words = engine_.text_items().words;
        const ComputedValues& v = t.style_state().values;
        const WhiteSpace ws = v.white_space;
        bool space = last_space_;
        bool word_start = space;
        std::string word;
        auto flush_word = [&] {
            if (word.empty()) return;
            words.push_back(transform(word, v.text_transform, word_start));
            InlineItem p{InlineItem::Kind::Word, &t, words.back()};
            p.width = measure(t, p.text);
            out.items.push_back(std::move(p));
            word.clear();
            space = false;
        };
        const std::string& s = t.text();
        for (size_t i = 0; i < s.size(); ++i) {
            const char c = s[i];
            if (c == '\n' && keeps_newlines(ws)) {
                flush_word();
                out.items.push_back({InlineItem::Kind::Break, &t, {}});
                space = true;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                flush_word();
                if (collapses(ws) && space) continue;
                InlineItem p{InlineItem::Kind::Space, &t, " "};
                p.width = measure(t, " ");
                out.items.push_back(std::move(p));
                space = true;
                word_start = true;
                continue;
            }
            word.push_back(c);
        }
        flush_word();
        out.ends_in_space = space;
        return out;
    }

    LayoutEngine& engine_;
    float available_;
    bool last_space_ = true; // collapsible spaces at the start of a run disappear
};

Metrics text_metrics(LayoutEngine& engine, const ComputedValues& v) {
    const FontMetrics& m = font_engine().metrics(engine.font_of(v));
    const float content = m.ascent + m.descent;
    const float line_height = v.line_height_normal ? m.line_spacing : v.line_height;
    const float half_leading = (line_height - content) * 0.5f;
    return {half_leading + m.ascent, line_height - (half_leading + m.ascent)};
}

// An inline block sits on the baseline of its last line box; one without line boxes,
// or one that clips its content, and any other atom sit on their bottom margin edge.
Metrics atom_metrics(Element& atom) {
    const Element::LayoutState& s = atom.layout_state();
    const ComputedValues& v = atom.style_state().values;
    const float height = s.box.size(BoxArea::Margin).y;
    if (v.display == Display::InlineBlock && !is_scroll_container(v) && s.baseline) {
        const float above = s.box.margin[Top] + *s.baseline;
        return {above, height - above};
    }
    return {height, 0.0f};
}

// Breaks items into lines no wider than width (where wrapping allows), setting each
// item's x and line and marking the collapsed spaces at a line's ends as skipped.
std::vector<LineBox> break_lines(std::vector<InlineItem>& items, float width, bool wrap, bool collapse) {
    std::vector<LineBox> lines;
    LineBox line;
    float x = 0.0f;
    bool line_has_content = false;
    auto end_line = [&](size_t end) {
        // Collapsible spaces at the end of a line take no room.
        for (size_t k = end; k > line.begin; --k) {
            InlineItem& p = items[k - 1];
            if (p.kind == InlineItem::Kind::Space && collapse) {
                x -= p.width;
                p.skipped = true;
            } else if (p.kind != InlineItem::Kind::Open && p.kind != InlineItem::Kind::Close &&
                       p.kind != InlineItem::Kind::Break) {
                break;
            }
        }
        line.end = end;
        line.width = x;
        lines.push_back(line);
        line = LineBox{};
        line.begin = end;
        x = 0.0f;
        line_has_content = false;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        InlineItem& p = items[i];
        if (p.kind == InlineItem::Kind::Break) {
            end_line(i + 1);
            continue;
        }
        if (p.kind == InlineItem::Kind::Space && collapse && !line_has_content) {
            p.skipped = true;
            continue;
        }
        const bool breakable = p.kind == InlineItem::Kind::Word || p.kind == InlineItem::Kind::Atom;
        if (breakable && wrap && line_has_content && x + p.width > width + 0.01f) {
            // Break before the word, taking any Open items directly before it along.
            size_t start = i;
            while (start > line.begin && items[start - 1].kind == InlineItem::Kind::Open) {
                --start;
                x -= items[start].width;
            }
            end_line(start);
            for (size_t k = start; k < i; ++k) {
                items[k].x = x;
                items[k].line = int(lines.size());
                x += items[k].width;
            }
        }
        p.x = x;
        p.line = int(lines.size());
        x += p.width;
        if (breakable) line_has_content = true;
    }
    if (line.begin < items.size() || lines.empty()) end_line(items.size());
    return lines;
}

Rectf unite(const Rectf& a, const Rectf& b) {
    if (a.width <= 0.0f && a.height <= 0.0f) return b;
    const float x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

} // namespace

IntrinsicWidths LayoutEngine::inline_widths(Element& container, const std::vector<Element*>& run) {
    const Measuring measuring(*this);
    const ComputedValues& cv = container.style_state().values;
    const bool wrap = wraps(cv.white_space);
    const bool collapse = collapses(cv.white_space);
    auto widest = [&](std::vector<InlineItem>& items, float width) {
        float best = 0.0f;
        for (const LineBox& l : break_lines(items, width, wrap, collapse)) best = std::max(best, l.width);
        return best;
    };
    // Max-content: no soft wraps. Inline blocks take their max-content widths given all the room.
    const float unbounded = std::numeric_limits<float>::max() / 4.0f;
    InlineBuilder wide(*this, unbounded);
    for (Element* e : run) wide.add(*e);
    IntrinsicWidths out;
    out.max = widest(wide.items, unbounded);
    // Min-content: every soft wrap taken, inline blocks at their min-content widths.
    const bool atoms = std::any_of(wide.items.begin(), wide.items.end(),
                                   [](const InlineItem& p) { return p.kind == InlineItem::Kind::Atom; });
    if (!atoms) {
        out.min = widest(wide.items, 0.0f);
    } else {
        InlineBuilder narrow(*this, 0.0f);
        for (Element* e : run) narrow.add(*e);
        out.min = widest(narrow.items, 0.0f);
    }
    return out;
}

InlineRun LayoutEngine::layout_inline_run(Element& container, const std::vector<Element*>& run,
                                          const Available& content, float top) {
    const float width = content.width;
    const ComputedValues& cv = container.style_state().values;
    InlineBuilder builder(*this, width);
    for (Element* e : run) builder.add(*e);
    std::vector<InlineItem>& items = builder.items;
    const bool wrap = wraps(cv.white_space);
    const bool collapse = collapses(cv.white_space);
    const Box& cbox = container.layout_state().box;
    const Vector2f content_origin{cbox.border[Left] + cbox.padding[Left], cbox.border[Top] + cbox.padding[Top]};
    for (auto& [element, box] : builder.inline_boxes) {
        element->layout_state().box = box;
        element->layout_state().laid_out = true;
    }
    // The text nodes of the run, inside inline elements too, start without fragments.
    std::vector<ElementText*> texts;
    for (Element* e : run) {
        std::vector<Element*> stack{e};
        while (!stack.empty()) {
            Element* el = stack.back();
            stack.pop_back();
            if (el->is_text()) {
                texts.push_back(static_cast<ElementText*>(el));
                el->layout_state().laid_out = true;
                texts.back()->fragments().clear();
            } else if (!is_atomic_inline(*el)) {
                for (int i = 0; i < el->child_count(); ++i) stack.push_back(el->child(i));
            }
        }
    }

    // White space alone between blocks makes no line.
    const bool has_content = std::any_of(items.begin(), items.end(), [&](const InlineItem& p) {
        return p.kind == InlineItem::Kind::Word || p.kind == InlineItem::Kind::Atom ||
               p.kind == InlineItem::Kind::Break || (p.kind == InlineItem::Kind::Space && !collapse);
    });
    if (!has_content) {
        for (Element* e : run) {
            e->layout_state().box = Box{};
            place(*e, {content_origin.x, content_origin.y + top}, content);
        }
        return {};
    }

    std::vector<LineBox> lines = break_lines(items, width, wrap, collapse);

    // Vertical metrics of each line; the container's own font sets a minimum (the strut).
    const Metrics strut = text_metrics(*this, cv);
    float y = top;
    for (LineBox& l : lines) {
        float above = strut.above, below = strut.below;
        for (size_t i = l.begin; i < l.end; ++i) {
            const InlineItem& p = items[i];
            if (p.kind == InlineItem::Kind::Word || p.kind == InlineItem::Kind::Space) {
                const Metrics m = text_metrics(*this, p.element->style_state().values);
                above = std::max(above, m.above);
                below = std::max(below, m.below);
            } else if (p.kind == InlineItem::Kind::Atom) {
                const Metrics m = atom_metrics(*p.element);
                above = std::max(above, m.above);
                below = std::max(below, m.below);
            }
        }
        l.top = y;
        l.baseline = above;
        l.height = above + below;
        y += l.height;
    }

    // Horizontal alignment.
    for (LineBox& l : lines) {
        float shift = 0.0f;
        if (cv.text_align == TextAlign::Right)
            shift = width - l.width;
        else if (cv.text_align == TextAlign::Center)
            shift = (width - l.width) * 0.5f;
        for (size_t i = l.begin; i < l.end; ++i) items[i].x += shift;
    }

    // Rectangles in the container's content coordinates, found by element (not
    // searched for: a run may hold a text node for every line).
    std::unordered_map<Element*, Rectf> rects;
    auto rect_of = [&](Element* e) -> Rectf& { return rects[e]; };
    std::vector<Element*> open_stack;
    for (size_t li = 0; li < lines.size(); ++li) {
        const LineBox& l = lines[li];
        ElementText* current = nullptr;
        ElementText::Fragment* fragment = nullptr;
        for (size_t i = l.begin; i < l.end; ++i) {
            InlineItem& p = items[i];
            if (p.kind == InlineItem::Kind::Open) {
                open_stack.push_back(p.element);
                const Metrics m = text_metrics(*this, p.element->style_state().values);
                rect_of(p.element) =
                    unite(rect_of(p.element), Rectf{p.x, l.top + l.baseline - m.above, 0.0f, m.above + m.below});
                current = nullptr;
                continue;
            }
            if (p.kind == InlineItem::Kind::Close) {
                if (!open_stack.empty()) open_stack.pop_back();
                Rectf& r = rect_of(p.element);
                r = unite(r, Rectf{p.x + p.width, r.y, 0.0f, r.height});
                current = nullptr;
                continue;
            }
            Rectf item_rect;
            if (p.kind == InlineItem::Kind::Atom) {
                const Box& b = p.element->layout_state().box;
                const Vector2f border = b.size(BoxArea::Border);
                const Metrics m = atom_metrics(*p.element);
                const Rectf border_rect{p.x + b.margin[Left], l.top + l.baseline - m.above + b.margin[Top], border.x,
                                        border.y};
                rect_of(p.element) = border_rect;
                item_rect = border_rect;
                current = nullptr;
            } else if (p.kind == InlineItem::Kind::Word || p.kind == InlineItem::Kind::Space) {
                if (p.skipped) continue;
                auto* text = static_cast<ElementText*>(p.element);
                const Metrics m = text_metrics(*this, text->style_state().values);
                if (current != text) {
                    current = text;
                    text->fragments().push_back({{}, {p.x, l.top + l.baseline}, 0.0f, {}});
                    fragment = &text->fragments().back();
                }
                fragment->text += p.text;
                item_rect = {fragment->position.x, l.top + l.baseline - m.above, p.x + p.width - fragment->position.x,
                             m.above + m.below};
                rect_of(text) = unite(rect_of(text), item_rect);
            } else {
                continue;
            }
            for (Element* open : open_stack) rect_of(open) = unite(rect_of(open), item_rect);
        }
    }
    // Fragment widths come from measuring the joined text, as drawing will shape it.
    // Trailing collapsed spaces were skipped; leading ones never joined.
    for (ElementText* text : texts) {
        const ComputedValues& tv = text->style_state().values;
        for (auto& f : text->fragments()) {
            ShapedText shaped = font_engine().shape(font_of(tv), f.text, tv.letter_spacing);
            f.width = shaped.width;
            f.glyphs = std::move(shaped.glyphs);
        }
    }

    // Boxes and offsets, parents before children.
    auto assign = [&](auto&& self, Element* e, Vector2f parent_origin) -> void {
        Rectf r = rect_of(e);
        if (e->is_text()) {
            auto* text = static_cast<ElementText*>(e);
            Box& b = e->layout_state().box;
            b = Box{};
            b.content = {r.width, r.height};
            for (auto& f : text->fragments()) f.position = {f.position.x - r.x, f.position.y - r.y};
            place(*e, {r.x - parent_origin.x, r.y - parent_origin.y}, content);
            return;
        }
        const ComputedValues& v = e->style_state().values;
        if (v.display == Display::None || is_out_of_flow(v)) return;
        Box& b = e->layout_state().box;
        if (!is_atomic_inline(*e)) {
            // Inline boxes wrap their content plus their own edges.
            r.x += b.margin[Left];
            r.width = std::max(0.0f, r.width - b.margin[Left] - b.margin[Right]);
            r.y -= b.padding[Top] + b.border[Top];
            r.height += b.padding[Top] + b.border[Top] + b.padding[Bottom] + b.border[Bottom];
            b.content = {
                std::max(0.0f, r.width - b.padding[Left] - b.padding[Right] - b.border[Left] - b.border[Right]),
                std::max(0.0f, r.height - b.padding[Top] - b.padding[Bottom] - b.border[Top] - b.border[Bottom])};
            place(*e, {r.x - parent_origin.x, r.y - parent_origin.y}, content);
            for (int i = 0; i < e->child_count(); ++i) self(self, e->child(i), {r.x, r.y});
            return;
        }
        place(*e, {r.x - parent_origin.x, r.y - parent_origin.y}, content);
    };
    for (Element* e : run) {
        if (e->tag() == "br") {
            e->layout_state().laid_out = false;
            continue;
        }
        assign(assign, e, {-content_origin.x, -content_origin.y});
    }
    return {y - top, content_origin.y + lines.back().top + lines.back().baseline};
}

} // namespace uikit
