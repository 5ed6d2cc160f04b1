/*
 * Tells which words of an instruction hold id operands, for the opcodes that have any.
 * operandLayout maps each opcode to an OperandLayout, with a fallback that covers runs of binary
 * operations by opcode range. SpvHasOperands hands its five fields to callers through references.
 * An opcode that matches nothing returns false, so no id operands are described for it.
 */
#include <pryne/pryne.h>

namespace pryne {

namespace {

// One description serves every instruction of its opcode; fields are word positions or counts
// within the instruction, with none as the open-ended or absent value.
struct OperandLayout {
    uint32_t index;   // first operand word
    uint32_t count;   // entries, none = until the end
    uint32_t stride;  // words per entry
    uint32_t skip;    // ids before the one literal entry, none = no literal
    bool skipString;  // the literal is a nul-terminated string
};

constexpr OperandLayout layout(uint32_t index, uint32_t count, uint32_t stride = 1, uint32_t skip = none,
                               bool skipString = false) {
    return {index, count, stride, skip, skipString};
}

bool operandLayout(SpvOp opCode, OperandLayout& out) {
    switch (opCode) {
    case SpvOpExtInst:
        out = layout(3, none, 1, 1);  // the set, then the instruction number, then ids
        return true;
    case SpvOpEntryPoint:
        out = layout(2, none, 1, 1, true);  // the function, its name, then the interface
        return true;
    case SpvOpExecutionMode:
    case SpvOpDecorate:
    case SpvOpMemberDecorate:
    case SpvOpBranchConditional:
    case SpvOpSwitch:
    case SpvOpReturnValue:
        // Only word 1 is described: the decoration or execution-mode target, the condition, the
        // selector or the returned value.
        out = layout(1, 1);
        return true;
    case SpvOpTypeVector:
    case SpvOpTypeImage:
    case SpvOpTypeSampledImage:
    case SpvOpTypeRuntimeArray:
        // Word 2 is the single type these refer to.
        out = layout(2, 1);
        return true;
    case SpvOpTypeArray:
        // Element type at word 2, then the length at word 3, which is itself an id.
        out = layout(2, 2);
        return true;
    case SpvOpTypeStruct:
    case SpvOpTypeFunction:
        out = layout(2, none);
        return true;
    case SpvOpTypePointer:
    case SpvOpLoad:
    case SpvOpCompositeExtract:
    case SpvOpCopyObject:
    case SpvOpTranspose:
    case SpvOpImage:
    case SpvOpImageQueryLevels:
    case SpvOpConvertFToU:
    case SpvOpConvertFToS:
    case SpvOpConvertSToF:
    case SpvOpConvertUToF:
    case SpvOpBitcast:
    case SpvOpSNegate:
    case SpvOpFNegate:
    case SpvOpAny:
    case SpvOpAll:
    case SpvOpLogicalNot:
    case SpvOpNot:
    case SpvOpBitReverse:
    case SpvOpBitCount:
    case SpvOpDPdx:
    case SpvOpDPdy:
    case SpvOpFwidth:
    case SpvOpCopyLogical:
        // Result type and result id fill words 1 and 2, so the one operand is word 3; for
        // OpTypePointer, word 2 is a storage class and word 3 the pointee type.
        out = layout(3, 1);
        return true;
    case SpvOpConstantComposite:
    case SpvOpFunctionCall:
    case SpvOpAccessChain:
    case SpvOpCompositeConstruct:
        out = layout(3, none);
        return true;
    case SpvOpFunction:
    case SpvOpVariable:
        // Word 3 is a literal (function control or storage class), so the one id is at word 4.
        out = layout(4, 1);
        return true;
    case SpvOpStore:
        out = layout(1, 2);
        return true;
    case SpvOpVectorShuffle:
    case SpvOpCompositeInsert:
    case SpvOpSampledImage:
    case SpvOpImageQuerySizeLod:
        out = layout(3, 2);
        return true;
    case SpvOpImageSampleImplicitLod:
    case SpvOpImageSampleExplicitLod:
    case SpvOpImageSampleProjImplicitLod:
    case SpvOpImageSampleProjExplicitLod:
    case SpvOpImageFetch:
    case SpvOpImageRead:
        out = layout(3, none, 1, 2);  // image and coordinate, the operands mask, then the operands
        return true;
    case SpvOpImageSampleDrefImplicitLod:
    case SpvOpImageSampleDrefExplicitLod:
    case SpvOpImageSampleProjDrefImplicitLod:
    case SpvOpImageSampleProjDrefExplicitLod:
    case SpvOpImageGather:
    case SpvOpImageDrefGather:
        // The depth reference or gather component adds a third id before the operands mask.
        out = layout(3, none, 1, 3);
        return true;
    case SpvOpImageWrite:
        // With no result words, the image, coordinate and texel are words 1 to 3, then the mask.
        out = layout(1, none, 1, 3);
        return true;
    case SpvOpSelect:
    case SpvOpBitFieldSExtract:
    case SpvOpBitFieldUExtract:
        out = layout(3, 3);
        return true;
    case SpvOpBitFieldInsert:
        out = layout(3, 4);
        return true;
    case SpvOpPhi:
        out = layout(3, none, 2);  // the values; the parents are words 4, 6, ...
        return true;
    default:
        break;
    }
    const uint32_t code = opCode;
    // The ranges rely on SPIR-V numbering these two-operand operations in contiguous runs; each
    // takes its ids at words 3 and 4.
    const bool binary = (code >= SpvOpIAdd && code <= SpvOpSMulExtended) ||
                        (code >= SpvOpLogicalEqual && code <= SpvOpLogicalAnd) ||
                        (code >= SpvOpIEqual && code <= SpvOpFUnordGreaterThanEqual) ||
                        (code >= SpvOpShiftRightLogical && code <= SpvOpBitwiseAnd);
    if (binary) {
        out = layout(3, 2);
        return true;
    }
    return false;
}

} // namespace

// Leaves the outputs untouched when the opcode has no layout.
bool SpvHasOperands(SpvOp opCode, uint32_t& operandWordIndex, uint32_t& operandWordCount, uint32_t& operandWordStride,
                    uint32_t& operandWordSkip, bool& operandWordSkipString) {
    OperandLayout found{};
    if (!operandLayout(opCode, found)) {
        return false;
    }
    operandWordIndex = found.index;
    operandWordCount = found.count;
    operandWordStride = found.stride;
    operandWordSkip = found.skip;
    operandWordSkipString = found.skipString;
    return true;
}

} // namespace pryne
