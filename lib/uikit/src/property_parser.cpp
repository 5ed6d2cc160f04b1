// Parsing declaration values into properties, shorthands into longhands.
#include "property_table.h"
#include "uikit/colour.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace uikit {
namespace {

using detail::ValueKind;

// Returns a view into the argument, so it is only valid while the caller's text lives; an
// all-space input comes back empty.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// ASCII case-insensitive comparison, used against table names, keywords and shorthand names; the
// size check lets strings of different length fail without a scan.
bool equals_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Splits on white space outside parentheses (so rgba(1, 2, 3, 0.5) stays whole).
std::vector<std::string_view> split_words(std::string_view s) {
    // An unmatched ')' at depth 0 is kept as an ordinary character rather than making depth
    // negative, while an unclosed '(' makes the rest of the input, spaces included, one word; an
    // empty or all-space input yields no words.
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i >= s.size()) break;
        size_t start = i;
        int depth = 0;
        while (i < s.size() && (depth > 0 || !std::isspace(static_cast<unsigned char>(s[i])))) {
            if (s[i] == '(')
                ++depth;
            else if (s[i] == ')' && depth > 0)
                --depth;
            ++i;
        }
        words.push_back(s.substr(start, i - start));
    }
    return words;
}

// std::from_chars may stop early, and used reports how many characters it took so callers can read
// the rest as a unit. NaN and infinities are rejected, and from_chars itself refuses a leading
// '+'.
bool parse_float(std::string_view s, float& out, size_t& used) {
    if (s.empty()) return false;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec != std::errc() || !std::isfinite(out)) return false;
    used = size_t(ptr - s.data());
    return true;
}

// The whole text must be the number, so "2px" fails here and is left to parse_length.
bool parse_number(std::string_view s, Property& out) {
    float f;
    size_t used;
    if (!parse_float(s, f, used) || used != s.size()) return false;
    out = Property::make_number(f);
    return true;
}

// The suffix after the number picks the unit. No suffix means px, so "0" and "10" are both px
// lengths, and "50%" gives 50 with Percent. Only "%" is compared exactly; a space before the unit
// makes the suffix unknown and the parse fail.
bool parse_length(std::string_view s, Property& out) {
    float f;
    size_t used;
    if (!parse_float(s, f, used)) return false;
    std::string_view unit = s.substr(used);
    Unit u;
    if (unit.empty())
        u = Unit::Px;
    else if (equals_nocase(unit, "px"))
        u = Unit::Px;
    else if (equals_nocase(unit, "dp"))
        u = Unit::Dp;
    else if (unit == "%")
        u = Unit::Percent;
    else if (equals_nocase(unit, "em"))
        u = Unit::Em;
    else
        return false;
    out = Property::length(f, u);
    return true;
}

// The keyword's position in the row's list is the number stored in the Property, for example
// "absolute" in position's list gives 2. Returns -1 when the word is not in the list.
int keyword_index(const detail::PropertyDefinition& def, std::string_view word) {
    int i = 0;
    for (const char* k : def.keywords) {
        if (equals_nocase(word, k)) return i;
        ++i;
    }
    return -1;
}

} // namespace

std::string_view property_name(PropertyId id) { return detail::property_definition(id).name; }

// A linear, case-insensitive scan over every table row; an unknown name gives nullopt.
std::optional<PropertyId> find_property(std::string_view name) {
    for (int i = 0; i < property_count; ++i) {
        if (equals_nocase(name, detail::property_definition(PropertyId(i)).name)) return PropertyId(i);
    }
    return std::nullopt;
}

