/*
 * Trims each OpPhi to the value and parent pairs whose parent block still ends in a branch to the
 * phi's block. The block is found by scanning back over phis to its label, and each parent by
 * scanning forward from its label to its first live terminator. Dropped values lose one use
 * through optimizerReduceResultDegrees, which can delete them in turn.
 */
#include "pryne_optimizer_context.h"
#include "pryne_report.h"
#include "pryne_walk.h"

namespace pryne {

namespace {

std::vector<uint32_t>& threadPhiIdStack() {
    thread_local std::vector<uint32_t> stack;
    return stack;
}

// The label of the block holding the phi: the nearest label before it, past
// the phis (and deleted instructions) ahead of it in the block.
uint32_t findBlockLabel(const OptimizerContext& context, uint32_t phiInstructionIndex) {
    // Starts at the phi itself; the unsigned post-decrement ends the loop after index 0.
    for (uint32_t index = phiInstructionIndex + 1; index-- > 0;) {
        if (context.isDeleted(index)) {
            continue;
        }
        const uint32_t* words = context.words.data() + context.shader.instructions[index].wordIndex;
        const uint32_t opcode = opcodeOf(words[0]);
        if (opcode == SpvOpLabel) {
            return words[1];
        }
        if (opcode != SpvOpPhi) {
            break;
        }
    }
    return none;
}

// True when the block of `parentLabel` still ends in a branch to `blockLabel`.
bool stillBranchesTo(const OptimizerContext& context, uint32_t parentLabel, uint32_t blockLabel) {
    const uint32_t parent = context.definition(parentLabel);
    if (parent == none || context.isDeleted(parent)) {
        return false;
    }
    const uint32_t end = uint32_t(context.shader.instructions.size());
    // Reaching another label or the function end before a terminator means the parent's block has
    // no live terminator left.
    for (uint32_t index = parent; index < end; ++index) {
        if (context.isDeleted(index)) {
            continue;
        }
        const uint32_t* words = context.words.data() + context.shader.instructions[index].wordIndex;
        const uint32_t opcode = opcodeOf(words[0]);
        if (index != parent && (opcode == SpvOpLabel || opcode == SpvOpFunctionEnd)) {
            return false;
        }
        if (!isBlockTerminator(opcode)) {
            continue;
        }
        bool names = false;
        // Stops at the first match, so a switch naming the block several times counts once.
        forEachNamedLabel(wordCountOf(words[0]), opcode, [&](uint32_t label) {
            names = words[label] == blockLabel;
            return !names;
        });
        return names;
    }
    return false;
}

} // namespace

bool optimizerCompactPhi(uint32_t phiInstructionIndex, OptimizerContext& context) {
    const uint32_t blockLabel = findBlockLabel(context, phiInstructionIndex);
    if (blockLabel == none) {
        return fail("Unable to find a label before OpPhi.\n");
    }
    uint32_t* words = context.instructionWords(phiInstructionIndex);
    const uint32_t count = wordCountOf(words[0]);
    std::vector<uint32_t>& dropped = threadPhiIdStack();
    dropped.clear();
    uint32_t kept = 3;
    for (uint32_t pair = 3; pair + 1 < count; pair += 2) {
        const uint32_t value = words[pair];
        const uint32_t parent = words[pair + 1];
        if (stillBranchesTo(context, parent, blockLabel)) {
            // kept never passes pair, so sliding pairs down overwrites none not yet read.
            words[kept] = value;
            words[kept + 1] = parent;
            kept += 2;
        } else {
            dropped.push_back(value);
        }
    }
    // E.g. 7 words with the second pair dropped: kept is 5, the first word says 5, words 5 and 6
    // become deleted.
    if (kept != count) {
        words[0] = firstWordOf(SpvOpPhi, kept);
        const size_t start = context.shader.instructions[phiInstructionIndex].wordIndex;
        context.deleteWords(start + kept, start + count);
    }
    // Each dropped value loses this phi's use.
    optimizerReduceResultDegrees(context, dropped);
    return true;
}

} // namespace pryne
