/*
 * Parses small hand-assembled modules with fixed ids, respecializes them and checks which ids,
 * opcodes or disassembled lines survive each spec constant value. The specialize helper chains
 * parsing, respecialization, spirv-val and disassembly, so each test only states its expectations.
 * The shared globals and the per-test modules reuse the prologue's ids 1 to 10, and the tests name
 * ids from both when they check survivors. Besides folding and dead-code removal, the tests check
 * the exact words produced without dead-code removal, the error text of each failing run and the
 * refusal of a shader whose parse failed.
 */
#include "modules.h"
#include "spirv_oracle.h"

#include <pryne/pryne.h>

#include <gtest/gtest.h>

namespace pryne::test {
namespace {

using Words = std::vector<uint32_t>;

// Globals shared by the modules below: %20 the specialization constant 0,
// %21 to %23 the integers 3, 1 and 2, %24 to %27 the floats 1 to 4 (stored to
// the output to tell the paths apart), %28 pointer to a Function uint.
const std::string globals = R"(
OpDecorate %20 SpecId 0
%20 = OpSpecConstant %4 0
%21 = OpConstant %4 3
%22 = OpConstant %4 1
%23 = OpConstant %4 2
%24 = OpConstant %7 1
%25 = OpConstant %7 2
%26 = OpConstant %7 3
%27 = OpConstant %7 4
%28 = OpTypePointer Function %4
)";

// Keeps the disassembly beside the words so each expectation can search it and print it on
// failure.
struct Specialized {
    Respecialized out;
    std::string text;
};

// Uses EXPECT rather than ASSERT so a failed parse or run still returns, and the caller's own
// checks report as well.
Specialized specialize(const Words& module, std::vector<SpecConstant> constants) {
    Shader shader;
    const Parsed parsed = parseCapturing(shader, module);
    EXPECT_TRUE(parsed.ok) << parsed.errors;
    Specialized result{respecialize(shader, constants), ""};
    EXPECT_TRUE(result.out.ok) << result.out.errors;
    EXPECT_EQ(validate(result.out.words), "") << disassemble(result.out.words);
    result.text = disassemble(result.out.words);
    return result;
}

// if (spec == 3) store 1.0; else { x = 2.0 + 2.0; store x in a second block }
const std::string conditionalModule = prologue + globals + mainBegin + R"(
%30 = OpIEqual %5 %20 %21
OpSelectionMerge %12 None
OpBranchConditional %30 %11 %13
%11 = OpLabel
OpStore %9 %24
OpBranch %12
%13 = OpLabel
%31 = OpFAdd %7 %25 %25
OpBranch %14
%14 = OpLabel
OpStore %9 %31
OpBranch %12
%12 = OpLabel
)" + mainEnd;

// With value 3, %30 is true. The conditional becomes OpBranch %11, and the false side (%13, %14)
// goes, together with %30, the sum %31 and its only operand %25. With 4, the true block and the
// constant %24 it stored go instead.
TEST(Optimizer, ConstantTrueBranchLeavesOnlyItsTrueBlock) {
    const Specialized taken = specialize(assemble(conditionalModule), {{0, {3}}});
    EXPECT_EQ(countOpcode(taken.out.words, SpvOpBranchConditional), 0u) << taken.text;
    EXPECT_EQ(countOpcode(taken.out.words, SpvOpSelectionMerge), 0u) << taken.text;
    EXPECT_NE(taken.text.find("OpBranch %11"), std::string::npos) << taken.text;
    for (const uint32_t gone : {13u, 14u, 30u, 31u, 25u}) {
        EXPECT_FALSE(definesId(taken.out.words, gone)) << gone << "\n" << taken.text;
    }
    EXPECT_TRUE(definesId(taken.out.words, 11u));

    const Specialized notTaken = specialize(assemble(conditionalModule), {{0, {4}}});
    EXPECT_FALSE(definesId(notTaken.out.words, 11u)) << notTaken.text;
    EXPECT_FALSE(definesId(notTaken.out.words, 24u)) << notTaken.text;
    EXPECT_TRUE(definesId(notTaken.out.words, 14u)) << notTaken.text;
    EXPECT_TRUE(definesId(notTaken.out.words, 31u)) << notTaken.text;
}

