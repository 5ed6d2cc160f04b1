/*
 * Maps each BinaryOpType to the function name and infix operator the C back end prints for it, in
 * an array built at compile time and indexed by the enum's value. The C generator combines the two
 * fields. Both give NAME(a op b), so Nor64 prints ~(a | b) and Sll32 prints S32(a << b). A name
 * alone gives NAME(a, b), an infix alone gives a op b, and neither, as for ConstFalse, gives 0.
 */
#include "c_op_fields.h"

#include <array>

namespace N64Morvex {
namespace {

using enum BinaryOpType;

// The count assumes ConstFalse is the last enumerator; the static_assert below checks that there
// are this many rows.
constexpr size_t type_count = size_t(ConstFalse) + 1;

struct Row {
    BinaryOpType type;
    BinaryOpFields fields;
};

// clang-format off
constexpr Row rows[] = {
    {Add32, {"ADD32", ""}},   {Sub32, {"SUB32", ""}},   {Add64, {"", "+"}},        {Sub64, {"", "-"}},
    {AddF32, {"", "+"}},      {AddF64, {"", "+"}},      {SubF32, {"", "-"}},       {SubF64, {"", "-"}},
    {MulF32, {"MUL_S", ""}},  {MulF64, {"MUL_D", ""}},  {DivF32, {"DIV_S", ""}},   {DivF64, {"DIV_D", ""}},
    {And64, {"", "&"}},       {Or64, {"", "|"}},        {Xor64, {"", "^"}},        {Nor64, {"~", "|"}},
    {Sll32, {"S32", "<<"}},   {Sll64, {"", "<<"}},      {Srl32, {"S32", ">>"}},    {Srl64, {"", ">>"}},
    {Sra32, {"S32", ">>"}},   {Sra64, {"", ">>"}},      {Eq, {"", "=="}},          {Ne, {"", "!="}},
    {Lt, {"", "<"}},          {Le, {"", "<="}},         {Gt, {"", ">"}},           {Ge, {"", ">="}},
    {EqF32, {"", "=="}},      {LtF32, {"", "<"}},       {LeF32, {"", "<="}},       {EqF64, {"", "=="}},
    {LtF64, {"", "<"}},       {LeF64, {"", "<="}},      {LoadD, {"LD", ""}},       {LoadW, {"MEM_W", ""}},
    {LoadWU, {"MEM_WU", ""}}, {LoadH, {"MEM_H", ""}},   {LoadHU, {"MEM_HU", ""}},  {LoadB, {"MEM_B", ""}},
    {LoadBU, {"MEM_BU", ""}}, {LoadDL, {"do_ldl", ""}}, {LoadDR, {"do_ldr", ""}},  {LoadWL, {"do_lwl", ""}},
    {LoadWR, {"do_lwr", ""}}, {ConstFalse, {"", ""}},
};
// clang-format on
static_assert(std::size(rows) == type_count, "one row per binary operation");

// Each row is placed by its type's value, so the rows may be listed in any order.
constexpr std::array<BinaryOpFields, type_count> by_type = [] {
    std::array<BinaryOpFields, type_count> table{};
    for (const Row& row : rows) {
        table[size_t(row.type)] = row.fields;
    }
    return table;
}();

} // namespace

const BinaryOpFields& c_op_fields(BinaryOpType type) { return by_type[size_t(type)]; }

} // namespace N64Morvex
