// Selector parsing, matching and specificity.
#include "uikit/element.h"
#include "uikit/style_sheet.h"

#include <cctype>

namespace uikit {
namespace {

// Bytes of 0x80 and above count as identifier characters, so a UTF-8 name stays one identifier
// without any decoding.
bool is_ident_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
           (static_cast<unsigned char>(c) >= 0x80);
}

// Single-pass reader. i_ is a cursor into s_ that every read function advances, and each returns
// false on malformed input. The output may then be partly filled.
class SelectorReader {
public:
    explicit SelectorReader(std::string_view text) : s_(text) {}

    // Compounds are separated by whitespace (descendant) or '>' (child). For example, "ul >
    // li.item a" yields three parts with combinators Descendant, Child, Descendant. The first
    // part's combinator is never read, because match_from stops at index 0.
    bool read(Selector& out) {
        out = Selector{};
        skip_space();
        CompoundSelector::Combinator pending = CompoundSelector::Combinator::Descendant;
        while (i_ < s_.size()) {
            CompoundSelector compound;
            compound.combinator = pending;
            if (!read_compound(compound)) return false;
            out.parts.push_back(std::move(compound));
            // Two compounds joined by anything else fail, so "a, b" and "a+b" are rejected, since
            // ',' and '+' are neither space nor '>'.
            bool had_space = skip_space();
            if (i_ >= s_.size()) break;
            if (s_[i_] == '>') {
                ++i_;
                skip_space();
                pending = CompoundSelector::Combinator::Child;
                // A trailing '>' with nothing after it is rejected.
                if (i_ >= s_.size()) return false;
            } else if (had_space) {
                pending = CompoundSelector::Combinator::Descendant;
            } else {
                return false;
            }
        }
        // Empty or whitespace-only text gives no parts and is rejected.
        if (out.parts.empty()) return false;
        uint32_t ids = 0, classes = 0, tags = 0;
        for (const CompoundSelector& c : out.parts) {
            ids += c.id.empty() ? 0 : 1;
            classes += uint32_t(c.classes.size() + c.attributes.size() + c.pseudo_classes.size());
            tags += c.tag.empty() ? 0 : 1;
        }
        // Ids, then classes plus attributes plus pseudo-classes, then tags are packed into 10-bit
        // fields. "#main .item a" has ids=1, classes=1, tags=1, giving 1<<20 + 1<<10 + 1 =
        // 1049601.
        out.specificity = (ids << 20) + (classes << 10) + tags;
        return true;
    }

private:
    bool skip_space() {
        bool any = false;
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) {
            ++i_;
            any = true;
        }
        return any;
    }

    std::string ident() {
        size_t start = i_;
        while (i_ < s_.size() && is_ident_char(s_[i_])) ++i_;
        return std::string(s_.substr(start, i_ - start));
    }

    bool read_compound(CompoundSelector& c) {
        bool any = false;
        // '*' sets no tag, so it matches any tag and adds nothing to specificity, but it still
        // counts as a compound.
        if (i_ < s_.size() && s_[i_] == '*') {
            ++i_;
            any = true;
        } else if (i_ < s_.size() && is_ident_char(s_[i_])) {
            c.tag = ident();
            any = true;
        }
        while (i_ < s_.size()) {
            char ch = s_[i_];
            if (ch == '#') {
                ++i_;
                // A second '#' overwrites the earlier id.
                c.id = ident();
                if (c.id.empty()) return false;
            } else if (ch == '.') {
                ++i_;
                std::string name = ident();
                if (name.empty()) return false;
                c.classes.push_back(std::move(name));
            } else if (ch == ':') {
                ++i_;
                // "::" or ":not(" leaves an empty or partial identifier. The empty one fails here,
                // and the '(' then fails in read because it is neither space nor '>'.
                std::string name = ident();
                if (name.empty()) return false;
                c.pseudo_classes.push_back(std::move(name));
            } else if (ch == '[') {
                ++i_;
                if (!read_attribute(c)) return false;
            } else {
                break;
            }
            any = true;
        }
        // Returns false when nothing was consumed, for example for "> a".
        return any;
    }

    // Called after '['. It accepts [name] and [name op value], with spaces allowed around each
    // piece.
    bool read_attribute(CompoundSelector& c) {
        skip_space();
        AttributeSelector a;
        a.name = ident();
        if (a.name.empty()) return false;
        skip_space();
        if (i_ >= s_.size()) return false;
        if (s_[i_] == ']') {
            ++i_;
            c.attributes.push_back(std::move(a));
            return true;
        }
        using Op = AttributeSelector::Op;
        char ch = s_[i_];
        if (ch == '=') {
            a.op = Op::Equals;
            ++i_;
        } else if (i_ + 1 < s_.size() && s_[i_ + 1] == '=') {
            switch (ch) {
            case '~': a.op = Op::Includes; break;
            case '|': a.op = Op::DashMatch; break;
            case '^': a.op = Op::Prefix; break;
            case '$': a.op = Op::Suffix; break;
            case '*': a.op = Op::Substring; break;
            default: return false;
            }
            i_ += 2;
        } else {
            return false;
        }
        skip_space();
        // A quoted value runs to the next matching quote with no escapes, so [title="a b"] gives
        // the value a b. A bare value may be empty: [a=] gives "".
        if (i_ < s_.size() && (s_[i_] == '"' || s_[i_] == '\'')) {
            char quote = s_[i_++];
            size_t end = s_.find(quote, i_);
            if (end == std::string_view::npos) return false;
            a.value = std::string(s_.substr(i_, end - i_));
            i_ = end + 1;
        } else {
            a.value = ident();
        }
        skip_space();
        if (i_ >= s_.size() || s_[i_] != ']') return false;
        ++i_;
        c.attributes.push_back(std::move(a));
        return true;
    }