// Without dead-code removal, the output must equal the input minus its SpecId decorations, with
// each OpSpecConstant rewritten as OpConstant holding the value of its SpecId.
TEST(Optimizer, WithoutDeadCodeRemovalOnlyConstantsAndSpecIdDecorationsChange) {
    const Words module = readCompiledShader("branches.frag.legal");
    Shader shader;
    ASSERT_TRUE(parseCapturing(shader, module).ok);
    const std::vector<uint32_t> values = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555};
    std::vector<SpecConstant> constants;
    for (uint32_t id = 0; id < values.size(); ++id) {
        constants.push_back({id, {values[id]}});
    }
    const Respecialized out = respecialize(shader, constants, false);
    ASSERT_TRUE(out.ok) << out.errors;
    EXPECT_EQ(validate(out.words), "");

    // The expected module, built from the input independently of the graph.
    Words expected(module.begin(), module.begin() + 5);
    // Indexed by result id up to the header's id bound (word 3); ids without a SpecId keep none.
    std::vector<uint32_t> specIdOf(module[3], none);
    // Walks the instructions from word 5 (just past the header), stepping by the word count in
    // each instruction's high 16 bits.
    for (size_t index = 5; index < module.size(); index += module[index] >> 16) {
        if ((module[index] & 0xFFFF) == SpvOpDecorate && module[index + 2] == SpvDecorationSpecId) {
            specIdOf[module[index + 1]] = module[index + 3];
        }
    }
    for (size_t index = 5; index < module.size(); index += module[index] >> 16) {
        const uint32_t opcode = module[index] & 0xFFFF;
        const uint32_t count = module[index] >> 16;
        if (opcode == SpvOpDecorate && module[index + 2] == SpvDecorationSpecId) {
            continue;
        }
        expected.insert(expected.end(), module.begin() + index, module.begin() + index + count);
        if (opcode == SpvOpSpecConstant) {
            // Rewrites only the opcode and keeps the count. The last word takes the value, which
            // assumes one-word literals; values.at throws if a SpecId is outside 0 to 4.
            expected[expected.size() - count] = (count << 16) | SpvOpConstant;
            expected.back() = values.at(specIdOf[module[index + 2]]);
        }
    }
    EXPECT_EQ(out.words, expected);
}

// switch (spec) { case 1: store 1.0 (and uses %29, the first integer constant);
// case 3: store 3.0; default: store 4.0 }
const std::string switchModule = prologue + R"(
OpDecorate %20 SpecId 0
%29 = OpConstant %6 -1
%20 = OpSpecConstant %4 0
%24 = OpConstant %7 1
%26 = OpConstant %7 3
%27 = OpConstant %7 4
)" + mainBegin + R"(
OpSelectionMerge %12 None
OpSwitch %20 %13 1 %11 3 %14
%11 = OpLabel
%40 = OpIAdd %6 %29 %29
%41 = OpConvertSToF %7 %40
OpStore %9 %41
OpBranch %12
%14 = OpLabel
OpStore %9 %26
OpBranch %12
%13 = OpLabel
OpStore %9 %27
OpBranch %12
%12 = OpLabel
)" + mainEnd;

// Parsing records %29, the first integer constant, as the selector that respecialization
// substitutes. With 3, the switch keeps just case %14 as its default and no literals. With 7, no
// case matches, so only the default %13 is left.
TEST(Optimizer, SwitchOnAConstantKeepsOnlyTheChosenTarget) {
    const Words module = assemble(switchModule);
    Shader shader;
    ASSERT_TRUE(parseCapturing(shader, module).ok);
    EXPECT_EQ(shader.switchReplacementId, 29u);

    const Specialized case3 = specialize(module, {{0, {3}}});
    EXPECT_NE(case3.text.find("OpSwitch %29 %14\n"), std::string::npos) << case3.text;
    EXPECT_NE(case3.text.find("OpSelectionMerge %12"), std::string::npos) << case3.text;
    EXPECT_FALSE(definesId(case3.out.words, 11u));
    EXPECT_FALSE(definesId(case3.out.words, 13u));
    EXPECT_FALSE(definesId(case3.out.words, 40u));
    // The constant the switch now names outlives its other use, deleted with case 1.
    EXPECT_TRUE(definesId(case3.out.words, 29u));

    const Specialized noCase = specialize(module, {{0, {7}}});
    EXPECT_NE(noCase.text.find("OpSwitch %29 %13\n"), std::string::npos) << noCase.text;
    EXPECT_FALSE(definesId(noCase.out.words, 11u));
    EXPECT_FALSE(definesId(noCase.out.words, 14u));
}

