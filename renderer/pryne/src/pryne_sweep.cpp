// Use counts alone leave dead code behind that is not valid SPIR-V: a loop
// inside a deleted branch keeps its header alive through its own back edge, a
// function whose last call was deleted loses only its OpFunction instruction,
// and a merge block or continue target that no branch reaches any more keeps
// branches into blocks that were deleted. This pass follows the branches left
// from each function's entry, deletes the blocks they no longer reach and whole
// functions nothing calls, and reduces the blocks that structured control flow
// still names (merge blocks, continue targets) but no branch reaches to their
// canonical form: OpUnreachable, or a branch back to the loop header.
#include "pryne_optimizer_context.h"
#include "pryne_walk.h"

namespace pryne {

namespace {

struct Range {
    uint32_t first;  // the OpFunction
    uint32_t last;   // the OpFunctionEnd
};

enum : uint8_t { notReached = 0, kept = 1, entered = 2 };

struct SweepScratch {
    std::vector<Range> functions;
    std::vector<uint8_t> reached;        // by instruction index of a label: notReached, kept or entered
    std::vector<uint32_t> loopHeaderOf;  // by instruction index of a continue target: its header's label id
    std::vector<uint32_t> pending;
    std::vector<uint32_t> idStack;
};

SweepScratch& threadSweepScratch() {
    thread_local SweepScratch scratch;
    return scratch;
}

void findFunctions(const OptimizerContext& context, std::vector<Range>& functions) {
    functions.clear();
    uint32_t first = none;
    for (uint32_t index = 0; index < context.shader.instructions.size(); ++index) {
        const uint32_t opcode = context.originalOpcode(index);
        if (opcode == SpvOpFunction) {
            first = index;
        } else if (opcode == SpvOpFunctionEnd && first != none) {
            functions.push_back({first, index});
            first = none;
        }
    }
}

// Deletes every instruction of [first, last] still present; true if any was.
bool deleteRange(OptimizerContext& context, uint32_t first, uint32_t last, std::vector<uint32_t>& idStack) {
    bool deleted = false;
    for (uint32_t index = first; index <= last; ++index) {
        if (!context.isDeleted(index)) {
            optimizerDeleteCollecting(context, index, idStack);
            deleted = true;
        }
    }
    return deleted;
}

// Marks the blocks reachable from the function's entry block as entered and the
// blocks their merge instructions name as kept (structured control flow needs
// them even when no branch leads there).
void markReached(OptimizerContext& context, const Range& function, SweepScratch& scratch) {
    scratch.pending.clear();
    for (uint32_t index = function.first; index <= function.last; ++index) {
        if (!context.isDeleted(index) && context.originalOpcode(index) == SpvOpLabel) {
            scratch.reached[index] = entered;
            scratch.pending.push_back(index);
            break;
        }
    }
    while (!scratch.pending.empty()) {
        const uint32_t label = scratch.pending.back();
        scratch.pending.pop_back();
        for (uint32_t index = label + 1; index < function.last; ++index) {
            if (context.isDeleted(index)) {
                continue;
            }
            const uint32_t* words = context.instructionWords(index);
            const uint32_t opcode = opcodeOf(words[0]);
            if (opcode == SpvOpLabel) {
                break;
            }
            forEachNamedLabel(wordCountOf(words[0]), opcode, [&](uint32_t word) {
                const uint32_t target = context.definition(words[word]);
                if (target == none || context.isDeleted(target)) {
                    return true;
                }
                if (opcode == SpvOpLoopMerge && word == 2) {
                    scratch.loopHeaderOf[target] = context.instructionWords(label)[1];
                }
                if (scratch.reached[target] == entered) {
                    return true;
                }
                if (isBlockTerminator(opcode)) {
                    scratch.reached[target] = entered;
                    scratch.pending.push_back(target);
                } else {
                    scratch.reached[target] = kept;
                }
                return true;
            });
            if (isBlockTerminator(opcode)) {
                break;
            }
        }
    }
}

// Reduces the kept block [label, end) to its label and one terminator: a branch
// to its loop header for a continue target, else OpUnreachable. True if the
// block changed.
bool reduceKeptBlock(OptimizerContext& context, uint32_t label, uint32_t end, uint32_t loopHeader,
                     std::vector<uint32_t>& idStack) {
    const uint32_t opcode = loopHeader != none ? SpvOpBranch : SpvOpUnreachable;
    const uint32_t count = loopHeader != none ? 2 : 1;
    // The new terminator takes the place of the first instruction long enough
    // that defines no id (an id's definition must never change under its users).
    uint32_t slot = none;
    uint32_t present = 0;
    for (uint32_t index = label + 1; index < end; ++index) {
        if (context.isDeleted(index)) {
            continue;
        }
        ++present;
        if (slot == none && context.originalWordCount(index) >= count &&
            !resultShape(context.originalOpcode(index)).hasResult) {
            slot = index;
        }
    }
    if (slot == none) {
        return false;  // too short to hold the branch: left as it is
    }
    const uint32_t* words = context.instructionWords(slot);
    if (present == 1 && words[0] == firstWordOf(opcode, count) && (count == 1 || words[1] == loopHeader)) {
        return false;
    }
    for (uint32_t index = label + 1; index < end; ++index) {
        if (!context.isDeleted(index)) {
            optimizerDeleteCollecting(context, index, idStack);
        }
    }
    uint32_t* rewritten = context.instructionWords(slot);
    rewritten[0] = firstWordOf(opcode, count);
    if (count == 2) {
        rewritten[1] = loopHeader;
    }
    return true;
}

bool sweepFunction(OptimizerContext& context, const Range& function, SweepScratch& scratch) {
    if (context.isDeleted(function.first)) {
        return deleteRange(context, function.first, function.last, scratch.idStack);
    }
    markReached(context, function, scratch);
    bool changed = false;
    uint32_t blockStart = none;
    auto finishBlock = [&](uint32_t end) {
        if (blockStart == none) {
            return;
        }
        if (scratch.reached[blockStart] == notReached) {
            changed = deleteRange(context, blockStart, end - 1, scratch.idStack) || changed;
        } else if (scratch.reached[blockStart] == kept) {
            changed = reduceKeptBlock(context, blockStart, end, scratch.loopHeaderOf[blockStart], scratch.idStack) ||
                      changed;
        }
    };
    for (uint32_t index = function.first; index < function.last; ++index) {
        if (context.originalOpcode(index) == SpvOpLabel) {
            finishBlock(index);
            blockStart = index;
        }
    }
    finishBlock(function.last);
    return changed;
}

} // namespace

void optimizerRemoveUnreachable(OptimizerContext& context) {
    SweepScratch& scratch = threadSweepScratch();
    findFunctions(context, scratch.functions);
    // Deleting a block may delete the last call of a function: repeat until
    // nothing changes (at most once per function more).
    bool changed = true;
    while (changed) {
        changed = false;
        scratch.reached.assign(context.shader.instructions.size(), notReached);
        scratch.loopHeaderOf.assign(context.shader.instructions.size(), none);
        scratch.idStack.clear();
        for (const Range& function : scratch.functions) {
            changed = sweepFunction(context, function, scratch) || changed;
        }
        optimizerReduceResultDegrees(context, scratch.idStack);
    }
}

} // namespace pryne
