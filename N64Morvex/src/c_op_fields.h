#pragma once
// How the C back end prints each binary operation.

#include <string_view>

#include "N64Morvex/operations.h"

namespace N64Morvex {

struct BinaryOpFields {
    std::string_view func_string;  // function-style name, or empty
    std::string_view infix_string; // infix operator, or empty
};

const BinaryOpFields& c_op_fields(BinaryOpType type);

} // namespace N64Morvex
