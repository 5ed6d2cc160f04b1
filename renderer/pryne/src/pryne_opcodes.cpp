/*
 * Answers opcode questions for parsing and optimizing. Name and minimum word count come from a
 * binary search of opcodeTable, support comes from a list of inclusive ranges, and result shape
 * comes from the SPIR-V header's SpvHasResultAndType helper. An opcode missing from the table gets
 * the name "Unknown" and a minimum of 0 words.
 */
#include "pryne_opcodes.h"

#include <algorithm>

namespace pryne {

namespace {

// lower_bound requires opcodeTable to be sorted by ascending opcode; an entry out of order can go
// unfound.
const OpcodeInfo* findOpcode(uint32_t opcode) {
    const OpcodeInfo* end = opcodeTable + opcodeTableSize;
    const OpcodeInfo* found =
        std::lower_bound(opcodeTable, end, opcode, [](const OpcodeInfo& info, uint32_t value) { return info.opcode < value; });
    return found != end && found->opcode == opcode ? found : nullptr;
}

// Inclusive ranges of the opcodes the optimizer accepts.
struct OpcodeRange {
    uint32_t first;
    uint32_t last;
};

// Each range accepts every opcode numbered between its ends, for example SpvOpName through
// SpvOpMemberName, so the list depends on the numeric order of SpvOp.
const OpcodeRange supportedOpcodes[] = {
    {SpvOpUndef, SpvOpUndef},
    {SpvOpSource, SpvOpSource},
    {SpvOpName, SpvOpMemberName},
    {SpvOpExtension, SpvOpExtInst},
    {SpvOpMemoryModel, SpvOpCapability},
    {SpvOpTypeVoid, SpvOpTypeStruct},
    {SpvOpTypePointer, SpvOpTypeFunction},
    {SpvOpConstantTrue, SpvOpConstantComposite},
    {SpvOpConstantNull, SpvOpConstantNull},
    {SpvOpSpecConstant, SpvOpSpecConstant},
    {SpvOpFunction, SpvOpFunctionCall},
    {SpvOpVariable, SpvOpVariable},
    {SpvOpLoad, SpvOpStore},
    {SpvOpAccessChain, SpvOpAccessChain},
    {SpvOpDecorate, SpvOpMemberDecorate},
    {SpvOpVectorShuffle, SpvOpTranspose},
    {SpvOpSampledImage, SpvOpImage},
    {SpvOpImageQuerySizeLod, SpvOpImageQuerySizeLod},
    {SpvOpImageQueryLevels, SpvOpImageQueryLevels},
    {SpvOpConvertFToU, SpvOpConvertUToF},
    {SpvOpBitcast, SpvOpBitcast},
    {SpvOpSNegate, SpvOpSMulExtended},
    {SpvOpAny, SpvOpAll},
    {SpvOpLogicalEqual, SpvOpFUnordGreaterThanEqual},
    {SpvOpShiftRightLogical, SpvOpBitCount},
    {SpvOpDPdx, SpvOpFwidth},
    {SpvOpPhi, SpvOpUnreachable},
    {SpvOpCopyLogical, SpvOpCopyLogical},
};

} // namespace

const char* opcodeName(uint32_t opcode) {
    const OpcodeInfo* info = findOpcode(opcode);
    return info != nullptr ? info->name : "Unknown";
}

uint32_t minimumWordCount(uint32_t opcode) {
    const OpcodeInfo* info = findOpcode(opcode);
    return info != nullptr ? info->minimumWordCount : 0;
}

bool isSupported(uint32_t opcode) {
    // A linear scan over the ranges, so their order in the list does not matter.
    return std::any_of(std::begin(supportedOpcodes), std::end(supportedOpcodes),
                       [opcode](const OpcodeRange& range) { return opcode >= range.first && opcode <= range.last; });
}

ResultShape resultShape(uint32_t opcode) {
    ResultShape shape;
    // Opcodes the helper does not know come back with neither a result nor a result type.
    SpvHasResultAndType(static_cast<SpvOp>(opcode), &shape.hasResult, &shape.hasResultType);
    return shape;
}

} // namespace pryne
