/*
 * Compiles data-binding text into a tree of nodes and evaluates it against a data model, an
 * element and an optional event. A recursive-descent parser reads either one expression or a
 * semicolon-separated list of statements, where a statement may also be a call or an assignment to
 * an address. evaluate returns the value of the first statement; run executes every statement,
 * writing assignments through the model, calling the model's bound event functions, and reporting
 * the root names it assigned. dependencies gathers the root variable names an expression reads,
 * and single_address turns a plain variable reference into a data address.
 */
#include "data_expression.h"

#include "data_model_internal.h"
#include "uikit/element.h"
#include "uikit/event.h"
#include "uikit/log.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace uikit {

// One node type serves every kind; fields a kind does not use stay empty. For an Address, children
// parallels address_names: null for a named step, the index expression for an index step.
struct DataExpression::Node {
    enum class Kind { Literal, Address, Not, Negate, Binary, Ternary, Transform, Call, Assign };
    Kind kind = Kind::Literal;
    Variant value;                               // Literal
    std::string op;                              // Binary operator
    std::string name;                            // Transform / Call name
    std::vector<std::string> address_names;      // Address: one name per step ("" for an index step)
    std::vector<std::unique_ptr<Node>> children; // operands, index expressions, arguments
};

namespace {

using Node = DataExpression::Node;

// Bounds the recursion of expression and unary, so deeply nested text fails with an error rather
// than recursing without limit.
constexpr int max_depth = 64;

class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    // In statement mode the loop continues on each ';' and stops at the end, so empty text and a
    // trailing ';' are accepted; expression mode parses exactly one expression. Leftover text
    // fails in both.
    bool parse(std::vector<std::unique_ptr<Node>>& out, bool statements) {
        do {
            skip();
            if (statements && at_end()) break;
            std::unique_ptr<Node> node = statements ? statement() : expression(0);
            if (!node) return false;
            out.push_back(std::move(node));
            skip();
        } while (statements && eat(";"));
        skip();
        if (!at_end()) return fail("unexpected '" + std::string(s_.substr(i_, 1)) + "'");
        // Statement mode succeeds even with no statements; expression mode always has one node
        // here.
        return !out.empty() || statements;
    }