// if (spec == 1) goes through %11; the phi at %12 picks 1 from %11 or 2 from
// the entry; if the phi is 1, %13 stores 1.0.
const std::string phiModule = prologue + globals + mainBegin + R"(
%30 = OpIEqual %5 %20 %22
OpSelectionMerge %12 None
OpBranchConditional %30 %11 %12
%11 = OpLabel
OpBranch %12
%12 = OpLabel
%31 = OpPhi %4 %22 %11 %23 %10
%32 = OpIEqual %5 %31 %22
OpSelectionMerge %14 None
OpBranchConditional %32 %13 %14
%13 = OpLabel
OpStore %9 %24
OpBranch %14
%14 = OpLabel
)" + mainEnd;

// With 1, the edge %10 to %12 goes and the phi keeps only (%22, %11), so its value is 1. %32 then
// folds true, %13 stays and no phi remains. With 0, the phi takes %23 (2), %32 folds false and
// both %11 and %13 go.
TEST(Optimizer, PhiLosesThePairsOfDeletedEdgesAndTakesTheLastValue) {
    const Specialized through = specialize(assemble(phiModule), {{0, {1}}});
    EXPECT_EQ(countOpcode(through.out.words, SpvOpBranchConditional), 0u) << through.text;
    EXPECT_EQ(countOpcode(through.out.words, SpvOpPhi), 0u) << through.text;
    EXPECT_TRUE(definesId(through.out.words, 13u)) << through.text;

    const Specialized direct = specialize(assemble(phiModule), {{0, {0}}});
    EXPECT_EQ(countOpcode(direct.out.words, SpvOpBranchConditional), 0u) << direct.text;
    EXPECT_FALSE(definesId(direct.out.words, 11u)) << direct.text;
    EXPECT_FALSE(definesId(direct.out.words, 13u)) << direct.text;
}

// With 0, the edge from %11 goes. The phi's value is stored, so the phi stays with only the %10
// pair left.
TEST(Optimizer, PhiKeepsOnePairWhileItsValueIsStillUsed) {
    // The phi's value is stored, so it stays, trimmed to the edge left.
    const Words module = assemble(prologue + globals + mainBegin + R"(
%30 = OpIEqual %5 %20 %22
OpSelectionMerge %12 None
OpBranchConditional %30 %11 %12
%11 = OpLabel
OpBranch %12
%12 = OpLabel
%31 = OpPhi %7 %24 %11 %25 %10
OpStore %9 %31
)" + mainEnd);
    const Specialized out = specialize(module, {{0, {0}}});
    // The trailing newline in the search proves that no second pair follows.
    EXPECT_NE(out.text.find("%31 = OpPhi %7 %25 %10\n"), std::string::npos) << out.text;
}

// A loop inside the branch taken when spec == 3; the loop bound is computed in
// the branch's first block.
const std::string deadLoopModule = prologue + globals + mainBegin + R"(
%40 = OpVariable %28 Function
OpStore %40 %22
%30 = OpIEqual %5 %20 %21
OpSelectionMerge %12 None
OpBranchConditional %30 %11 %12
%11 = OpLabel
%31 = OpIAdd %4 %20 %21
OpBranch %13
%13 = OpLabel
OpLoopMerge %15 %14 None
OpBranch %16
%16 = OpLabel
%32 = OpLoad %4 %40
%33 = OpULessThan %5 %32 %31
OpBranchConditional %33 %17 %15
%17 = OpLabel
OpStore %9 %27
OpBranch %14
%14 = OpLabel
%34 = OpLoad %4 %40
%35 = OpIAdd %4 %34 %22
OpStore %40 %35
OpBranch %13
%15 = OpLabel
OpBranch %12
%12 = OpLabel
)" + mainEnd;

