/*
 * Turns style sheet rules and an element's own properties into the ComputedValues that layout and
 * drawing read. update_style walks the tree parent first. For each dirty or forced element,
 * cascade collects a pointer to the winning declaration of every property, and compute resolves
 * those against the initial values, the parent's inherited fields and the element's font size. A
 * change in the resolved values forces the whole subtree below to recompute, since children
 * inherit from it. The cascaded pointer array is also completed with inherited or initial entries,
 * so every property can be read back.
 */
#include "property_table.h"
#include "style_engine.h"
#include "uikit/style_sheet.h"

#include <algorithm>

namespace uikit {
namespace {

// Turns a declared value into a Length. Px and plain numbers pass as they are, dp is multiplied by
// dp_ratio, and em by font_size (2em at a 16px font gives 32px). Percentages stay relative, any
// keyword becomes auto, and units without a length (colour, string, unset) become 0px.
struct Resolver {
    float dp_ratio;
    float font_size;

    Length length(const Property& p) const {
        switch (p.unit) {
        case Unit::Px:
        case Unit::Number: return {Length::Kind::Px, p.number};
        case Unit::Dp: return {Length::Kind::Px, p.number * dp_ratio};
        case Unit::Em: return {Length::Kind::Px, p.number * font_size};
        case Unit::Percent: return {Length::Kind::Percent, p.number};
        case Unit::Keyword: return {Length::Kind::Auto, 0.0f};
        default: return {Length::Kind::Px, 0.0f};
        }
    }
    // For properties whose keyword means "none" rather than "auto".
    Length length_or_none(const Property& p) const {
        if (p.unit == Unit::Keyword) return {Length::Kind::None, 0.0f};
        return length(p);
    }
    // A length resolved against a base of 0, for properties that take only a pixel amount.
    float pixels(const Property& p) const { return length(p).resolve(0.0f); }
};

// Values that are not keywords fall back to enumerator 0 of E (for Display, None).
template <typename E>
E keyword(const Property& p) {
    return E(p.unit == Unit::Keyword ? p.keyword : 0);
}

// Writes one declared value into its computed field. The font size must already be in r, because
// em lengths and line heights here resolve against it. Border widths and flex factors are clamped
// at 0, and opacity is clamped to 0..1.
void apply(ComputedValues& v, PropertyId id, const Property& p, const Resolver& r) {
    using P = PropertyId;
    switch (id) {
    case P::Display: v.display = keyword<Display>(p); break;
    case P::Position: v.position = keyword<Position>(p); break;
    case P::BoxSizing: v.box_sizing = keyword<BoxSizing>(p); break;
    case P::Top: v.inset[Top] = r.length(p); break;
    case P::Right: v.inset[Right] = r.length(p); break;
    case P::Bottom: v.inset[Bottom] = r.length(p); break;
    case P::Left: v.inset[Left] = r.length(p); break;
    case P::Width: v.width = r.length(p); break;
    case P::Height: v.height = r.length(p); break;
    case P::MinWidth: v.min_width = r.length(p); break;
    case P::MinHeight: v.min_height = r.length(p); break;
    case P::MaxWidth: v.max_width = r.length_or_none(p); break;
    case P::MaxHeight: v.max_height = r.length_or_none(p); break;
    case P::MarginTop: v.margin[Top] = r.length(p); break;
    case P::MarginRight: v.margin[Right] = r.length(p); break;
    case P::MarginBottom: v.margin[Bottom] = r.length(p); break;
    case P::MarginLeft: v.margin[Left] = r.length(p); break;
    case P::PaddingTop: v.padding[Top] = r.length(p); break;
    case P::PaddingRight: v.padding[Right] = r.length(p); break;
    case P::PaddingBottom: v.padding[Bottom] = r.length(p); break;
    case P::PaddingLeft: v.padding[Left] = r.length(p); break;
    case P::BorderTopWidth: v.border_width[Top] = std::max(0.0f, r.pixels(p)); break;
    case P::BorderRightWidth: v.border_width[Right] = std::max(0.0f, r.pixels(p)); break;
    case P::BorderBottomWidth: v.border_width[Bottom] = std::max(0.0f, r.pixels(p)); break;
    case P::BorderLeftWidth: v.border_width[Left] = std::max(0.0f, r.pixels(p)); break;
    case P::BorderTopColor: v.border_colour[Top] = p.colour; break;
    case P::BorderRightColor: v.border_colour[Right] = p.colour; break;
    case P::BorderBottomColor: v.border_colour[Bottom] = p.colour; break;
    case P::BorderLeftColor: v.border_colour[Left] = p.colour; break;
    case P::BorderTopLeftRadius: v.border_radius[TopLeft] = r.length(p); break;
    case P::BorderTopRightRadius: v.border_radius[TopRight] = r.length(p); break;
    case P::BorderBottomRightRadius: v.border_radius[BottomRight] = r.length(p); break;
    case P::BorderBottomLeftRadius: v.border_radius[BottomLeft] = r.length(p); break;
    case P::BackgroundColor: v.background_colour = p.colour; break;
    case P::Color: v.colour = p.colour; break;
    case P::ImageColor: v.image_colour = p.colour; break;
    case P::Opacity: v.opacity = std::clamp(p.number, 0.0f, 1.0f); break;
    case P::Visibility: v.visibility = keyword<Visibility>(p); break;
    case P::OverflowX: v.overflow_x = keyword<Overflow>(p); break;
    case P::OverflowY: v.overflow_y = keyword<Overflow>(p); break;
    // Any keyword means auto and stores a z-index of 0; a number is truncated to an int.
    case P::ZIndex:
        v.z_index_auto = p.unit == Unit::Keyword;
        v.z_index = v.z_index_auto ? 0 : int(p.number);
        break;
    case P::FontFamily: v.font_family = p.string; break;
    case P::FontSize: break; // resolved first, see compute()
    case P::FontStyle: v.font_style = keyword<FontStyle>(p); break;
    case P::FontWeight: v.font_weight = p.unit == Unit::Keyword ? p.keyword : 400; break;
    // At a 12px font, 1.5 gives 18px and remembers the factor 1.5. 150% also gives 18px but is
    // inherited as pixels. The keyword marks normal and leaves the pixel value as it was.
    case P::LineHeight:
        v.line_height_normal = p.unit == Unit::Keyword;
        // A plain number is what children inherit, each applying it to its own font size.
        v.line_height_factor = p.unit == Unit::Number ? std::optional<float>(p.number) : std::nullopt;
        if (p.unit == Unit::Number)
            v.line_height = p.number * r.font_size;
        else if (p.unit == Unit::Percent)
            v.line_height = p.number * r.font_size / 100.0f;
        else if (!v.line_height_normal)
            v.line_height = r.pixels(p);
        break;
    case P::LetterSpacing: v.letter_spacing = r.pixels(p); break;
    case P::TextAlign: v.text_align = keyword<TextAlign>(p); break;
    case P::TextTransform: v.text_transform = keyword<TextTransform>(p); break;
    case P::WhiteSpace: v.white_space = keyword<WhiteSpace>(p); break;
    case P::FlexDirection: v.flex_direction = keyword<FlexDirection>(p); break;
    case P::FlexGrow: v.flex_grow = std::max(0.0f, p.number); break;
    case P::FlexShrink: v.flex_shrink = std::max(0.0f, p.number); break;
    case P::FlexBasis: v.flex_basis = r.length(p); break;
    case P::JustifyContent: v.justify_content = keyword<JustifyContent>(p); break;
    case P::AlignItems: v.align_items = keyword<AlignItems>(p); break;
    case P::AlignSelf: v.align_self = keyword<AlignSelf>(p); break;
    case P::RowGap: v.row_gap = r.length(p); break;
    case P::ColumnGap: v.column_gap = r.length(p); break;
    case P::Cursor: v.cursor = p.string; break;
    case P::Drag: v.drag = keyword<Drag>(p); break;
    case P::TabIndex: v.tab_index = keyword<TabIndex>(p); break;
    case P::Focus: v.focus = keyword<Focus>(p); break;
    case P::PointerEvents: v.pointer_events = keyword<PointerEvents>(p); break;
    case P::NavUp:
    case P::NavRight:
    case P::NavDown:
    case P::NavLeft:
    case P::Count: break; // read through the cascaded property
    }
}

// Copies the fields children take from their parent, already resolved. Line height arrives in the
// parent's pixels; compute rescales it when a factor came with it.
void inherit(ComputedValues& v, const ComputedValues& parent) {
    v.colour = parent.colour;
    v.visibility = parent.visibility;
    v.font_family = parent.font_family;
    v.font_size = parent.font_size;
    v.font_style = parent.font_style;
    v.font_weight = parent.font_weight;
    v.line_height = parent.line_height;
    v.line_height_normal = parent.line_height_normal;
    v.line_height_factor = parent.line_height_factor;
    v.letter_spacing = parent.letter_spacing;
    v.text_align = parent.text_align;
    v.text_transform = parent.text_transform;
    v.white_space = parent.white_space;
    v.cursor = parent.cursor;
    v.focus = parent.focus;
    v.pointer_events = parent.pointer_events;
}

// Built once, by applying every property's initial value with a dp ratio of 1 and a 12px font.
// Font size is set first because apply skips it. Em-based initial values resolve against 12, not
// against the computed initial font size.
const ComputedValues& initial_values() {
    static const ComputedValues values = [] {
        ComputedValues v;
        Resolver r{1.0f, 12.0f};
        v.font_size = r.pixels(detail::initial_value(PropertyId::FontSize));
        for (int i = 0; i < property_count; ++i) apply(v, PropertyId(i), detail::initial_value(PropertyId(i)), r);
        return v;
    }();
    return values;
}

// One matching rule: its specificity and sheet order decide precedence, and block names its
// declarations.
struct Match {
    uint32_t specificity;
    size_t order;
    size_t block;
};

// Fills cascaded with the winning declaration for each property, or null when nothing declares it.
// The array holds addresses into the sheet's blocks and the element's local properties, so it is
// only as good as that storage. Text elements never take declarations.
void cascade(Element& element, const StyleSheet* sheet, std::array<const Property*, property_count>& cascaded) {
    cascaded.fill(nullptr);
    if (element.is_text()) return;
    if (sheet) {
        std::vector<Match> matches;
        for (const StyleRule& rule : sheet->rules()) {
            if (rule.selector.matches(element)) matches.push_back({rule.selector.specificity, rule.order, rule.block});
        }
        // Sorts in ascending order so the strongest rule writes last. Higher specificity wins, and
        // among equal specificity the rule later in the sheet wins.
        std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
            return a.specificity != b.specificity ? a.specificity < b.specificity : a.order < b.order;
        });
        for (const Match& m : matches) {
            for (const Declaration& d : sheet->block(m.block)) cascaded[size_t(d.id)] = &d.value;
        }
    }
    // Local properties override every sheet rule, whatever its specificity.
    for (const auto& [id, property] : element.local_properties()) cascaded[size_t(id)] = &property;
}