// out is assigned only on success paths, so a failed parse leaves the caller's Property as it was.
// The value is trimmed first, so surrounding spaces never reach the kind-specific parsers.
bool parse_property_value(PropertyId id, std::string_view value, Property& out) {
    const detail::PropertyDefinition& def = detail::property_definition(id);
    value = trim(value);
    switch (def.kind) {
    case ValueKind::Keyword:
    case ValueKind::Nav: {
        // Keywords are tried before the '#' form, so "none" and "auto" always win, and a nav
        // string keeps its leading '#'.
        int k = keyword_index(def, value);
        if (k >= 0) {
            out = Property::make_keyword(k);
            return true;
        }
        if (def.kind == ValueKind::Nav && !value.empty() && value[0] == '#') {
            out = Property::make_string(std::string(value));
            return true;
        }
        return false;
    }
    case ValueKind::Length: return parse_length(value, out);
    case ValueKind::LengthAuto:
        if (equals_nocase(value, "auto")) {
            out = Property::make_keyword(keyword_auto);
            return true;
        }
        return parse_length(value, out);
    case ValueKind::LengthNone:
        if (equals_nocase(value, "none")) {
            out = Property::make_keyword(0);
            return true;
        }
        return parse_length(value, out);
    // The plain number is tried first because parse_length would also accept "1.2" as 1.2px;
    // "16px" fails parse_number and falls through to the length parser.
    case ValueKind::LineHeight:
        if (equals_nocase(value, "normal")) {
            out = Property::make_keyword(0);
            return true;
        }
        if (parse_number(value, out)) return true;
        return parse_length(value, out);
    case ValueKind::Number: return parse_number(value, out);
    case ValueKind::NumberAuto:
        if (equals_nocase(value, "auto")) {
            out = Property::make_keyword(keyword_auto);
            return true;
        }
        return parse_number(value, out);
    case ValueKind::Colour: {
        std::optional<Colourb> c = parse_colour(value);
        if (!c) return false;
        out = Property::make_colour(*c);
        return true;
    }
    // Only a matching pair of outer quotes is removed, so "'Arial'" becomes Arial, while "'Arial"
    // stays as written; an empty value is a valid empty string.
    case ValueKind::String: {
        std::string s(value);
        if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
            s = s.substr(1, s.size() - 2);
        out = Property::make_string(std::move(s));
        return true;
    }
    // The weight itself is stored as the keyword number, e.g. bold as 700. A fractional weight
    // such as 450.7 is truncated by int() to 450 after the 1..1000 range check.
    case ValueKind::FontWeight: {
        if (equals_nocase(value, "normal"))
            out = Property::make_keyword(400);
        else if (equals_nocase(value, "bold"))
            out = Property::make_keyword(700);
        else {
            float f;
            size_t used;
            if (!parse_float(value, f, used) || used != value.size() || f < 1 || f > 1000) return false;
            out = Property::make_keyword(int(f));
        }
        return true;
    }
    }
    return false;
}

