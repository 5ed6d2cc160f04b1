// RCSS text to rules. The parser never gives up on a sheet: a malformed rule or
// declaration is reported with its line and skipped.
#include "uikit/log.h"
#include "uikit/style_sheet.h"

#include <cctype>
#include <string>

namespace uikit {

// Used once per sheet: the constructor copies the text without comments into s_, then parse
// advances i_ through s_ and adds rules to the sheet.
class RcssParser {
public:
    // Warnings name the source, or "[memory]" when none is given.
    RcssParser(std::string_view text, const std::string& source) : source_(source.empty() ? "[memory]" : source) {
        strip_comments(text);
    }

    // Each pass handles one item at i_: an at-rule, a stray '}', or a selector prelude with its
    // block. Warnings are logged, and parsing continues wherever it can.
    void parse(StyleSheet& sheet) {
        while (true) {
            skip_space();
            if (i_ >= s_.size()) break;
            if (s_[i_] == '@') {
                skip_at_rule();
                continue;
            }
            if (s_[i_] == '}') {
                warn(i_, "unexpected '}'");
                ++i_;
                continue;
            }
            size_t prelude_start = i_;
            size_t open = find_outside_strings('{', i_);
            size_t stray_close = s_.find('}', i_);
            // With no '{' left, the remaining text cannot form a rule, so it is reported and
            // parsing ends.
            if (open == std::string::npos) {
                warn(prelude_start, "selector without a declaration block");
                break;
            }
            // A '}' before the next '{' belongs to no block; parsing resumes just after it.
            if (stray_close != std::string::npos && stray_close < open) {
                warn(stray_close, "unexpected '}'");
                i_ = stray_close + 1;
                continue;
            }
            std::string_view prelude = std::string_view(s_).substr(prelude_start, open - prelude_start);
            size_t close = find_block_end(open + 1);
            std::string_view body;
            // An unclosed block still contributes its declarations, taken up to the end of the
            // text.
            if (close == std::string::npos) {
                warn(open, "unterminated declaration block");
                body = std::string_view(s_).substr(open + 1);
                i_ = s_.size();
            } else {
                body = std::string_view(s_).substr(open + 1, close - open - 1);
                i_ = close + 1;
            }
            // open + 1 is where the body starts in s_, so positions inside the body map back to
            // lines.
            add_rule(sheet, prelude, body, prelude_start, open + 1);
        }
    }

private:
    // Each comment becomes spaces of the same length with its line breaks kept, so positions in s_
    // equal positions in the input and line numbers match. An unterminated comment drops
    // everything after its start.
    void strip_comments(std::string_view text) {
        s_.reserve(text.size());
        for (size_t i = 0; i < text.size();) {
            if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
                size_t end = text.find("*/", i + 2);
                if (end == std::string_view::npos) {
                    warn_at_line(line_of(text, i), "unterminated comment");
                    break;
                }
                // Keep line breaks so warnings report the right line.
                for (size_t k = i; k < end + 2; ++k) s_.push_back(text[k] == '\n' ? '\n' : ' ');
                i = end + 2;
            } else {
                s_.push_back(text[i++]);
            }
        }
    }

    // 1-based line of a position, counted by scanning for newlines from the start of the text.
    static int line_of(std::string_view text, size_t pos) {
        int line = 1;
        for (size_t i = 0; i < pos && i < text.size(); ++i)
            if (text[i] == '\n') ++line;
        return line;
    }

    void warn_at_line(int line, const std::string& what) {
        log_warning(source_ + ":" + std::to_string(line) + ": " + what);
    }
    void warn(size_t pos, const std::string& what) { warn_at_line(line_of(s_, pos), what); }