// With 5, the branch is false. The whole loop, the bound %31 computed before it and %27, used only
// inside it, all go. With 3, the one OpLoopMerge and %27 survive.
TEST(Optimizer, LoopInADeletedBranchGoesWithIt) {
    const Specialized dead = specialize(assemble(deadLoopModule), {{0, {5}}});
    EXPECT_EQ(countOpcode(dead.out.words, SpvOpLoopMerge), 0u) << dead.text;
    for (const uint32_t gone : {11u, 13u, 14u, 15u, 16u, 17u, 27u, 31u}) {
        EXPECT_FALSE(definesId(dead.out.words, gone)) << gone << "\n" << dead.text;
    }

    const Specialized live = specialize(assemble(deadLoopModule), {{0, {3}}});
    EXPECT_EQ(countOpcode(live.out.words, SpvOpLoopMerge), 1u) << live.text;
    EXPECT_TRUE(definesId(live.out.words, 27u)) << live.text;
}

// %50 is called only from %11. With 5, the call goes, and the function with its block %51 and its
// only constant %27 follows, leaving main alone.
TEST(Optimizer, FunctionCalledOnlyFromADeletedBranchGoesWhole) {
    const Words module = assemble(prologue + globals + mainBegin + R"(
%30 = OpIEqual %5 %20 %21
OpSelectionMerge %12 None
OpBranchConditional %30 %11 %12
%11 = OpLabel
%31 = OpFunctionCall %2 %50
OpBranch %12
%12 = OpLabel
OpReturn
OpFunctionEnd
%50 = OpFunction %2 None %3
%51 = OpLabel
OpStore %9 %27
OpReturn
OpFunctionEnd
)");
    const Specialized dead = specialize(module, {{0, {5}}});
    EXPECT_EQ(countOpcode(dead.out.words, SpvOpFunction), 1u) << dead.text;
    EXPECT_FALSE(definesId(dead.out.words, 51u)) << dead.text;
    EXPECT_FALSE(definesId(dead.out.words, 27u)) << dead.text;

    const Specialized live = specialize(module, {{0, {3}}});
    EXPECT_EQ(countOpcode(live.out.words, SpvOpFunction), 2u) << live.text;
}

// do { store 1.0 } while (spec == 3);
const std::string doWhileModule = prologue + globals + mainBegin + R"(
OpBranch %11
%11 = OpLabel
OpLoopMerge %13 %12 None
OpBranch %14
%14 = OpLabel
OpStore %9 %24
OpBranch %12
%12 = OpLabel
%30 = OpIEqual %5 %20 %21
OpBranchConditional %30 %11 %13
%13 = OpLabel
OpStore %9 %25
)" + mainEnd;

TEST(Optimizer, ALoopKeepsItsOnlyBackEdgeWhateverTheCondition) {
    // Dropping the back edge would leave a loop header without one.
    const Specialized once = specialize(assemble(doWhileModule), {{0, {0}}});
    // With 0, the exit condition is false, yet the conditional stays because it carries the loop's
    // only back edge to %11.
    EXPECT_NE(once.text.find("OpBranchConditional %30 %11 %13"), std::string::npos) << once.text;
    EXPECT_TRUE(definesId(once.out.words, 25u)) << once.text;

    // Always true: the loop never ends, its merge block is left unreachable.
    const Specialized forever = specialize(assemble(doWhileModule), {{0, {3}}});
    // With 3, it folds to an unconditional branch back to the header. The merge %13 keeps its
    // label but ends in OpUnreachable, and its store of %25 goes.
    EXPECT_EQ(countOpcode(forever.out.words, SpvOpBranchConditional), 0u) << forever.text;
    EXPECT_NE(forever.text.find("%13 = OpLabel\nOpUnreachable\n"), std::string::npos) << forever.text;
    EXPECT_FALSE(definesId(forever.out.words, 25u)) << forever.text;
}