    std::string_view s_;
    size_t i_ = 0;
};

bool attribute_matches(const AttributeSelector& a, const std::string& v) {
    using Op = AttributeSelector::Op;
    switch (a.op) {
    case Op::Exists: return true;
    case Op::Equals: return v == a.value;
    // Splits v on single spaces. For v "red big" and value "big", "red" fails, then start=4 and
    // end becomes 7, and "big" matches. Allowing start == v.size() tests an empty final word, so
    // an empty value matches an empty v. The loop ends at start = v.size()+1.
    case Op::Includes: {
        size_t start = 0;
        while (start <= v.size()) {
            size_t end = v.find(' ', start);
            if (end == std::string::npos) end = v.size();
            if (v.compare(start, end - start, a.value) == 0 && end - start == a.value.size()) return true;
            start = end + 1;
        }
        return false;
    }
    case Op::DashMatch:
        // "en" matches "en" and "en-US" but not "english".
        return v == a.value ||
               (v.size() > a.value.size() && v.compare(0, a.value.size(), a.value) == 0 && v[a.value.size()] == '-');
    // An empty value never matches Prefix, Suffix or Substring. When v is shorter than the value,
    // the clamped compare returns nonzero.
    case Op::Prefix: return !a.value.empty() && v.compare(0, a.value.size(), a.value) == 0;
    case Op::Suffix:
        return !a.value.empty() && v.size() >= a.value.size() &&
               v.compare(v.size() - a.value.size(), a.value.size(), a.value) == 0;
    case Op::Substring: return !a.value.empty() && v.find(a.value) != std::string::npos;
    }
    return false;
}

// :checked and :disabled also follow the attributes of the same name, so form
// elements and code that only sets the attribute restyle alike.
bool pseudo_matches(Element& e, const std::string& name) {
    // A pseudo-class set directly on the element wins first.
    if (e.is_pseudo_class_set(name)) return true;
    if (name == "checked" || name == "disabled") {
        const std::string* v = e.get_attribute(name);
        // The attribute needs only to exist and differ from "false", so checked="" counts as
        // checked.
        return v && *v != "false";
    }
    // Only elements count as siblings here; text between tags does not.
    if (name == "first-child" || name == "last-child") {
        Element* parent = e.parent();
        if (!parent) return false;
        const int n = parent->child_count();
        const bool first = name == "first-child";
        // The scan starts from the chosen end and skips text children, so the first element found
        // decides. The loop always reaches e, because e is not text.
        for (int k = 0; k < n; ++k) {
            Element* sibling = parent->child(first ? k : n - 1 - k);
            if (!sibling->is_text()) return sibling == &e;
        }
    }
    return false;
}

bool compound_matches(const CompoundSelector& c, Element& e) {
    // Text nodes never match. Each condition must hold, and the first one that fails rejects the
    // element.
    if (e.is_text()) return false;
    if (!c.tag.empty() && c.tag != e.tag()) return false;
    if (!c.id.empty() && c.id != e.id()) return false;
    for (const std::string& cls : c.classes)
        if (!e.is_class_set(cls)) return false;
    for (const AttributeSelector& a : c.attributes) {
        const std::string* v = e.get_attribute(a.name);
        if (!v || !attribute_matches(a, *v)) return false;
    }
    for (const std::string& p : c.pseudo_classes)
        if (!pseudo_matches(e, p)) return false;
    return true;
}

// Matches parts[0..index] with parts[index] on element.
bool match_from(const std::vector<CompoundSelector>& parts, size_t index, Element& element) {
    // Matching goes right to left. parts[index].combinator gives the relation between parts[index]
    // and parts[index-1].
    if (!compound_matches(parts[index], element)) return false;
    if (index == 0) return true;
    const CompoundSelector::Combinator combinator = parts[index].combinator;
    Element* ancestor = element.parent();
    if (combinator == CompoundSelector::Combinator::Child) return ancestor && match_from(parts, index - 1, *ancestor);
    // For Descendant, every ancestor up to the root is tried, which backtracks when needed. For
    // "div p span", if the first p ancestor has no div above it, a higher p is tried.
    for (; ancestor; ancestor = ancestor->parent()) {
        if (match_from(parts, index - 1, *ancestor)) return true;
    }
    return false;
}

} // namespace

// read resets out first. On false, out may hold some parts and its specificity is not set.
bool parse_selector(std::string_view text, Selector& out) { return SelectorReader(text).read(out); }

bool Selector::matches(Element& element) const {
    if (parts.empty()) return false;
    // The last compound is tested against the element itself. An empty parts list, as left by a
    // default Selector, matches nothing.
    return match_from(parts, parts.size() - 1, element);
}

} // namespace uikit