    void skip_space() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    }

    // Skips over quoted text, a quote ending only at the same quote character; returns npos if
    // wanted never appears outside quotes.
    size_t find_outside_strings(char wanted, size_t from) const {
        char quote = 0;
        for (size_t i = from; i < s_.size(); ++i) {
            char c = s_[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == wanted) {
                return i;
            }
        }
        return std::string::npos;
    }

    // The '}' closing a block whose '{' is just before from (nested blocks skipped).
    size_t find_block_end(size_t from) const {
        int depth = 1;
        char quote = 0;
        for (size_t i = from; i < s_.size(); ++i) {
            char c = s_[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && --depth == 0) {
                return i;
            }
        }
        return std::string::npos;
    }

    // At-rules (sprite sheets, media blocks ...) are not used by our sheets; skip them whole.
    void skip_at_rule() {
        size_t start = i_;
        size_t semicolon = s_.find(';', i_);
        size_t open = s_.find('{', i_);
        if (open != std::string::npos && (semicolon == std::string::npos || open < semicolon)) {
            size_t close = find_block_end(open + 1);
            i_ = close == std::string::npos ? s_.size() : close + 1;
        } else {
            i_ = semicolon == std::string::npos ? s_.size() : semicolon + 1;
        }
        warn(start, "ignored at-rule");
    }

    // Each comma-separated selector is parsed on its own; bad ones are warned about and dropped
    // while the rest are kept. All selectors of the rule share one declaration block, and each
    // rule's order is its index in rules_, so later rules get larger numbers.
    void add_rule(StyleSheet& sheet, std::string_view prelude, std::string_view body, size_t prelude_pos,
                  size_t body_pos) {
        std::vector<Selector> selectors;
        size_t start = 0;
        // Using <= lets a trailing comma produce one more, empty, part, which goes through the
        // same check as any other.
        while (start <= prelude.size()) {
            size_t comma = prelude.find(',', start);
            std::string_view part =
                prelude.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            Selector selector;
            if (parse_selector(part, selector) && selector.parts.size() <= 32) {
                selectors.push_back(std::move(selector));
            } else {
                warn(prelude_pos, "invalid selector '" + trimmed(part) + "'");
            }
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        std::vector<Declaration> declarations;
        parse_declarations(body, body_pos, declarations);
        // A rule with no usable selector or no valid declaration adds nothing to the sheet.
        if (selectors.empty() || declarations.empty()) return;
        size_t block = sheet.blocks_.size();
        sheet.blocks_.push_back(std::move(declarations));
        for (Selector& selector : selectors) {
            size_t order = sheet.rules_.size();
            sheet.rules_.push_back(StyleRule{std::move(selector), block, order});
        }
    }

    static std::string trimmed(std::string_view s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
        return std::string(s);
    }

    // Splits on ';' outside quotes and parentheses, so a value like rgba(1, 2, 3, 0.5) is not cut.
    void parse_declarations(std::string_view body, size_t body_pos, std::vector<Declaration>& out) {
        size_t start = 0;
        int depth = 0;
        char quote = 0;
        // Index body.size() acts as a final ';', so the last declaration needs no semicolon:
        // "color: red; width: 10px" gives two.
        for (size_t i = 0; i <= body.size(); ++i) {
            char c = i < body.size() ? body[i] : ';';
            if (quote) {
                if (c == quote) quote = 0;
                // At the sentinel the loop falls through even inside an unclosed quote, so the
                // last piece is still flushed.
                if (i < body.size()) continue;
            }
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '(')
                ++depth;
            else if (c == ')' && depth > 0)
                --depth;
            else if ((c == ';' && depth == 0) || i == body.size()) {
                std::string decl = trimmed(body.substr(start, i - start));
                // Empty pieces, as from ";;" or a trailing ';', are skipped without a warning.
                if (!decl.empty()) parse_one(decl, body_pos + start, out);
                start = i + 1;
            }
        }
    }

    // Splits at the first ':', so the value may itself contain colons. Every longhand the callback
    // receives is appended to out, and a rejected declaration only produces a warning.
    void parse_one(const std::string& decl, size_t pos, std::vector<Declaration>& out) {
        size_t colon = decl.find(':');
        if (colon == std::string::npos) {
            warn(pos, "declaration without ':' ('" + decl + "')");
            return;
        }
        std::string name = trimmed(std::string_view(decl).substr(0, colon));
        std::string value = trimmed(std::string_view(decl).substr(colon + 1));
        bool ok = parse_declaration(name, value, [&](PropertyId id, const Property& p) { out.push_back({id, p}); });
        if (!ok) warn(pos, "invalid declaration '" + name + ": " + value + "'");
    }

    std::string source_;
    std::string s_;
    size_t i_ = 0;
};

// Always returns a sheet, which is empty when nothing in the text could be parsed.
std::shared_ptr<StyleSheet> StyleSheet::parse(std::string_view text, const std::string& source_name) {
    auto sheet = std::make_shared<StyleSheet>();
    RcssParser(text, source_name).parse(*sheet);
    return sheet;
}

} // namespace uikit
