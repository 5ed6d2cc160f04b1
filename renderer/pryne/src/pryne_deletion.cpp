/*
 * Deletes code that a folded branch has made unreachable, and values left with no users.
 * optimizerEvaluateTerminator rewrites a branch or switch whose condition is known into a
 * single-target form, then lowers the in-degree of each label it no longer reaches. A label whose
 * in-degree reaches zero has its block removed by deleteBlock, which pushes the labels that block
 * named back onto the label stack. Each deleted instruction pushes its id operands onto an id
 * stack, and optimizerReduceResultDegrees deletes a definition once its out-degree reaches zero.
 * The work stacks are thread_local, so threads optimizing at the same time never share them.
 */
#include "pryne_optimizer_context.h"
#include "pryne_walk.h"

namespace pryne {

namespace {

// The stack is reused across calls so each thread keeps a single allocation; users clear it before
// use.
std::vector<uint32_t>& threadIdStack() {
    thread_local std::vector<uint32_t> stack;
    return stack;
}

std::vector<uint32_t>& threadLabelStack() {
    thread_local std::vector<uint32_t> stack;
    return stack;
}

// The stack of terminator folding is its own: reducing label degrees uses the
// shared one.
std::vector<uint32_t>& threadTerminatorIdStack() {
    thread_local std::vector<uint32_t> stack;
    return stack;
}

void collectLabels(const uint32_t* words, uint32_t opcode, std::vector<uint32_t>& labelStack) {
    forEachNamedLabel(wordCountOf(words[0]), opcode, [&](uint32_t index) {
        labelStack.push_back(words[index]);
        return true;
    });
}

// Deletes the block starting at the label instruction: every instruction up to
// and including its terminator, collecting the labels they name and their ids.
void deleteBlock(OptimizerContext& context, uint32_t labelInstruction, std::vector<uint32_t>& labelStack,
                 std::vector<uint32_t>& idStack) {
    const uint32_t end = uint32_t(context.shader.instructions.size());
    // Already-deleted instructions are skipped rather than treated as the block's end, so the walk
    // continues past holes left by earlier folds.
    for (uint32_t index = labelInstruction; index < end; ++index) {
        if (context.isDeleted(index)) {
            continue;
        }
        const uint32_t* words = context.instructionWords(index);
        const uint32_t opcode = opcodeOf(words[0]);
        // A block without a terminator (only in damaged modules) ends where the
        // next block or the function does.
        if (index != labelInstruction && (opcode == SpvOpLabel || opcode == SpvOpFunctionEnd)) {
            break;
        }
        // The label instruction itself is deleted as well, and so is the terminator that ends the
        // walk.
        collectLabels(words, opcode, labelStack);
        // Its ids are only queued here. Their degrees are lowered after every dead block has been
        // removed.
        optimizerDeleteCollecting(context, index, idStack);
        if (isBlockTerminator(opcode)) {
            break;
        }
    }
}

// Rewrites the words [start, end) into one instruction of `count` words whose
// first word and operands are given, deleting the rest.
void rewrite(OptimizerContext& context, size_t start, size_t end, uint32_t opcode, uint32_t operand1,
             uint32_t operand2, uint32_t count) {
    // The whole range is deleted and its first count words are reused, so count must not exceed
    // end - start. For example, a 3-word OpSelectionMerge plus a 4-word OpBranchConditional become
    // a 2-word OpBranch.
    context.deleteWords(start, end);
    uint32_t* words = context.words.data() + start;
    words[0] = firstWordOf(opcode, count);
    words[1] = operand1;
    // For a two-word instruction such as OpBranch, operand2 is not written.
    if (count > 2) {
        words[2] = operand2;
    }
}

} // namespace

void optimizerDeleteCollecting(OptimizerContext& context, uint32_t instructionIndex, std::vector<uint32_t>& idStack) {
    const uint32_t* words = context.instructionWords(instructionIndex);
    // Each occurrence of an id is pushed once, so an id used twice has its degree lowered twice.
    forEachIdOperand(words, wordCountOf(words[0]), opcodeOf(words[0]), [&](uint32_t index) {
        idStack.push_back(words[index]);
        return true;
    });
    context.deleteInstruction(instructionIndex);
}

void optimizerReduceResultDegrees(OptimizerContext& context, std::vector<uint32_t>& idStack) {
    while (!idStack.empty()) {
        const uint32_t id = idStack.back();
        idStack.pop_back();
        // Ids with no definition, or whose definition is already deleted, are ignored.
        const uint32_t instructionIndex = context.definition(id);
        if (instructionIndex == none || context.isDeleted(instructionIndex)) {
            continue;
        }
        uint32_t& degree = context.outDegrees[instructionIndex];
        // A degree already at zero is not lowered again, so it cannot wrap around.
        if (degree == 0) {
            continue;
        }
        // When the last user is gone, the definition is deleted and its own operands join the
        // stack. For example, an IAdd of two constants that only the dead branch used also
        // releases both constants.
        if (--degree == 0) {
            optimizerDeleteCollecting(context, instructionIndex, idStack);
        }
    }
}

void optimizerReduceLabelDegree(uint32_t labelId, OptimizerContext& context) {
    // Both shared stacks are cleared here, which is why the terminator fold keeps its own id
    // stack.
    std::vector<uint32_t>& labelStack = threadLabelStack();
    std::vector<uint32_t>& idStack = threadIdStack();
    labelStack.clear();
    idStack.clear();
    labelStack.push_back(labelId);
    while (!labelStack.empty()) {
        const uint32_t label = labelStack.back();
        labelStack.pop_back();
        const uint32_t instructionIndex = context.definition(label);
        if (instructionIndex == none || context.isDeleted(instructionIndex)) {
            continue;
        }
        uint32_t& degree = context.inDegrees[instructionIndex];
        if (degree == 0) {
            continue;
        }
        // A block is deleted only when its last incoming edge goes. A label still reached from
        // elsewhere just loses one degree and stays.
        if (--degree == 0) {
            deleteBlock(context, instructionIndex, labelStack, idStack);
        }
    }
    // Value degrees are lowered once, after all dead blocks are gone, over everything those blocks
    // used.
    optimizerReduceResultDegrees(context, idStack);
}

void optimizerEvaluateTerminator(uint32_t instructionIndex, OptimizerContext& context) {
    const Shader& shader = context.shader;
    const size_t start = shader.instructions[instructionIndex].wordIndex;
    const size_t end = start + context.originalWordCount(instructionIndex);
    const uint32_t* words = context.instructionWords(instructionIndex);
    const uint32_t opcode = opcodeOf(words[0]);
    const uint32_t count = wordCountOf(words[0]);
    const uint32_t condition = words[1];
    // The value is used as known, so the condition (for OpSwitch, the selector at word 1) must
    // already resolve to a constant.
    const uint32_t value = context.resolutions[condition].value;
    // Blocks precede the blocks they dominate, so the only target before the
    // branch is the header of the loop it closes. Dropping that back edge
    // would leave a loop header without one, which is not valid SPIR-V: such
    // a branch stays as it is.
    auto isBackEdge = [&](uint32_t label) {
        const uint32_t target = context.definition(label);
        return target != none && target < instructionIndex;
    };

    if (opcode == SpvOpBranchConditional) {
        // A nonzero condition takes the true label at word 2; otherwise the false label at word 3
        // is taken.
        const uint32_t taken = value != 0 ? words[2] : words[3];
        const uint32_t other = value != 0 ? words[3] : words[2];
        // When both labels are equal, the branch held two edges to one label. Lowering it once
        // leaves the single edge that the OpBranch keeps.
        if (other != taken && isBackEdge(other)) {
            return;
        }
        optimizerReduceLabelDegree(other, context);
        size_t rewriteStart = start;
        // The selection this branch heads ends with it.
        if (instructionIndex > 0 && !context.isDeleted(instructionIndex - 1) &&
            shader.instructions[instructionIndex - 1].wordIndex + 3 == start) {
            const uint32_t* merge = context.instructionWords(instructionIndex - 1);
            if (opcodeOf(merge[0]) == SpvOpSelectionMerge) {
                // The merge label loses the edge that the merge instruction gave it, and the merge
                // is overwritten together with the branch.
                optimizerReduceLabelDegree(merge[1], context);
                rewriteStart = start - 3;
            }
        }
        // Lowering label degrees can reach this branch's own block and delete it; in that case
        // nothing is rewritten.
        if (!context.isDeleted(instructionIndex)) {
            rewrite(context, rewriteStart, end, SpvOpBranch, taken, 0, 2);
        }
    } else {
        const uint32_t defaultLabel = words[2];
        uint32_t chosen = none;
        // Literal and label pairs start at word 3. If a literal repeats, the last match wins
        // because the loop does not stop early.
        for (uint32_t pair = 3; pair + 1 < count; pair += 2) {
            if (words[pair] == value) {
                chosen = words[pair + 1];
            }
        }
        const uint32_t target = chosen != none ? chosen : defaultLabel;
        // The fold is abandoned if any dropped target is a back edge: the default when a case was
        // chosen, or a non-matching case that leads elsewhere.
        bool dropsBackEdge = target != defaultLabel && isBackEdge(defaultLabel);
        for (uint32_t pair = 3; pair + 1 < count; pair += 2) {
            dropsBackEdge = dropsBackEdge || (words[pair] != value && words[pair + 1] != target && isBackEdge(words[pair + 1]));
        }
        if (dropsBackEdge) {
            return;
        }
        // Each non-matching case loses one edge, even when its label is the target, because the
        // rewritten switch keeps exactly one edge to that target.
        for (uint32_t pair = 3; pair + 1 < count; pair += 2) {
            if (words[pair] != value) {
                optimizerReduceLabelDegree(words[pair + 1], context);
            }
        }
        // The default loses its edge only when a case was chosen; otherwise the default is itself
        // the target.
        if (chosen != none) {
            optimizerReduceLabelDegree(defaultLabel, context);
        }
        if (!context.isDeleted(instructionIndex)) {
            // The result is a 3-word switch with only a default: a constant selector taken from
            // the module, and the target. For example, a 7-word switch with two cases shrinks to 3
            // words.
            rewrite(context, start, end, SpvOpSwitch, shader.switchReplacementId, target, 3);
            // The new selector is a new use of that constant, so its out-degree rises to keep
            // later reductions from deleting it.
            ++context.outDegrees[context.definition(shader.switchReplacementId)];
        }
    }

    std::vector<uint32_t>& idStack = threadTerminatorIdStack();
    idStack.clear();
    // The condition has lost its use by the branch. Dropping that use can delete the whole
    // computation that fed it.
    idStack.push_back(condition);
    optimizerReduceResultDegrees(context, idStack);
}

} // namespace pryne
