/*
 * Tests how Shader parses modules. A table of malformed modules is built by corrupting the cached
 * minimal module or by assembling short text around the shared prologue, mainBegin and mainEnd
 * pieces, and each case must fail with its exact standard-error text and leave the shader
 * unparsed. The remaining tests parse valid modules and inspect what parsing builds:
 * specialization slots, decorations, the id chosen to replace switch selectors, and the dependency
 * graph. For that graph they check its edges, its in- and out-degrees, and a sorted order that is
 * recomputed here without the parser's own walk.
 */
#include "modules.h"
#include "spirv_oracle.h"

#include <pryne/pryne.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace pryne::test {
namespace {

using Words = std::vector<uint32_t>;

const std::string minimalModule = prologue + mainBegin + mainEnd;

// Word 3 of the SPIR-V header is the id bound, so a case can put an id at or past the bound
// without touching any instruction; the vector is taken by value, so the cached minimal module
// stays intact.
Words withBound(Words words, uint32_t bound) {
    words[3] = bound;
    return words;
}

// The extra words land after the last instruction, so the parser reads them as one more
// instruction; in the minimal module that is instruction 17.
Words appended(Words words, std::initializer_list<uint32_t> extra) {
    words.insert(words.end(), extra);
    return words;
}

// The module is a function so it is assembled when the test body runs, not when the suite is
// instantiated, and the message is the exact standard-error text, trailing newline included.
struct RejectedCase {
    const char* name;
    std::function<Words()> module;
    std::string message;
};

// Without this, gtest would print the struct, std::function included, as raw bytes.
void PrintTo(const RejectedCase& rejected, std::ostream* out) { *out << rejected.name; }

class RejectedModule : public testing::TestWithParam<RejectedCase> {};

// A rejected module must also leave isParsed false, so a half-built shader is never taken as
// usable.
TEST_P(RejectedModule, FailsWithItsMessage) {
    const Words words = GetParam().module();
    Shader shader;
    const Parsed parsed = parseCapturing(shader, words);
    EXPECT_FALSE(parsed.ok);
    EXPECT_FALSE(shader.isParsed());
    EXPECT_EQ(parsed.errors, GetParam().message);
}

// Assembled once, on the first call; every case copies it before changing words.
const Words& minimal() {
    static const Words words = assemble(minimalModule);
    return words;
}

INSTANTIATE_TEST_SUITE_P(
    Parse, RejectedModule,
    testing::Values(
        RejectedCase{"SixteenBytes", [] { return Words(minimal().begin(), minimal().begin() + 4); },
                     "Not enough words in SPIR-V.\n"},
        RejectedCase{"WrongMagic",
                     [] {
                         Words words = minimal();
                         // Word 0 holds the magic number; any other value must be refused before
                         // the rest of the header is read.
                         words[0] = 0x03022307;
                         return words;
                     },
                     "Invalid SPIR-V Magic Number on header.\n"},
        RejectedCase{"VersionAfter16",
                     [] {
                         Words words = minimal();
                         // One above 0x10600, the highest version the message allows; the
                         // accepting test below uses 0x10600 itself.
                         words[1] = 0x10601;
                         return words;
                     },
                     "SPIR-V Version is too new for the library. Max version for the library is 0x10600.\n"},
        RejectedCase{"ResultIdAtTheBound", [] { return withBound(minimal(), 4); },
                     "SPIR-V Parsing error. Invalid Result ID: 4.\n"},
        RejectedCase{"ResultIdDefinedTwice",
                     [] { return assemble(prologue + "%20 = OpConstant %4 1\n%20 = OpConstant %4 2\n" + mainBegin + mainEnd); },
                     "SPIR-V Parsing error. Invalid Result ID: 20.\n"},
        RejectedCase{"IdBoundBeyondTheLimit", [] { return withBound(minimal(), 0x400000); },
                     "SPIR-V Parsing error. Invalid ID bound: 4194304.\n"},
        RejectedCase{"TypeIdAtTheBound",
                     [] { return withBound(assemble(prologue + "%20 = OpUndef %99\n" + mainBegin + mainEnd), 50); },
                     "SPIR-V Parsing error. Invalid Type ID: 99.\n"},
        RejectedCase{"TypeUndefined", [] { return assemble(prologue + "%20 = OpUndef %30\n" + mainBegin + mainEnd); },
                     "SPIR-V Parsing error. Result 30 is not valid.\n"},
        RejectedCase{"OperandIdAtTheBound",
                     [] {
                         // A bound of 50 keeps the ids this module defines valid while placing %99
                         // past it, so the out-of-range error fires; OperandUndefined uses an id
                         // under the bound that nothing defines, which gives the other message.
                         return withBound(
                             assemble(prologue + "%20 = OpConstant %4 1\n" + mainBegin + "%21 = OpIAdd %4 %20 %99\n" + mainEnd),
                             50);
                     },
                     "SPIR-V Parsing error. Invalid Operand ID: 99.\n"},
        RejectedCase{"OperandUndefined",
                     [] { return assemble(prologue + "%20 = OpConstant %4 1\n" + mainBegin + "%21 = OpIAdd %4 %20 %40\n" + mainEnd); },
                     "SPIR-V Parsing error. Result 40 is not valid.\n"},
        RejectedCase{"PhiParentNotALabel",
                     [] {
                         // OpPhi operands come in value and parent pairs, and here the parent is
                         // the constant %20 rather than a label.
                         return assemble(prologue + "%20 = OpConstant %4 1\n" + mainBegin + "OpBranch %11\n%11 = OpLabel\n" +
                                         "%21 = OpPhi %4 %20 %20\n" + mainEnd);
                     },
                     "SPIR-V Parsing error. Invalid Parent ID: 20.\n"},
        RejectedCase{"BranchToANonLabel",
                     [] { return assemble(prologue + "%20 = OpConstant %4 1\n" + mainBegin + "OpBranch %20\n" + mainEnd); },
                     "SPIR-V Parsing error. Invalid Operand ID: 20.\n"},
        RejectedCase{"SpecConstantTrue",
                     [] { return assemble(prologue + "%20 = OpSpecConstantTrue %5\n" + mainBegin + mainEnd); },
                     "OpSpecConstantTrue is not supported yet.\n"},
        RejectedCase{"SpecConstantOp",
                     [] {
                         // The OpSpecConstant only serves as an operand, so the rejection comes
                         // from OpSpecConstantOp itself.
                         return assemble(prologue + "%20 = OpSpecConstant %4 1\n%21 = OpSpecConstantOp %4 IAdd %20 %20\n" +
                                         mainBegin + mainEnd);
                     },
                     "OpSpecConstantOp is not supported yet.\n"},
        RejectedCase{"SwitchWithoutIntegerConstant",
                     [] {
                         // The module holds no integer OpConstant, so the parser finds nothing to
                         // stand in for the switch selector.
                         return assemble(prologue + "%20 = OpUndef %4\n" + mainBegin +
                                         "OpSelectionMerge %11 None\nOpSwitch %20 %11\n%11 = OpLabel\n" + mainEnd);
                     },
                     "Unable to find an OpConstantInt to use as replacement for switches. Adding this instruction "
                     "automatically is not supported yet.\n"},
        RejectedCase{"LoopHeaderPhiFedFromTheBody",
                     [] {
                         // The phi %30 takes %31 from the continue block %13, and %31 is computed
                         // from %30, so the dependency graph has a cycle that the sort cannot
                         // order.
                         return assemble(prologue + "%20 = OpConstant %4 0\n%21 = OpConstant %4 1\n%22 = OpConstant %4 4\n" +
                                         mainBegin + R"(
OpBranch %11
%11 = OpLabel
%30 = OpPhi %4 %20 %10 %31 %13
OpLoopMerge %12 %13 None
OpBranch %14
%14 = OpLabel
%32 = OpULessThan %5 %30 %22
OpBranchConditional %32 %13 %12
%13 = OpLabel
%31 = OpIAdd %4 %30 %21
OpBranch %11
%12 = OpLabel
)" + mainEnd);
                     },
                     "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph (possibly from "
                     "loop operations).\n"},
        RejectedCase{"WordCountZero", [] { return appended(minimal(), {0u}); },
                     "SPIR-V Parsing error. Instruction 17 has a word count of 0.\n"},
        RejectedCase{"InstructionPastTheEnd",
                     [] {
                         Words words = minimal();
                         // The last word of the minimal module is its OpFunctionEnd, whose word
                         // count is 1; a count of 2 makes it claim one word beyond the module.
                         words.back() = (2u << 16) | SpvOpFunctionEnd;
                         return words;
                     },
                     "SPIR-V Parsing error. Instruction 16 reaches past the end of the module.\n"},
        RejectedCase{"InstructionTooShortForItsOperands",
                     [] { return appended(minimal(), {(3u << 16) | SpvOpTypeInt, 30, 32}); },
                     "SPIR-V Parsing error. Instruction 17 (OpTypeInt) has too few words.\n"},
        RejectedCase{"SpecIdDecorationWithoutItsId",
                     [] {
                         Words words = assemble(prologue + "OpDecorate %20 RelaxedPrecision\n%20 = OpSpecConstant %4 1\n" +
                                                mainBegin + mainEnd);
                         // RelaxedPrecision (0) becomes SpecId (1), leaving no literal for the id.
                         for (size_t index = 5; index < words.size(); index += words[index] >> 16) {
                             // The walk starts after the five-word header and steps by the word
                             // count in the high half; word index+1 is the target, and index+2 is
                             // the decoration kind that gets patched.
                             if ((words[index] & 0xFFFF) == SpvOpDecorate && words[index + 2] == SpvDecorationRelaxedPrecision) {
                                 words[index + 2] = SpvDecorationSpecId;
                             }
                         }
                         return words;
                     },
                     "SPIR-V Parsing error. Instruction 13 (OpDecorate) has too few words.\n"},
        RejectedCase{"SpecIdBeyondTheLimit",
                     [] { return assemble(prologue + "OpDecorate %20 SpecId 70000\n%20 = OpSpecConstant %4 1\n" + mainBegin + mainEnd); },
                     "SPIR-V Parsing error. Specialization ID 70000 is too large.\n"}),
    [](const testing::TestParamInfo<RejectedCase>& info) { return info.param.name; });

// 0x10600 is the boundary that VersionAfter16 goes one past; an empty Shader also reports no
// switch replacement.
TEST(ShaderParse, AcceptsVersion16AndAnEmptyShaderIsUnparsed) {
    Shader empty;
    EXPECT_FALSE(empty.isParsed());
    EXPECT_EQ(empty.switchReplacementId, none);

    Words words = minimal();
    words[1] = 0x10600;
    Shader shader;
    EXPECT_TRUE(parseCapturing(shader, words).ok);
    EXPECT_TRUE(shader.isParsed());
    // The minimal module has 17 instructions, numbered 0 to 16, which is why the appended-word
    // cases report instruction 17.
    EXPECT_EQ(shader.instructions.size(), 17u);

    // clear returns the shader to the empty state: unparsed, no instructions and no word pointer.
    shader.clear();
    EXPECT_FALSE(shader.isParsed());
    EXPECT_TRUE(shader.instructions.empty());
    EXPECT_EQ(shader.words, nullptr);
}

TEST(ShaderParse, RefusesMisalignedData) {
    // Copying to offset 1 gives a pointer that is not 4-byte aligned; parse is called directly
    // because parseCapturing only takes a word vector.
    std::vector<uint8_t> bytes(minimal().size() * 4 + 1);
    std::memcpy(bytes.data() + 1, minimal().data(), minimal().size() * 4);
    Shader shader;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shader.parse(bytes.data() + 1, minimal().size() * 4));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SPIR-V data is not aligned to 4 bytes.\n");
}

