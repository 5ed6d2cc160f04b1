#pragma once
// Data expressions: literals, variable addresses (with data-for aliases), ! - * / + -
// comparisons, && ||, ?:, transforms ("value | name(args)"), and in event attributes
// assignments and callback calls separated by ';'. Malformed text gives a warning and
// no expression.
#include "uikit/data_variable.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace uikit {

class DataModel;
class Element;
class Event;

struct ExpressionContext {
    DataModel& model;
    Element* element = nullptr; // scope for aliases
    Event* event = nullptr;     // "ev.<name>" reads its parameters
};

class DataExpression {
public:
    struct Node;
    ~DataExpression();

    static std::unique_ptr<DataExpression> parse(std::string_view text, bool statements);
    Variant evaluate(const ExpressionContext& context) const;
    // Runs statements (assignments, callback calls); returns the variables assigned.
    void run(const ExpressionContext& context, std::set<std::string>& assigned) const;
    // Top-level variable names read or written, with aliases resolved at the element.
    void dependencies(const DataModel& model, Element* element, std::set<std::string>& out) const;
    // The address when the whole expression is one variable (for two-way bindings).
    bool single_address(DataAddress& out, const ExpressionContext& context) const;

private:
    std::vector<std::unique_ptr<Node>> statements_;
};

} // namespace uikit
