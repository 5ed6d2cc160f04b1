// Use counts alone leave two kinds of dead code behind: a loop inside a deleted
// branch keeps its header alive through its own back edge, and a function
// whose last call was deleted loses only its OpFunction instruction. This pass
// follows the branches left from each function's entry and deletes what they
// no longer reach, and deletes whole functions nothing calls.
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
    std::vector<uint8_t> reached;  // by instruction index of a label: notReached, kept or entered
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

// Marks the blocks reachable from the function's entry block and the blocks the
// merge instructions of those name (structured control flow keeps them even
// when no branch leads there).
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
                if (target == none || context.isDeleted(target) || scratch.reached[target] == entered) {
                    return true;
                }
                // Blocks only named by a merge are kept but not entered.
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

bool sweepFunction(OptimizerContext& context, const Range& function, SweepScratch& scratch) {
    if (context.isDeleted(function.first)) {
        return deleteRange(context, function.first, function.last, scratch.idStack);
    }
    markReached(context, function, scratch);
    bool deleted = false;
    uint32_t blockStart = none;
    for (uint32_t index = function.first; index < function.last; ++index) {
        if (context.originalOpcode(index) == SpvOpLabel) {
            if (blockStart != none) {
                deleted = deleteRange(context, blockStart, index - 1, scratch.idStack) || deleted;
            }
            blockStart = scratch.reached[index] != notReached ? none : index;
        }
    }
    if (blockStart != none) {
        deleted = deleteRange(context, blockStart, function.last - 1, scratch.idStack) || deleted;
    }
    return deleted;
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
        scratch.idStack.clear();
        for (const Range& function : scratch.functions) {
            changed = sweepFunction(context, function, scratch) || changed;
        }
        optimizerReduceResultDegrees(context, scratch.idStack);
    }
}

} // namespace pryne