namespace detail {
namespace {

// Collects the longhands of one declaration into the caller's eight slots without bounds checks;
// border, the largest expansion, fills all eight, four_sides fills four and flex three.
struct Out {
    ParsedDeclaration (&items)[8];
    int count = 0;
    // Parses before appending, so a rejected value adds nothing and reports false.
    bool add(PropertyId id, std::string_view value) {
        Property p;
        if (!parse_property_value(id, value, p)) return false;
        items[count++] = {id, std::move(p)};
        return true;
    }
};

// One to four values for top, right, bottom, left in the usual box order.
bool four_sides(Out& out, const PropertyId (&ids)[4], std::string_view value) {
    // One word applies to every side; two give vertical then horizontal; three give top,
    // horizontal, bottom. Left always copies right, so "1px 2px 3px" yields 1px, 2px, 3px, 2px.
    std::vector<std::string_view> w = split_words(value);
    if (w.empty() || w.size() > 4) return false;
    std::string_view v[4];
    v[0] = w[0];
    v[1] = w.size() > 1 ? w[1] : v[0];
    v[2] = w.size() > 2 ? w[2] : v[0];
    v[3] = w.size() > 3 ? w[3] : v[1];
    // Stops at the first bad value; items already added stay in the array, but the caller then
    // returns -1.
    for (int i = 0; i < 4; ++i)
        if (!out.add(ids[i], v[i])) return false;
    return true;
}

// "width colour" in either order, either part optional.
bool border_side(Out& out, PropertyId width_id, PropertyId colour_id, std::string_view value) {
    // "solid" and "none" are skipped, so "1px solid red" gives a width and a colour. The first
    // word that parses as a width is taken as the width, the next that parses as a colour as the
    // colour, and any other word fails the whole value, so "1px 2px" is rejected.
    std::vector<std::string_view> w = split_words(value);
    if (w.empty() || w.size() > 3) return false;
    bool have_width = false, have_colour = false;
    for (std::string_view word : w) {
        if (equals_nocase(word, "solid") || equals_nocase(word, "none")) continue;
        Property p;
        if (!have_width && parse_property_value(width_id, word, p)) {
            // The Property parsed for the test is stored directly, so the word is not parsed a
            // second time.
            out.items[out.count++] = {width_id, p};
            have_width = true;
        } else if (!have_colour && parse_property_value(colour_id, word, p)) {
            out.items[out.count++] = {colour_id, p};
            have_colour = true;
        } else {
            return false;
        }
    }
    // A value made only of skipped words, such as "solid", sets nothing and is rejected.
    return have_width || have_colour;
}

} // namespace

// Returns how many longhands were written into items, or -1 for an unknown name or a bad value.
// Shorthand names are matched first, then any longhand in the table.
int parse_declaration_impl(std::string_view name, std::string_view value, ParsedDeclaration (&items)[8]) {
    using P = PropertyId;
    Out out{items};
    name = trim(name);
    value = trim(value);
    // The four-side tables share the top, right, bottom, left order four_sides expects; the radii
    // run top-left, top-right, bottom-right, bottom-left.
    static const PropertyId margins[4] = {P::MarginTop, P::MarginRight, P::MarginBottom, P::MarginLeft};
    static const PropertyId paddings[4] = {P::PaddingTop, P::PaddingRight, P::PaddingBottom, P::PaddingLeft};
    static const PropertyId widths[4] = {P::BorderTopWidth, P::BorderRightWidth, P::BorderBottomWidth,
                                         P::BorderLeftWidth};
    static const PropertyId colours[4] = {P::BorderTopColor, P::BorderRightColor, P::BorderBottomColor,
                                          P::BorderLeftColor};
    static const PropertyId radii[4] = {P::BorderTopLeftRadius, P::BorderTopRightRadius, P::BorderBottomRightRadius,
                                        P::BorderBottomLeftRadius};
    bool ok = false;
    if (equals_nocase(name, "margin"))
        ok = four_sides(out, margins, value);
    else if (equals_nocase(name, "padding"))
        ok = four_sides(out, paddings, value);
    else if (equals_nocase(name, "border-width"))
        ok = four_sides(out, widths, value);
    else if (equals_nocase(name, "border-color"))
        ok = four_sides(out, colours, value);
    else if (equals_nocase(name, "border-radius"))
        ok = four_sides(out, radii, value);
    else if (equals_nocase(name, "border")) {
        // The top side is parsed once and its one or two items are copied to the other sides.
        ok = border_side(out, P::BorderTopWidth, P::BorderTopColor, value);
        if (ok) {
            // Repeat the parsed width/colour on the other three sides.
            int n = out.count;
            // With n items for the top, the count ends at 4n; "1px red" gives two items, then
            // eight in the order width, colour for right, bottom and left.
            for (int side = 1; side < 4; ++side) {
                for (int i = 0; i < n; ++i) {
                    // Each top item is either the top width or the top colour, so anything that is
                    // not the width is the colour.
                    bool is_width = items[i].id == P::BorderTopWidth;
                    items[out.count++] = {is_width ? widths[side] : colours[side], items[i].value};
                }
            }
        }
    } else if (equals_nocase(name, "border-top"))
        ok = border_side(out, P::BorderTopWidth, P::BorderTopColor, value);
    else if (equals_nocase(name, "border-right"))
        ok = border_side(out, P::BorderRightWidth, P::BorderRightColor, value);
    else if (equals_nocase(name, "border-bottom"))
        ok = border_side(out, P::BorderBottomWidth, P::BorderBottomColor, value);
    else if (equals_nocase(name, "border-left"))
        ok = border_side(out, P::BorderLeftWidth, P::BorderLeftColor, value);
    else if (equals_nocase(name, "background"))
        ok = out.add(P::BackgroundColor, value);
    else if (equals_nocase(name, "overflow")) {
        // A single word sets both axes because w.back() is then w[0]; two words set x then y.
        std::vector<std::string_view> w = split_words(value);
        ok = (w.size() == 1 || w.size() == 2) && out.add(P::OverflowX, w[0]) && out.add(P::OverflowY, w.back());
    } else if (equals_nocase(name, "gap")) {
        std::vector<std::string_view> w = split_words(value);
        ok = (w.size() == 1 || w.size() == 2) && out.add(P::RowGap, w[0]) && out.add(P::ColumnGap, w.back());
    } else if (equals_nocase(name, "flex")) {
        std::vector<std::string_view> w = split_words(value);
        if (w.size() == 1 && equals_nocase(w[0], "none")) {
            ok = out.add(P::FlexGrow, "0") && out.add(P::FlexShrink, "0") && out.add(P::FlexBasis, "auto");
        } else if (w.size() == 1 && equals_nocase(w[0], "auto")) {
            ok = out.add(P::FlexGrow, "1") && out.add(P::FlexShrink, "1") && out.add(P::FlexBasis, "auto");
        } else if (!w.empty() && w.size() <= 3) {
            // grow [shrink] [basis]; a single number means basis 0 as on the web.
            ok = out.add(P::FlexGrow, w[0]);
            // With two words, a second word that is not a valid shrink number is the basis: "1
            // 30px" gives grow 1, shrink 1, basis 30px, while "2 3" gives grow 2, shrink 3, basis
            // 0px.
            if (ok && w.size() >= 2) {
                Property p;
                if (w.size() == 2 && !parse_property_value(P::FlexShrink, w[1], p)) {
                    ok = out.add(P::FlexShrink, "1") && out.add(P::FlexBasis, w[1]);
                } else {
                    ok = out.add(P::FlexShrink, w[1]) && out.add(P::FlexBasis, w.size() == 3 ? w[2] : "0px");
                }
            } else if (ok) {
                // A single number such as "2" expands to grow 2, shrink 1, basis 0px.
                ok = out.add(P::FlexShrink, "1") && out.add(P::FlexBasis, "0px");
            }
        }
    } else if (std::optional<PropertyId> id = find_property(name)) {
        ok = out.add(*id, value);
    } else {
        return -1;
    }
    return ok ? out.count : -1;
}

} // namespace detail