TEST(ShaderParse, SpecIdSevenMakesEightEntriesAndTheFirstIntegerConstantReplacesSwitches) {
    const Words words = assemble(prologue + R"(
OpDecorate %22 SpecId 7
%20 = OpConstant %7 1.5
%21 = OpConstant %6 -3
%22 = OpSpecConstant %4 9
%23 = OpConstant %4 5
)" + mainBegin + "OpSelectionMerge %11 None\nOpSwitch %22 %11 5 %11\n%11 = OpLabel\n" + mainEnd);
    Shader shader;
    ASSERT_TRUE(parseCapturing(shader, words).ok);

    // The table is indexed by specialization id, so its size is the largest id plus one: SpecId 7
    // gives 8 slots, and ids 0 to 6 stay empty.
    ASSERT_EQ(shader.specializations.size(), 8u);
    for (uint32_t id = 0; id < 7; ++id) {
        EXPECT_EQ(shader.specializations[id].constantInstruction, none) << id;
        EXPECT_EQ(shader.specializations[id].decorationInstruction, none) << id;
    }
    EXPECT_EQ(shader.specializations[7].constantInstruction, shader.results[22].instructionIndex);
    // The decoration slot holds the index of the OpDecorate instruction, while the constant slot
    // holds the index of the spec constant's instruction.
    EXPECT_EQ(shader.specializations[7].decorationInstruction, 13u);
    // The float constant comes first, the signed one is the first of an integer type.
    EXPECT_EQ(shader.switchReplacementId, 21u);
    ASSERT_EQ(shader.decorations.size(), 2u);
    // Decorations are recorded in file order: one from the shared prologue at instruction 4, then
    // the added SpecId at 13.
    EXPECT_EQ(shader.decorations[0].instructionIndex, 4u);
    EXPECT_EQ(shader.decorations[1].instructionIndex, 13u);
}