    const std::string& error() const { return error_; }

private:
    bool at_end() const { return i_ >= s_.size(); }
    void skip() {
        while (!at_end() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    bool peek(std::string_view t) {
        skip();
        // Whitespace before a token is skipped, so tokens may be spaced freely.
        return s_.substr(i_, t.size()) == t;
    }
    bool eat(std::string_view t) {
        if (!peek(t)) return false;
        i_ += t.size();
        return true;
    }
    bool fail(std::string what) {
        // The first error is kept; failures reported while unwinding do not overwrite it.
        if (error_.empty()) error_ = std::move(what);
        return false;
    }
    std::unique_ptr<Node> null_fail(std::string what) {
        fail(std::move(what));
        return nullptr;
    }
    static bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    static bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }
    // Returns empty without consuming input when no name starts here. A dash stays in the name
    // only when a letter or underscore follows: "x-1" reads x minus 1, while "x-y" is one name, so
    // subtracting two names needs spaces.
    std::string identifier() {
        skip();
        if (at_end() || !ident_start(s_[i_])) return {};
        size_t start = i_;
        while (!at_end() && ident_char(s_[i_])) {
            // "a-b" reads as a subtraction unless the dash is inside a name like "nav-help".
            if (s_[i_] == '-' && (i_ + 1 >= s_.size() || !ident_start(s_[i_ + 1]))) break;
            ++i_;
        }
        return std::string(s_.substr(start, i_ - start));
    }

    std::unique_ptr<Node> statement() {
        const size_t start = i_;
        std::string name = identifier();
        // A name followed by '(' is a call, allowed only at statement level; otherwise the
        // position is rewound and the text parsed as an expression.
        if (!name.empty() && peek("(")) {
            eat("(");
            auto call = std::make_unique<Node>();
            call->kind = Node::Kind::Call;
            call->name = name;
            if (!arguments(*call, 1)) return nullptr;
            return call;
        }
        i_ = start;
        std::unique_ptr<Node> left = expression(0);
        if (!left) return nullptr;
        // peek("=") also matches "==", which is a comparison, not an assignment.
        if (peek("=") && !peek("==")) {
            eat("=");
            if (left->kind != Node::Kind::Address) return null_fail("assignment to something that is not a variable");
            auto assign = std::make_unique<Node>();
            assign->kind = Node::Kind::Assign;
            assign->children.push_back(std::move(left));
            std::unique_ptr<Node> value = expression(0);
            if (!value) return nullptr;
            assign->children.push_back(std::move(value));
            return assign;
        }
        return left;
    }

    bool arguments(Node& node, int depth) {
        // An empty argument list is accepted; each argument is parsed one level deeper.
        if (eat(")")) return true;
        do {
            std::unique_ptr<Node> arg = expression(depth + 1);
            if (!arg) return false;
            node.children.push_back(std::move(arg));
        } while (eat(","));
        return eat(")") || fail("expected ')'");
    }

    std::unique_ptr<Node> binary(std::unique_ptr<Node> l, std::string op, std::unique_ptr<Node> r) {
        auto n = std::make_unique<Node>();
        n->kind = Node::Kind::Binary;
        n->op = std::move(op);
        n->children.push_back(std::move(l));
        n->children.push_back(std::move(r));
        return n;
    }

    // expression := ternary ('|' transform)*
    std::unique_ptr<Node> expression(int depth) {
        if (depth > max_depth) return null_fail("expression nested too deeply");
        std::unique_ptr<Node> value = ternary(depth);
        // "||" is excluded so logical or is not read as a pipe. The piped value becomes the first
        // child and arguments follow, e.g. "price | fmt(2)" gives fmt with children [price, 2];
        // pipes chain left to right.
        while (value && !peek("||") && eat("|")) {
            auto t = std::make_unique<Node>();
            t->kind = Node::Kind::Transform;
            t->name = identifier();
            if (t->name.empty()) return null_fail("expected a transform name after '|'");
            t->children.push_back(std::move(value));
            if (eat("(") && !arguments(*t, depth)) return nullptr;
            value = std::move(t);
        }
        return value;
    }

    std::unique_ptr<Node> ternary(int depth) {
        // The condition is parsed below the pipe level while both branches are full expressions,
        // so "a ? b : c | t" applies t to c only.
        std::unique_ptr<Node> c = level(0, depth);
        if (!c || !eat("?")) return c;
        std::unique_ptr<Node> a = expression(depth + 1);
        if (!a || !eat(":")) return null_fail("expected ':' in '?:'");
        std::unique_ptr<Node> b = expression(depth + 1);
        if (!b) return nullptr;
        auto n = std::make_unique<Node>();
        n->kind = Node::Kind::Ternary;
        n->children.push_back(std::move(c));
        n->children.push_back(std::move(a));
        n->children.push_back(std::move(b));
        return n;
    }

    // Binary levels from loosest to tightest.
    std::unique_ptr<Node> level(int l, int depth) {
        // Each level loops, making operators left-associative: "1 - 2 - 3" groups as (1 - 2) - 3
        // and yields -4.
        static const std::vector<std::vector<std::string>> ops = {
            {"||"}, {"&&"}, {"==", "!="}, {"<=", ">=", "<", ">"}, {"+", "-"}, {"*", "/"}};
        if (l == int(ops.size())) return unary(depth);
        std::unique_ptr<Node> left = level(l + 1, depth);
        while (left) {
            std::string matched;
            for (const std::string& op : ops[size_t(l)]) {
                if (peek(op) && !(op == "<" && peek("<=")) && !(op == ">" && peek(">="))) {
                    matched = op;
                    break;
                }
            }
            if (matched.empty()) break;
            eat(matched);
            std::unique_ptr<Node> right = level(l + 1, depth);
            if (!right) return nullptr;
            left = binary(std::move(left), matched, std::move(right));
        }
        return left;
    }

    std::unique_ptr<Node> unary(int depth) {
        // '!' and '-' nest and each adds depth; "-5" is a Negate over the literal 5, not a
        // negative literal.
        if (depth > max_depth) return null_fail("expression nested too deeply");
        if (eat("!")) {
            auto n = std::make_unique<Node>();
            n->kind = Node::Kind::Not;
            std::unique_ptr<Node> c = unary(depth + 1);
            if (!c) return nullptr;
            n->children.push_back(std::move(c));
            return n;
        }
        if (peek("-")) {
            eat("-");
            auto n = std::make_unique<Node>();
            n->kind = Node::Kind::Negate;
            std::unique_ptr<Node> c = unary(depth + 1);
            if (!c) return nullptr;
            n->children.push_back(std::move(c));
            return n;
        }
        return primary(depth);
    }

    std::unique_ptr<Node> primary(int depth) {
        skip();
        if (at_end()) return null_fail("unexpected end");
        const char c = s_[i_];
        if (c == '(') {
            ++i_;
            std::unique_ptr<Node> inner = expression(depth + 1);
            if (!inner) return nullptr;
            if (!eat(")")) return null_fail("expected ')'");
            return inner;
        }
        if (c == '\'' || c == '"') {
            // A string runs to the next matching quote with no escape handling, so only the other
            // quote kind can appear inside.
            const size_t end = s_.find(c, i_ + 1);
            if (end == std::string_view::npos) return null_fail("unterminated string");
            auto n = std::make_unique<Node>();
            n->value = Variant(std::string(s_.substr(i_ + 1, end - i_ - 1)));
            i_ = end + 1;
            return n;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            // Copied into a std::string to give strtod a terminator. strtod also takes exponents,
            // so "1e3" is read.
            const std::string rest(s_.substr(i_));
            char* end = nullptr;
            const double v = std::strtod(rest.c_str(), &end);
            if (end == rest.c_str()) return null_fail("bad number");
            i_ += size_t(end - rest.c_str());
            auto n = std::make_unique<Node>();
            // Whole values below 9e15 in magnitude become integers: "3.0" and "1e3" give ints 3
            // and 1000, "2.5" stays a double.
            if (v == std::floor(v) && std::fabs(v) < 9e15)
                n->value = Variant(int64_t(v));
            else
                n->value = Variant(v);
            return n;
        }
        std::string name = identifier();
        if (name.empty()) return null_fail("unexpected '" + std::string(1, c) + "'");
        // true and false are keywords and cannot name a variable.
        if (name == "true" || name == "false") {
            auto n = std::make_unique<Node>();
            n->value = Variant(name == "true");
            return n;
        }
        auto n = std::make_unique<Node>();
        n->kind = Node::Kind::Address;
        n->address_names.push_back(name);
        // Children stay parallel to names: "items[i].name" gives names ["items", "", "name"] and
        // children [null, Address i, null].
        n->children.push_back(nullptr);
        while (true) {
            if (eat(".")) {
                std::string member = identifier();
                if (member.empty()) return null_fail("expected a name after '.'");
                n->address_names.push_back(member);
                n->children.push_back(nullptr);
            } else if (eat("[")) {
                std::unique_ptr<Node> index = expression(depth + 1);
                if (!index || !eat("]")) return null_fail("expected ']'");
                n->address_names.emplace_back();
                n->children.push_back(std::move(index));
            } else {
                break;
            }
        }
        return n;
    }

    std::string_view s_;
    size_t i_ = 0;
    std::string error_;
};

bool both_strings(const Variant& a, const Variant& b) { return a.is_string() && b.is_string(); }

Variant evaluate_node(const Node& n, const ExpressionContext& ctx);

// The address of an Address node, with indices evaluated; false when the node names
// an index alias (its value is then in alias_value).
bool build_address(const Node& n, const ExpressionContext& ctx, DataAddress& out, Variant& alias_value) {
    for (const AliasScope* scope : ctx.model.scopes(ctx.element)) {
        // Only a bare name with no further steps matches an index alias; the first matching scope
        // supplies the value.
        if (!scope->index_name.empty() && scope->index_name == n.address_names[0] && n.address_names.size() == 1) {
            alias_value = Variant(scope->index);
            return false;
        }
    }
    out.clear();
    for (size_t i = 0; i < n.address_names.size(); ++i) {
        if (n.children[i])
            out.push_back({{}, int(evaluate_node(*n.children[i], ctx).to_int(-1))});
        else
            out.push_back({n.address_names[i], -1});
    }
    return true;
}

Variant evaluate_node(const Node& n, const ExpressionContext& ctx) {
    using K = Node::Kind;
    switch (n.kind) {
    case K::Literal: return n.value;
    case K::Address: {
        // "ev.x" reads event parameter x when an event is present, empty if absent; without an
        // event, "ev" resolves like any model name.
        if (n.address_names[0] == "ev" && ctx.event && n.address_names.size() == 2) {
            const auto& params = ctx.event->parameters();
            auto it = params.find(n.address_names[1]);
            return it == params.end() ? Variant() : it->second;
        }
        DataAddress address;
        Variant alias;
        if (!build_address(n, ctx, address, alias)) return alias;
        Variant out;
        // An address the model cannot resolve yields an empty Variant.
        if (DataVariable v = ctx.model.resolve(address, ctx.element)) v.get(out);
        return out;
    }
    case K::Not: return Variant(!evaluate_node(*n.children[0], ctx).to_bool());
    case K::Negate: {
        Variant v = evaluate_node(*n.children[0], ctx);
        // Integers stay integers; any other value is negated as a double.
        if (v.is_int()) return Variant(-v.to_int());
        return Variant(-v.to_double());
    }
    case K::Binary: {
        const Variant a = evaluate_node(*n.children[0], ctx);
        // Short-circuit: the right side is evaluated only when needed, and the result is always a
        // bool, so "name || 'x'" yields true, not the name.
        if (n.op == "&&" && !a.to_bool()) return Variant(false);
        if (n.op == "||" && a.to_bool()) return Variant(true);
        const Variant b = evaluate_node(*n.children[1], ctx);
        if (n.op == "&&" || n.op == "||") return Variant(b.to_bool());
        // Text compares as text when either side is text; everything else as numbers.
        const bool text = a.is_string() || b.is_string();
        if (n.op == "==") return Variant(text ? a.to_string() == b.to_string() : a.to_double() == b.to_double());
        if (n.op == "!=") return Variant(text ? a.to_string() != b.to_string() : a.to_double() != b.to_double());
        // Ordering compares as text only when both sides are strings: '10' < '9' is true, while 10
        // < '9' compares numbers and is false.
        if (n.op == "<")
            return Variant(both_strings(a, b) ? a.to_string() < b.to_string() : a.to_double() < b.to_double());
        if (n.op == ">")
            return Variant(both_strings(a, b) ? a.to_string() > b.to_string() : a.to_double() > b.to_double());
        if (n.op == "<=")
            return Variant(both_strings(a, b) ? a.to_string() <= b.to_string() : a.to_double() <= b.to_double());
        if (n.op == ">=")
            return Variant(both_strings(a, b) ? a.to_string() >= b.to_string() : a.to_double() >= b.to_double());
        // Concatenation when either side is text: 1 + '2' gives "12".
        if (n.op == "+" && (a.is_string() || b.is_string())) return Variant(a.to_string() + b.to_string());
        // Bools count as integers here, so true + 1 gives the integer 2.
        const bool ints = (a.is_int() || a.is_bool()) && (b.is_int() || b.is_bool());
        if (n.op == "+") return ints ? Variant(a.to_int() + b.to_int()) : Variant(a.to_double() + b.to_double());
        if (n.op == "-") return ints ? Variant(a.to_int() - b.to_int()) : Variant(a.to_double() - b.to_double());
        if (n.op == "*") return ints ? Variant(a.to_int() * b.to_int()) : Variant(a.to_double() * b.to_double());
        // Division is always done in doubles: 7 / 2 gives 3.5, and a zero divisor gives 0.0.
        if (n.op == "/") return Variant(b.to_double() == 0.0 ? 0.0 : a.to_double() / b.to_double());
        return {};
    }
    // Only the chosen branch is evaluated.
    case K::Ternary: return evaluate_node(*n.children[evaluate_node(*n.children[0], ctx).to_bool() ? 1 : 2], ctx);
    case K::Transform: {
        auto it = ctx.model.transforms.find(n.name);
        // An unknown transform yields an empty Variant; otherwise its arguments start with the
        // piped value.
        if (it == ctx.model.transforms.end()) return {};
        std::vector<Variant> args;
        for (const auto& c : n.children) args.push_back(evaluate_node(*c, ctx));
        return it->second(args);
    }
    case K::Call:
    // Calls and assignments have no value here; only run carries them out.
    case K::Assign: return {};
    }
    return {};
}

void collect(const Node& n, const DataModel& model, Element* element, std::set<std::string>& out) {
    // Event parameters and index aliases add nothing. An item alias is replaced by the first name
    // of its aliased address, e.g. "row.title" with row over items records "items"; a name
    // rewritten by one scope can be rewritten again by a later scope in the order model.scopes
    // returns. Index expressions and operands are walked too.
    if (n.kind == Node::Kind::Address && n.address_names[0] != "ev") {
        std::string root = n.address_names[0];
        bool is_index = false;
        for (const AliasScope* scope : model.scopes(element)) {
            if (scope->index_name == root) {
                is_index = true;
                break;
            }
            if (scope->item_name == root && !scope->item_address.empty()) root = scope->item_address[0].name;
        }
        if (!is_index) out.insert(root);
    }
    for (const auto& c : n.children)
        if (c) collect(*c, model, element, out);
}

} // namespace

