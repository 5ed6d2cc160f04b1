// Walks over the ids an instruction refers to, shared by the parser and the
// optimizer so that both read operands and labels from the same positions.
#pragma once

#include <pryne/pryne.h>

#include <cstring>

namespace pryne {

// Words a nul-terminated string at `word` occupies, looking no further than
// `available` words (an unterminated string runs to the end of the instruction).
inline uint32_t stringWordCount(const uint32_t* word, uint32_t available) {
    const size_t length = strnlen(reinterpret_cast<const char*>(word), size_t(available) * 4);
    return uint32_t((length + 4) / 4);
}

// Calls visit(word index) for each id operand of the instruction (operand table
// of SpvHasOperands), stopping at the end of the instruction. Returns false as
// soon as visit does.
template <typename Visit>
bool forEachIdOperand(const uint32_t* words, uint32_t count, uint32_t opcode, Visit&& visit) {
    uint32_t index = 0;
    uint32_t entries = 0;
    uint32_t stride = 0;
    uint32_t idsBeforeLiteral = 0;
    bool literalIsString = false;
    if (!SpvHasOperands(static_cast<SpvOp>(opcode), index, entries, stride, idsBeforeLiteral, literalIsString)) {
        return true;
    }
    for (uint32_t entry = 0; (entries == none || entry < entries) && index < count; ++entry) {
        if (idsBeforeLiteral == 0) {
            index += literalIsString ? stringWordCount(words + index, count - index) : 1;
            idsBeforeLiteral = none;
            continue;
        }
        if (!visit(index)) {
            return false;
        }
        index += stride;
        if (idsBeforeLiteral != none) {
            --idsBeforeLiteral;
        }
    }
    return true;
}

// Calls visit(word index) for each block label a branch or merge instruction
// names: OpBranch and OpSelectionMerge word 1, OpLoopMerge words 1 and 2,
// OpBranchConditional words 2 and 3, OpSwitch word 2 and every second word
// after it. Returns false as soon as visit does.
template <typename Visit>
bool forEachNamedLabel(uint32_t count, uint32_t opcode, Visit&& visit) {
    uint32_t first = 0;
    uint32_t last = 0;  // exclusive
    uint32_t step = 1;
    switch (opcode) {
    case SpvOpBranch:
    case SpvOpSelectionMerge:
        first = 1, last = 2;
        break;
    case SpvOpLoopMerge:
        first = 1, last = 3;
        break;
    case SpvOpBranchConditional:
        first = 2, last = 4;
        break;
    case SpvOpSwitch:
        first = 2, last = count, step = 2;
        break;
    default:
        return true;
    }
    for (uint32_t index = first; index < last && index < count; index += step) {
        if (!visit(index)) {
            return false;
        }
    }
    return true;
}

} // namespace pryne
