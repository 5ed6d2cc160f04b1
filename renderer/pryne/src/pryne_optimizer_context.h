// State of one optimizer run and the operations on it shared by the files of
// the optimizer. Everything here lives in thread-local storage of the calling
// thread; the shader is only read.
#pragma once

#include "pryne_opcodes.h"

#include <pryne/pryne.h>

#include <cstdint>
#include <vector>

namespace pryne {

// What the evaluation knows about one result id.
struct Resolution {
    enum : uint32_t { unsolved = 0, constant = 1, variable = 2 };
    uint32_t type = unsolved;
    uint32_t value = 0;  // meaningful for constant; booleans are 0 and 1
};

struct OptimizerContext {
    const Shader& shader;
    std::vector<uint32_t>& inDegrees;      // working copy: branches and merges still naming each label
    std::vector<uint32_t>& outDegrees;     // working copy: users still left for each instruction
    std::vector<Resolution>& resolutions;  // by result id
    std::vector<uint32_t>& words;          // the module being rewritten, deleted words marked
    Options options;

    uint32_t* instructionWords(uint32_t instructionIndex) {
        return words.data() + shader.instructions[instructionIndex].wordIndex;
    }
    bool isDeleted(uint32_t instructionIndex) const {
        return words[shader.instructions[instructionIndex].wordIndex] == deletedWord;
    }
    // The instruction's words in the original module (its length never grows).
    uint32_t originalWordCount(uint32_t instructionIndex) const {
        return wordCountOf(shader.words[shader.instructions[instructionIndex].wordIndex]);
    }
    uint32_t originalOpcode(uint32_t instructionIndex) const {
        return opcodeOf(shader.words[shader.instructions[instructionIndex].wordIndex]);
    }
    // Instruction defining `id`, none for ids outside the bound or undefined.
    uint32_t definition(uint32_t id) const {
        return id < shader.results.size() ? shader.results[id].instructionIndex : none;
    }
    // True for ids whose definition is gone (or never existed).
    bool isIdDeleted(uint32_t id) const {
        const uint32_t instructionIndex = definition(id);
        return instructionIndex == none || isDeleted(instructionIndex);
    }
    // Marks words [from, to) of the module deleted.
    void deleteWords(size_t from, size_t to) {
        for (size_t index = from; index < to; ++index) {
            words[index] = deletedWord;
        }
    }
    void deleteInstruction(uint32_t instructionIndex) {
        const size_t first = shader.instructions[instructionIndex].wordIndex;
        deleteWords(first, first + originalWordCount(instructionIndex));
    }
};

// pryne_evaluate.cpp: the resolution of an instruction whose id operands are
// all constant.
Resolution optimizerEvaluate(const OptimizerContext& context, uint32_t instructionIndex);

// pryne_deletion.cpp
// Takes one use from each id on the stack (emptying it); an instruction left
// without users is deleted and its operands lose a use in turn.
void optimizerReduceResultDegrees(OptimizerContext& context, std::vector<uint32_t>& idStack);
// Takes one branch or merge from the label; a block no longer named by any is
// deleted, with what only it used and the blocks only it named.
void optimizerReduceLabelDegree(uint32_t labelId, OptimizerContext& context);
// Folds the OpBranchConditional or OpSwitch at instructionIndex, whose condition
// or selector is constant.
void optimizerEvaluateTerminator(uint32_t instructionIndex, OptimizerContext& context);
// Deletes one instruction, collecting its id operands on idStack.
void optimizerDeleteCollecting(OptimizerContext& context, uint32_t instructionIndex, std::vector<uint32_t>& idStack);

// pryne_phi.cpp: drops the pairs of a phi whose parent no longer branches to
// its block. False (with a message) when the phi has no block label.
bool optimizerCompactPhi(uint32_t phiInstructionIndex, OptimizerContext& context);

// pryne_sweep.cpp: deletes the functions nothing calls any more and the blocks
// no path from their function's entry reaches.
void optimizerRemoveUnreachable(OptimizerContext& context);

} // namespace pryne