// Lists the longhands a name sets, for shorthands from the table below, and for border the widths
// come before the colours rather than interleaved by side. Unlike parse_declaration_impl, the name
// is not trimmed here.
std::vector<PropertyId> longhands_of(std::string_view name) {
    using P = PropertyId;
    struct Shorthand {
        const char* name;
        std::vector<PropertyId> longhands;
    };
    // clang-format off
    static const Shorthand table[] = {
        {"margin", {P::MarginTop, P::MarginRight, P::MarginBottom, P::MarginLeft}},
        {"padding", {P::PaddingTop, P::PaddingRight, P::PaddingBottom, P::PaddingLeft}},
        {"border-width", {P::BorderTopWidth, P::BorderRightWidth, P::BorderBottomWidth, P::BorderLeftWidth}},
        {"border-color", {P::BorderTopColor, P::BorderRightColor, P::BorderBottomColor, P::BorderLeftColor}},
        {"border-radius", {P::BorderTopLeftRadius, P::BorderTopRightRadius, P::BorderBottomRightRadius, P::BorderBottomLeftRadius}},
        {"border", {P::BorderTopWidth, P::BorderRightWidth, P::BorderBottomWidth, P::BorderLeftWidth, P::BorderTopColor,
                    P::BorderRightColor, P::BorderBottomColor, P::BorderLeftColor}},
        {"border-top", {P::BorderTopWidth, P::BorderTopColor}},
        {"border-right", {P::BorderRightWidth, P::BorderRightColor}},
        {"border-bottom", {P::BorderBottomWidth, P::BorderBottomColor}},
        {"border-left", {P::BorderLeftWidth, P::BorderLeftColor}},
        {"background", {P::BackgroundColor}},
        {"overflow", {P::OverflowX, P::OverflowY}},
        {"gap", {P::RowGap, P::ColumnGap}},
        {"flex", {P::FlexGrow, P::FlexShrink, P::FlexBasis}},
    };
    // clang-format on
    for (const Shorthand& s : table)
        if (equals_nocase(name, s.name)) return s.longhands;
    // A known longhand maps to itself; an unknown name gives an empty list.
    if (std::optional<PropertyId> id = find_property(name)) return {*id};
    return {};
}

// Formats a stored value back to text. Numbers use %g, so 1.5 prints "1.5" and 1234567 prints
// "1.23457e+06", and colours print as lowercase #rrggbbaa.
std::string property_to_string(PropertyId id, const Property& p) {
    const detail::PropertyDefinition& def = detail::property_definition(id);
    char buffer[64];
    switch (p.unit) {
    case Unit::None: return {};
    case Unit::Number: std::snprintf(buffer, sizeof buffer, "%g", double(p.number)); return buffer;
    case Unit::Px: std::snprintf(buffer, sizeof buffer, "%gpx", double(p.number)); return buffer;
    case Unit::Dp: std::snprintf(buffer, sizeof buffer, "%gdp", double(p.number)); return buffer;
    case Unit::Percent: std::snprintf(buffer, sizeof buffer, "%g%%", double(p.number)); return buffer;
    case Unit::Em: std::snprintf(buffer, sizeof buffer, "%gem", double(p.number)); return buffer;
    case Unit::Colour:
        std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x%02x", p.colour.r, p.colour.g, p.colour.b, p.colour.a);
        return buffer;
    case Unit::String: return p.string;
    case Unit::Keyword:
        // Font weight is checked first because it is also stored as a keyword, so 700 prints "700"
        // rather than "bold".
        if (def.kind == ValueKind::FontWeight) return std::to_string(p.keyword);
        // These kinds hold a single keyword, so any keyword value prints as that word without
        // looking at its number.
        if (def.kind == ValueKind::LengthAuto || def.kind == ValueKind::NumberAuto) return "auto";
        if (def.kind == ValueKind::LengthNone) return "none";
        if (def.kind == ValueKind::LineHeight) return "normal";
        // The range check keeps a stray number from indexing past the list; std::initializer_list
        // has no operator[], hence begin()[].
        if (p.keyword >= 0 && size_t(p.keyword) < def.keywords.size()) return def.keywords.begin()[p.keyword];
        return {};
    }
    return {};
}

} // namespace uikit