// Compares, field by field, everything compute sets. A field added to ComputedValues but left out
// here would not make update_style push its changes down to children.
bool same_values(const ComputedValues& a, const ComputedValues& b) {
    return a.display == b.display && a.position == b.position && a.box_sizing == b.box_sizing && a.inset == b.inset &&
           a.width == b.width && a.height == b.height && a.min_width == b.min_width && a.min_height == b.min_height &&
           a.max_width == b.max_width && a.max_height == b.max_height && a.margin == b.margin &&
           a.padding == b.padding && a.border_width == b.border_width && a.border_colour == b.border_colour &&
           a.border_radius == b.border_radius && a.background_colour == b.background_colour && a.colour == b.colour &&
           a.image_colour == b.image_colour && a.opacity == b.opacity && a.visibility == b.visibility &&
           a.overflow_x == b.overflow_x && a.overflow_y == b.overflow_y && a.font_family == b.font_family &&
           a.font_size == b.font_size && a.font_style == b.font_style && a.font_weight == b.font_weight &&
           a.line_height == b.line_height && a.line_height_normal == b.line_height_normal &&
           a.line_height_factor == b.line_height_factor && a.letter_spacing == b.letter_spacing &&
           a.text_align == b.text_align && a.text_transform == b.text_transform && a.white_space == b.white_space &&
           a.flex_direction == b.flex_direction && a.flex_grow == b.flex_grow && a.flex_shrink == b.flex_shrink &&
           a.flex_basis == b.flex_basis && a.justify_content == b.justify_content && a.align_items == b.align_items &&
           a.align_self == b.align_self && a.row_gap == b.row_gap && a.column_gap == b.column_gap &&
           a.cursor == b.cursor && a.drag == b.drag && a.tab_index == b.tab_index && a.focus == b.focus &&
           a.pointer_events == b.pointer_events && a.z_index == b.z_index && a.z_index_auto == b.z_index_auto;
    // The remembered font is derived from the fields above.
}