// Levels recomputed by relaxation, independently of the parser's stack walk.
std::vector<uint32_t> levelsByRelaxation(const Shader& shader) {
    // Each instruction's level is the longest chain of edges leading to it, with roots at 0;
    // passes repeat until nothing rises, which ends because the parser has already rejected
    // cycles. For the chain %20, OpIAdd, OpPhi the levels come out 0, 1 and 2.
    std::vector<uint32_t> levels(shader.instructions.size(), 0);
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t source = 0; source < shader.instructions.size(); ++source) {
            for (uint32_t node = shader.instructions[source].firstListNode; node != none;
                 node = shader.listNodes[node].nextNode) {
                uint32_t& level = levels[shader.listNodes[node].instructionIndex];
                if (level < levels[source] + 1) {
                    level = levels[source] + 1;
                    changed = true;
                }
            }
        }
    }
    return levels;
}

TEST(ShaderParse, SortedOrderListsLevelsInFileOrderAfterEveryDependency) {
    const Words words = readCompiledShader("branches.frag.legal");
    Shader shader;
    ASSERT_TRUE(parseCapturing(shader, words).ok);
    const size_t count = shader.instructions.size();
    ASSERT_EQ(shader.sortedOrder.size(), count);

    // position is the inverse of sortedOrder, and a second visit to any index fails, which
    // together prove sortedOrder is a permutation.
    std::vector<uint32_t> position(count, none);
    for (uint32_t index = 0; index < count; ++index) {
        ASSERT_EQ(position[shader.sortedOrder[index]], none) << "listed twice";
        position[shader.sortedOrder[index]] = index;
    }
    std::vector<uint32_t> inDegrees(count, 0);
    std::vector<uint32_t> outDegrees(count, 0);
    for (uint32_t source = 0; source < count; ++source) {
        for (uint32_t node = shader.instructions[source].firstListNode; node != none; node = shader.listNodes[node].nextNode) {
            const uint32_t target = shader.listNodes[node].instructionIndex;
            // Every edge must point forward in the order, meaning each instruction comes after all
            // that it depends on.
            EXPECT_LT(position[source], position[target]) << source << " -> " << target;
            ++outDegrees[source];
            ++inDegrees[target];
        }
    }
    EXPECT_EQ(shader.inDegrees, inDegrees);
    EXPECT_EQ(shader.outDegrees, outDegrees);

    const std::vector<uint32_t> levels = levelsByRelaxation(shader);
    for (uint32_t index = 1; index < count; ++index) {
        const uint32_t previous = shader.sortedOrder[index - 1];
        const uint32_t current = shader.sortedOrder[index];
        // Adjacent entries must rise in level, and within a level they must keep file order.
        ASSERT_TRUE(levels[previous] < levels[current] || (levels[previous] == levels[current] && previous < current))
            << "position " << index;
    }
}

