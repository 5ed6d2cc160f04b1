/*
 * Loads a style-sheet file whole into memory and parses it, and merges two sheets into a new one
 * without changing either of them.
 */
#include "uikit/style_sheet.h"
#include "uikit/log.h"

#include <fstream>
#include <sstream>

namespace uikit {

std::shared_ptr<StyleSheet> StyleSheet::load_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        log_warning("cannot read style sheet '" + path + "'");
        return nullptr;
    }
    std::stringstream buffer;
    buffer << file.rdbuf();
    return parse(buffer.str(), path);
}

std::shared_ptr<StyleSheet> StyleSheet::combine(const StyleSheet& other) const {
    auto sheet = std::make_shared<StyleSheet>(*this);
    // Copied rules shift their block index and order by this sheet's counts. If this sheet has 3
    // blocks and 5 rules, a rule of other with block 0 and order 2 becomes block 3, order 7.
    const size_t block_base = sheet->blocks_.size();
    const size_t order_base = sheet->rules_.size();
    sheet->blocks_.insert(sheet->blocks_.end(), other.blocks_.begin(), other.blocks_.end());
    for (const StyleRule& rule : other.rules_) {
        StyleRule copy = rule;
        copy.block += block_base;
        copy.order += order_base;
        sheet->rules_.push_back(std::move(copy));
    }
    return sheet;
}

} // namespace uikit
