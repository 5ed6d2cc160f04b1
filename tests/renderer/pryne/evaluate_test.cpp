// The folding table: each row computes %30 from the specialization constants
// %20 and %21 and branches on whether it equals the expected value. Folded
// correctly, the branch disappears and the store behind it stays exactly when
// the expectation is met.
#include "modules.h"
#include "spirv_oracle.h"

#include <pryne/pryne.h>

#include <gtest/gtest.h>

namespace pryne::test {
namespace {

// Chooses which SPIR-V type id typeId returns for the operands or the result.
enum class Kind { uint, sint, boolean };

struct EvaluationRow {
    const char* name;
    Kind operands;  // type of %20 and %21 (uint or sint)
    Kind result;
    std::string body;  // defines %30 from %20 and %21 (%23 is the operand type's 0)
    uint32_t a;
    uint32_t b;
    uint32_t expected;   // for boolean results 0 or 1
    // Rows that set this to false expect the conditional branch to stay in the output.
    bool folds = true;   // false: the result must stay unknown
};

// Lets gtest print a row by its name in failure messages.
void PrintTo(const EvaluationRow& row, std::ostream* out) { *out << row.name; }

const char* typeId(Kind kind) {
    switch (kind) {
    case Kind::uint:
        return "%4";
    case Kind::sint:
        return "%6";
    case Kind::boolean:
        return "%5";
    }
    // Reached only for values outside the three enumerators.
    return "";
}

// Assembles a module with spec constants %20 (SpecId 0) and %21 (SpecId 1), both defaulting to 0.
// It adds %23 as zero of the operand type, %22 as the value to compare with and %24 as 1 of type
// %7. After the row's body it compares %30 with %22 into %31, and that comparison guards a single
// store of %24 to %9.
std::string rowModule(const EvaluationRow& row, bool expectationMet) {
    const std::string operandType = typeId(row.operands);
    const std::string resultType = typeId(row.result);
    // expected ^ 1 always differs from expected, so the comparison fails when it should. For
    // example, 0x10000 becomes 0x10001 and a boolean 1 becomes false.
    const uint32_t compared = expectationMet ? row.expected : row.expected ^ 1u;
    std::string expectedConstant;
    std::string comparison;
    if (row.result == Kind::boolean) {
        expectedConstant = compared != 0 ? "%22 = OpConstantTrue %5\n" : "%22 = OpConstantFalse %5\n";
        // Boolean results need OpLogicalEqual and OpConstantTrue/False; integer results use
        // OpIEqual against an OpConstant.
        comparison = "%31 = OpLogicalEqual %5 %30 %22\n";
    } else {
        const std::string value =
            row.result == Kind::sint ? std::to_string(int32_t(compared)) : std::to_string(compared);
        expectedConstant = "%22 = OpConstant " + resultType + " " + value + "\n";
        comparison = "%31 = OpIEqual %5 %30 %22\n";
    }
    std::string body = row.body;
    // Every search restarts from the start of the string; this ends because the inserted type ids
    // contain no "$".
    for (size_t at = body.find("$T"); at != std::string::npos; at = body.find("$T")) {
        body.replace(at, 2, operandType);
    }
    for (size_t at = body.find("$R"); at != std::string::npos; at = body.find("$R")) {
        body.replace(at, 2, resultType);
    }
    return prologue + "OpDecorate %20 SpecId 0\nOpDecorate %21 SpecId 1\n" + "%20 = OpSpecConstant " + operandType +
           " 0\n%21 = OpSpecConstant " + operandType + " 0\n%23 = OpConstant " + operandType + " 0\n" +
           expectedConstant + "%24 = OpConstant %7 1\n" + mainBegin + body + "\n" + comparison + R"(
OpSelectionMerge %12 None
OpBranchConditional %31 %11 %12
%11 = OpLabel
OpStore %9 %24
OpBranch %12
%12 = OpLabel
)" + mainEnd;
}

class EvaluationTable : public testing::TestWithParam<EvaluationRow> {};

TEST_P(EvaluationTable, FoldsToTheExpectedValue) {
    const EvaluationRow& row = GetParam();
    // Each row is checked twice: once where the comparison holds and the store must survive, and
    // once where it does not and the store must vanish.
    for (const bool expectationMet : {true, false}) {
        const std::vector<uint32_t> module = assemble(rowModule(row, expectationMet));
        Shader shader;
        const Parsed parsed = parseCapturing(shader, module);
        ASSERT_TRUE(parsed.ok) << parsed.errors;
        // Row values a and b become SpecId 0 and 1, that is %20 and %21.
        const Respecialized out = respecialize(shader, {{0, {row.a}}, {1, {row.b}}});
        ASSERT_TRUE(out.ok) << out.errors;
        // validate returns an empty string for a valid module.
        EXPECT_EQ(validate(out.words), "");
        const std::string text = disassemble(out.words);
        // For non-folding rows only the surviving branch is checked; the store count is left
        // unchecked.
        if (!row.folds) {
            EXPECT_EQ(countOpcode(out.words, SpvOpBranchConditional), 1u) << text;
            continue;
        }
        EXPECT_EQ(countOpcode(out.words, SpvOpBranchConditional), 0u) << text;
        EXPECT_EQ(countOpcode(out.words, SpvOpStore), expectationMet ? 1u : 0u) << "expectation met " << expectationMet
                                                                                << "\n" << text;
    }
}

// Bit patterns of the most negative 32-bit integer and of -1, written as unsigned so that sint
// rows can use them as operands.
constexpr uint32_t intMin = 0x80000000u;
constexpr uint32_t minusOne = 0xFFFFFFFFu;

// Bodies: $T is the operand type, $R the result type.
const std::string binary(const char* op) { return std::string("%30 = ") + op + " $R %20 %21"; }
const std::string unary(const char* op) { return std::string("%30 = ") + op + " $R %20"; }
// Logical operations take booleans: operand != 0.
const std::string logical(const char* op) {
    // Each operand is turned into a boolean by comparing it with %23 (zero) before the logical
    // operation is applied.
    return std::string("%40 = OpINotEqual %5 %20 %23\n%41 = OpINotEqual %5 %21 %23\n%30 = ") + op + " %5 %40 %41";
}

// Worked rows: 0xFFFFFFFF + 2 wraps to 1, and 0x10000 * 0x10001 = 0x100010000 keeps only 0x10000.
// A shift count of 33 acts as 1, so 0x80000000 >> 1 = 0x40000000. Likewise 1 << 35 gives 8. An
// arithmetic shift of intMin by 4 keeps the sign and gives 0xF8000000.
INSTANTIATE_TEST_SUITE_P(
    Optimizer, EvaluationTable,
    testing::Values(
        EvaluationRow{"IAddWraps", Kind::uint, Kind::uint, binary("OpIAdd"), minusOne, 2, 1},
        EvaluationRow{"ISubWraps", Kind::uint, Kind::uint, binary("OpISub"), 1, 2, minusOne},
        EvaluationRow{"IMulWraps", Kind::uint, Kind::uint, binary("OpIMul"), 0x10000, 0x10001, 0x10000},
        EvaluationRow{"UDiv", Kind::uint, Kind::uint, binary("OpUDiv"), 0xFFFFFFF0u, 16, 0x0FFFFFFF},
        EvaluationRow{"UDivByZeroGivesZero", Kind::uint, Kind::uint, binary("OpUDiv"), 7, 0, 0},
        EvaluationRow{"SDivTruncatesTowardZero", Kind::sint, Kind::sint, binary("OpSDiv"), uint32_t(-7), 2, uint32_t(-3)},
        EvaluationRow{"SDivByZeroGivesZero", Kind::sint, Kind::sint, binary("OpSDiv"), uint32_t(-7), 0, 0},
        EvaluationRow{"SDivMostNegativeByMinusOne", Kind::sint, Kind::sint, binary("OpSDiv"), intMin, minusOne, intMin},
        EvaluationRow{"LogicalEqual", Kind::uint, Kind::boolean, logical("OpLogicalEqual"), 5, 9, 1},
        EvaluationRow{"LogicalNotEqual", Kind::uint, Kind::boolean, logical("OpLogicalNotEqual"), 5, 0, 1},
        EvaluationRow{"LogicalOr", Kind::uint, Kind::boolean, logical("OpLogicalOr"), 0, 4, 1},
        EvaluationRow{"LogicalAnd", Kind::uint, Kind::boolean, logical("OpLogicalAnd"), 3, 0, 0},
        EvaluationRow{"LogicalNot", Kind::uint, Kind::boolean, "%40 = OpINotEqual %5 %20 %23\n%30 = OpLogicalNot %5 %40", 0,
                      0, 1},
        EvaluationRow{"SelectTakesTheFirstWhenTrue", Kind::uint, Kind::uint,
                      "%40 = OpULessThan %5 %20 %21\n%30 = OpSelect $R %40 %20 %21", 3, 8, 3},
        EvaluationRow{"SelectTakesTheSecondWhenFalse", Kind::uint, Kind::uint,
                      "%40 = OpULessThan %5 %20 %21\n%30 = OpSelect $R %40 %20 %21", 9, 8, 8},
        EvaluationRow{"IEqual", Kind::uint, Kind::boolean, binary("OpIEqual"), 6, 6, 1},
        EvaluationRow{"INotEqual", Kind::uint, Kind::boolean, binary("OpINotEqual"), 6, 6, 0},
        EvaluationRow{"UGreaterThanIsUnsigned", Kind::uint, Kind::boolean, binary("OpUGreaterThan"), minusOne, 1, 1},
        EvaluationRow{"UGreaterThanEqual", Kind::uint, Kind::boolean, binary("OpUGreaterThanEqual"), 1, 1, 1},
        EvaluationRow{"ULessThan", Kind::uint, Kind::boolean, binary("OpULessThan"), 1, minusOne, 1},
        EvaluationRow{"ULessThanEqual", Kind::uint, Kind::boolean, binary("OpULessThanEqual"), 2, 1, 0},
        EvaluationRow{"SGreaterThanIsSigned", Kind::sint, Kind::boolean, binary("OpSGreaterThan"), minusOne, 1, 0},
        EvaluationRow{"SGreaterThanEqual", Kind::sint, Kind::boolean, binary("OpSGreaterThanEqual"), intMin, intMin, 1},
        EvaluationRow{"SLessThan", Kind::sint, Kind::boolean, binary("OpSLessThan"), intMin, 0, 1},
        EvaluationRow{"SLessThanEqual", Kind::sint, Kind::boolean, binary("OpSLessThanEqual"), 0, minusOne, 0},
        EvaluationRow{"ShiftRightLogicalCountModulo32", Kind::uint, Kind::uint, binary("OpShiftRightLogical"), intMin, 33,
                      0x40000000},
        EvaluationRow{"ShiftRightArithmeticKeepsTheSign", Kind::sint, Kind::sint, binary("OpShiftRightArithmetic"), intMin,
                      4, 0xF8000000},
        EvaluationRow{"ShiftLeftLogicalCountModulo32", Kind::uint, Kind::uint, binary("OpShiftLeftLogical"), 1, 35, 8},
        EvaluationRow{"BitwiseOr", Kind::uint, Kind::uint, binary("OpBitwiseOr"), 0xF0, 0x0F, 0xFF},
        EvaluationRow{"BitwiseXor", Kind::uint, Kind::uint, binary("OpBitwiseXor"), 0xFF, 0x0F, 0xF0},
        EvaluationRow{"BitwiseAnd", Kind::uint, Kind::uint, binary("OpBitwiseAnd"), 0xF0, 0x3C, 0x30},
        EvaluationRow{"Not", Kind::uint, Kind::uint, unary("OpNot"), 0x0F0F0F0F, 0, 0xF0F0F0F0},
        EvaluationRow{"BitcastKeepsTheBits", Kind::uint, Kind::sint, unary("OpBitcast"), minusOne, 0, minusOne},
        EvaluationRow{"UModIsNotFolded", Kind::uint, Kind::uint, binary("OpUMod"), 7, 4, 3, false},
        EvaluationRow{"BitFieldExtractIsNotFolded", Kind::uint, Kind::uint, "%30 = OpBitFieldUExtract $R %20 %21 %21", 7,
                      1, 1, false}),
    [](const testing::TestParamInfo<EvaluationRow>& info) { return info.param.name; });

} // namespace
} // namespace pryne::test
