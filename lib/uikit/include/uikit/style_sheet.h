#pragma once
// RCSS style sheets: rules of selectors and declarations, parsed from text.
#include "uikit/property.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace uikit {

class Element;

struct AttributeSelector {
    enum class Op : uint8_t { Exists, Equals, Includes, DashMatch, Prefix, Suffix, Substring };
    std::string name;
    Op op = Op::Exists;
    std::string value;
};

// One compound selector (tag#id.class[attr]:pseudo), with the combinator that joins it
// to the compound on its left.
struct CompoundSelector {
    enum class Combinator : uint8_t { Descendant, Child };
    std::string tag; // empty: any element
    std::string id;
    std::vector<std::string> classes;
    std::vector<AttributeSelector> attributes;
    std::vector<std::string> pseudo_classes;
    Combinator combinator = Combinator::Descendant;
};

struct Selector {
    std::vector<CompoundSelector> parts; // left to right
    uint32_t specificity = 0;            // ids * 2^20 + classes/attributes/pseudo-classes * 2^10 + tags

    bool matches(Element& element) const;
};

// Parses one complex selector ("div.a > p:hover"); false when malformed.
bool parse_selector(std::string_view text, Selector& out);

struct Declaration {
    PropertyId id;
    Property value;
};

struct StyleRule {
    Selector selector;
    size_t block = 0; // index of its declaration block
    size_t order = 0; // position in the sheet, for equal specificity
};

class StyleSheet {
public:
    // Malformed parts are reported as warnings and skipped; the rest is kept.
    static std::shared_ptr<StyleSheet> parse(std::string_view text, const std::string& source_name = "");
    static std::shared_ptr<StyleSheet> load_file(const std::string& path);

    // A new sheet with this sheet's rules followed by other's (other wins ties).
    std::shared_ptr<StyleSheet> combine(const StyleSheet& other) const;

    const std::vector<StyleRule>& rules() const { return rules_; }
    const std::vector<Declaration>& block(size_t index) const { return blocks_[index]; }
    size_t block_count() const { return blocks_.size(); }

private:
    friend class RcssParser;
    std::vector<StyleRule> rules_;
    std::vector<std::vector<Declaration>> blocks_;
};

} // namespace uikit