TEST(ShaderParse, EdgesRunFromTypesOperandsParentsAndToNamedLabels) {
    const Words words = assemble(prologue + "%20 = OpConstant %4 1\n%21 = OpConstantTrue %5\n" + mainBegin + R"(
OpSelectionMerge %12 None
OpBranchConditional %21 %11 %12
%11 = OpLabel
%22 = OpIAdd %4 %20 %20
OpBranch %12
%12 = OpLabel
%23 = OpPhi %4 %20 %10 %22 %11
)" + mainEnd);
    Shader shader;
    ASSERT_TRUE(parseCapturing(shader, words).ok);
    auto index = [&](uint32_t id) { return shader.results[id].instructionIndex; };
    auto edges = [&](uint32_t from) {
        std::vector<uint32_t> targets;
        for (uint32_t node = shader.instructions[from].firstListNode; node != none; node = shader.listNodes[node].nextNode) {
            targets.push_back(shader.listNodes[node].instructionIndex);
        }
        std::sort(targets.begin(), targets.end());
        return targets;
    };
    // %10 is the label that opens main, so the two instructions after it are the OpSelectionMerge
    // and the OpBranchConditional.
    const uint32_t merge = index(10) + 1;
    const uint32_t branch = index(10) + 2;
    // %20 feeds the add twice and the phi once.
    EXPECT_EQ(edges(index(20)), (std::vector<uint32_t>{index(22), index(22), index(23)}));
    EXPECT_EQ(edges(merge), (std::vector<uint32_t>{index(12)}));
    // The conditional branch leads to both targets, while the condition %21 adds an edge from the
    // constant to the branch, not from the branch.
    EXPECT_EQ(edges(branch), (std::vector<uint32_t>{index(11), index(12)}));
    // Parent labels lead to the phi; the label %12 is named by the merge, the
    // conditional branch and the branch of %11.
    EXPECT_EQ(edges(index(11)), (std::vector<uint32_t>{index(23)}));
    EXPECT_EQ(shader.inDegrees[index(12)], 3u);
    // Phis are also listed on their own, by instruction index.
    ASSERT_EQ(shader.phis.size(), 1u);
    EXPECT_EQ(shader.phis[0].instructionIndex, index(23));
}

} // namespace
} // namespace pryne::test