DataExpression::~DataExpression() = default;

std::unique_ptr<DataExpression> DataExpression::parse(std::string_view text, bool statements) {
    auto e = std::make_unique<DataExpression>();
    Parser p(text);
    if (!p.parse(e->statements_, statements)) {
        // On failure a warning with the text and the first error is logged and null returned.
        log_warning("data expression '" + std::string(text) + "': " + (p.error().empty() ? "empty" : p.error()));
        return nullptr;
    }
    return e;
}

Variant DataExpression::evaluate(const ExpressionContext& ctx) const {
    // Only the first statement is evaluated; an empty list gives an empty Variant.
    return statements_.empty() ? Variant() : evaluate_node(*statements_[0], ctx);
}

void DataExpression::run(const ExpressionContext& ctx, std::set<std::string>& assigned) const {
    // Statements run in order. An assignment to an index alias is skipped; its address, including
    // indices, is built before the right side is evaluated, and only a successful set adds the
    // target's root names to assigned.
    for (const auto& s : statements_) {
        if (s->kind == Node::Kind::Assign) {
            const Node& target = *s->children[0];
            DataAddress address;
            Variant alias;
            if (!build_address(target, ctx, address, alias)) continue;
            const Variant value = evaluate_node(*s->children[1], ctx);
            if (DataVariable v = ctx.model.resolve(address, ctx.element); v && v.set(value)) {
                std::set<std::string> roots;
                collect(target, ctx.model, ctx.element, roots);
                assigned.insert(roots.begin(), roots.end());
            }
        } else if (s->kind == Node::Kind::Call) {
            auto it = ctx.model.events.find(s->name);
            if (it == ctx.model.events.end()) {
                log_warning("data event '" + s->name + "' is not bound in model '" + ctx.model.name() + "'");
                continue;
            }
            std::vector<Variant> args;
            for (const auto& c : s->children) args.push_back(evaluate_node(*c, ctx));
            // Arguments are evaluated even without an event, but the bound function is called only
            // when one is present.
            if (ctx.event) it->second(DataModelHandle(&ctx.model), *ctx.event, args);
        } else {
            // Any other statement is evaluated and its value discarded.
            evaluate_node(*s, ctx);
        }
    }
}

void DataExpression::dependencies(const DataModel& model, Element* element, std::set<std::string>& out) const {
    for (const auto& s : statements_) collect(*s, model, element, out);
}

bool DataExpression::single_address(DataAddress& out, const ExpressionContext& ctx) const {
    // Succeeds only for exactly one Address statement, and fails when that name is an index alias.
    if (statements_.size() != 1 || statements_[0]->kind != Node::Kind::Address) return false;
    Variant alias;
    return build_address(*statements_[0], ctx, out, alias);
}

} // namespace uikit