// With 1, the switch picks %11, which ends in OpKill. No branch reaches the merge %12 any more, so
// it is reduced to OpUnreachable. Its %24 goes, and so does %25 from the dropped default.
TEST(Optimizer, MergeBlockNoBranchReachesAnyMoreBecomesUnreachable) {
    const Words module = assemble(prologue + globals + mainBegin + R"(
OpSelectionMerge %12 None
OpSwitch %20 %13 1 %11
%11 = OpLabel
OpKill
%13 = OpLabel
OpStore %9 %25
OpBranch %12
%12 = OpLabel
OpStore %9 %24
)" + mainEnd);
    const Specialized out = specialize(module, {{0, {1}}});
    EXPECT_NE(out.text.find("%12 = OpLabel\nOpUnreachable\n"), std::string::npos) << out.text;
    EXPECT_FALSE(definesId(out.out.words, 24u)) << out.text;
    EXPECT_FALSE(definesId(out.out.words, 25u)) << out.text;
}

// SpecIds 1 and 9 name nothing in the module, so in both modes the output must match a run given
// no values at all.
TEST(Optimizer, ValuesForAnAbsentSpecIdChangeNothing) {
    const Words module = assemble(conditionalModule);
    Shader shader;
    ASSERT_TRUE(parseCapturing(shader, module).ok);
    for (const bool removeDeadCode : {false, true}) {
        const Respecialized without = respecialize(shader, {}, removeDeadCode);
        const Respecialized with = respecialize(shader, {{1, {3}}, {9, {1}}}, removeDeadCode);
        ASSERT_TRUE(with.ok) << with.errors;
        EXPECT_EQ(with.words, without.words);
    }
}

// failsWhateverTheValues is set when even a run with no constants must fail, because the fault
// lies in the module rather than in the values.
struct FailingRun {
    const char* name;
    std::string module;
    std::vector<SpecConstant> constants;
    std::string message;
    bool failsWhateverTheValues = false;
};

void PrintTo(const FailingRun& run, std::ostream* out) { *out << run.name; }

class FailingRunTest : public testing::TestWithParam<FailingRun> {};

TEST_P(FailingRunTest, PrintsItsMessage) {
    const Words module = assemble(GetParam().module);  // the shader reads it in place
    Shader shader;
    const Parsed parsed = parseCapturing(shader, module);
    ASSERT_TRUE(parsed.ok) << parsed.errors;
    const Respecialized out = respecialize(shader, GetParam().constants);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.errors, GetParam().message);
    // The shader is unchanged: a run with other values may still succeed.
    EXPECT_NE(respecialize(shader, {}).ok, GetParam().failsWhateverTheValues);
}

// The first case gives two words to a 32-bit constant, the second puts SpecId on a plain
// OpConstant, and the third parses but cannot be respecialized with any values.
INSTANTIATE_TEST_SUITE_P(
    Optimizer, FailingRunTest,
    testing::Values(
        FailingRun{"TwoValuesForA32BitConstant", conditionalModule, {{0, {1, 2}}},
                   "Optimization error. Value count for specialization constant 0 differs from the expected size.\n"},
        FailingRun{"SpecIdOnAPlainConstant",
                   prologue + "OpDecorate %20 SpecId 0\n%20 = OpConstant %4 5\n" + mainBegin + mainEnd,
                   {{0, {1}}},
                   "Optimization error. Can't patch opCode 43.\n"},
        FailingRun{"PhiAfterOtherInstructionsOfItsBlock",
                   prologue + globals + mainBegin + "%30 = OpIAdd %4 %21 %21\n%31 = OpPhi %4 %21 %10\n" + mainEnd,
                   {},
                   "Unable to find a label before OpPhi.\n",
                   true}),
    [](const testing::TestParamInfo<FailingRun>& info) { return info.param.name; });

// Both a shader whose parse failed and one never parsed must give the same refusal.
TEST(Optimizer, RefusesAShaderThatDidNotParse) {
    Shader shader;
    const Words module = assemble(prologue + "%20 = OpSpecConstantTrue %5\n" + mainBegin + mainEnd);
    EXPECT_FALSE(parseCapturing(shader, module).ok);
    const Shader never;
    // The static_cast makes the initializer list deduce const Shader* for both entries.
    for (const Shader* candidate : {static_cast<const Shader*>(&shader), &never}) {
        const Respecialized out = respecialize(*candidate, {});
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.errors, "Optimization error. The shader was not parsed successfully.\n");
    }
}

} // namespace
} // namespace pryne::test