// Resolves one element's values. The parent's values and cascaded array must already be current,
// which the parent-first order of update_style ensures.
void compute(Element& element, float dp_ratio) {
    Element::StyleState& state = element.style_state();
    Element* parent = element.parent();
    const ComputedValues* parent_values = parent ? &parent->style_state().values : nullptr;
    ComputedValues v = initial_values();
    if (parent_values) inherit(v, *parent_values);
    // Font sizes declared relative to the parent (em, percent) resolve against this value; the
    // root uses the initial font size.
    const float parent_font = parent_values ? parent_values->font_size : v.font_size;

    // What the element declares itself, as opposed to what it inherits: a child may
    // match the very rule its parent matched and must still resolve it for itself.
    std::array<bool, property_count> own{};
    for (int i = 0; i < property_count; ++i) own[size_t(i)] = state.cascaded[size_t(i)] != nullptr;

    // Fill unset entries so get_property always has an answer.
    for (int i = 0; i < property_count; ++i) {
        if (own[size_t(i)]) continue;
        const bool inherited = detail::property_definition(PropertyId(i)).inherited;
        // Inherited properties share the parent's pointer, so a child reads the declaration its
        // parent read; the others point at the initial value.
        state.cascaded[size_t(i)] =
            inherited && parent ? parent->style_state().cascaded[size_t(i)] : &detail::initial_value(PropertyId(i));
    }

    // Text nodes keep only initial and inherited values, and lay out inline whenever they have a
    // parent.
    if (element.is_text()) {
        if (parent_values) {
            v.display = Display::Inline;
        }
        state.values = std::move(v);
        return;
    }

    // With a 12px parent, 150% gives 18px and 2em gives 24px, because this resolver carries the
    // parent's font. Negative results from units other than percent clamp to 0.
    if (own[size_t(PropertyId::FontSize)]) {
        const Property& fs = *state.cascaded[size_t(PropertyId::FontSize)];
        Resolver r{dp_ratio, parent_font};
        if (fs.unit == Unit::Percent)
            v.font_size = fs.number * parent_font / 100.0f;
        else
            v.font_size = std::max(0.0f, r.pixels(fs));
    }
    // Re-derives an inherited unitless line height from this element's own font. A factor of 1.5
    // inherited from a 12px parent gives 30px at 20px here, instead of 18px.
    if (v.line_height_factor) v.line_height = *v.line_height_factor * v.font_size;
    // From here on, em lengths use the element's own font size.
    Resolver r{dp_ratio, v.font_size};
    // Inherited and initial values were copied already resolved; only own declarations apply.
    for (int i = 0; i < property_count; ++i) {
        if (own[size_t(i)]) apply(v, PropertyId(i), *state.cascaded[size_t(i)], r);
    }
    // Overflow: visible cannot pair with a scrolling or clipping axis; it becomes auto.
    if (v.overflow_x == Overflow::Visible && v.overflow_y != Overflow::Visible) v.overflow_x = Overflow::Auto;
    if (v.overflow_y == Overflow::Visible && v.overflow_x != Overflow::Visible) v.overflow_y = Overflow::Auto;
    state.values = std::move(v);
}

} // namespace

// Restyles element and its subtree in pre-order. Returns true when any element there got new
// values or was styled for the first time. Clean elements are skipped unless forced, but their
// children are still visited, since a dirty descendant may sit below a clean parent.
bool update_style(Element& element, const StyleSheet* sheet, float dp_ratio, bool force) {
    Element::StyleState& state = element.style_state();
    bool changed = false;
    if (force || state.dirty) {
        ComputedValues before = state.values;
        const bool first = !state.has_been_styled;
        cascade(element, sheet, state.cascaded);
        compute(element, dp_ratio);
        state.dirty = false;
        state.has_been_styled = true;
        changed = first || !same_values(before, state.values);
        // Children inherit from us; a change forces them to recompute.
        force = force || changed;
    }
    for (int i = 0; i < element.child_count(); ++i) {
        changed |= update_style(*element.child(i), sheet, dp_ratio, force);
    }
    return changed;
}

} // namespace uikit
