/*
 * Specializes and prunes a parsed shader. Its words and degrees are copied into per-thread
 * scratch, supplied values turn specialization constants into plain constants, and, with dead-code
 * removal on, every result is resolved in sorted order. Along the way, terminators with constant
 * conditions are folded, then unreachable code and orphaned decorations are swept. Phis are
 * trimmed to parents still branching to them, and live instructions are packed behind the original
 * header. Deletion overwrites words with deletedWord in place, so the shader's instruction indices
 * and word offsets stay valid all run.
 */
#include "pryne_optimizer_context.h"
#include "pryne_report.h"
#include "pryne_walk.h"

#include <algorithm>
#include <cstring>

namespace pryne {

namespace {

constexpr size_t headerWordCount = 5;

// Scratch of the calling thread, kept from one run to the next so that
// respecializing allocates nothing once the vectors have grown.
struct ThreadScratch {
    std::vector<uint32_t> inDegrees;
    std::vector<uint32_t> outDegrees;
    std::vector<Resolution> resolutions;
    std::vector<uint32_t> words;
};

ThreadScratch& threadScratch() {
    thread_local ThreadScratch scratch;
    return scratch;
}

// Turns the OpSpecConstant behind one supplied value into an OpConstant holding it and deletes its
// SpecId decoration. A spec id the module never declares is ignored. A second value for the same
// id fails, since the instruction is then no longer OpSpecConstant.
bool substitute(OptimizerContext& context, const SpecConstant& constant) {
    const std::vector<Specialization>& table = context.shader.specializations;
    if (constant.specId >= table.size() || table[constant.specId].constantInstruction == none) {
        return true;
    }
    const Specialization& specialization = table[constant.specId];
    uint32_t* words = context.instructionWords(specialization.constantInstruction);
    const uint32_t opcode = opcodeOf(words[0]);
    const uint32_t count = wordCountOf(words[0]);
    // Boolean specialization constants never get here: the parser refuses them.
    if (opcode != SpvOpSpecConstant) {
        return fail("Optimization error. Can't patch opCode %u.\n", opcode);
    }
    if (count < 4) {
        return fail("Optimization error. Specialization constant has less words than expected.\n");
    }
    // Words 0 to 2 are the opcode word, result type and result id: a 32-bit constant has count 4
    // and takes one value, a 64-bit one count 5 and two.
    if (constant.values.size() != count - 3) {
        return fail("Optimization error. Value count for specialization constant %u differs from the expected size.\n",
                    constant.specId);
    }
    words[0] = firstWordOf(SpvOpConstant, count);
    std::memcpy(words + 3, constant.values.data(), constant.values.size() * sizeof(uint32_t));
    context.deleteInstruction(specialization.decorationInstruction);
    return true;
}

// Resolves the result of one instruction, or folds one terminator.
bool evaluateInstruction(OptimizerContext& context, uint32_t instructionIndex) {
    const uint32_t* words = context.instructionWords(instructionIndex);
    const uint32_t opcode = opcodeOf(words[0]);
    const ResultShape shape = resultShape(opcode);
    if (!shape.hasResult) {
        // Instructions without a result have nothing to resolve; a conditional terminator is
        // folded through optimizerEvaluateTerminator once its condition or selector is constant.
        if (opcode == SpvOpBranchConditional || opcode == SpvOpSwitch) {
            const uint32_t condition = words[1];
            if (context.resolutions[condition].type == Resolution::constant) {
                optimizerEvaluateTerminator(instructionIndex, context);
            }
        }
        return true;
    }
    // The phi is cut down first, so a variable value from a parent that no longer branches here
    // cannot make the result variable.
    if (opcode == SpvOpPhi && !optimizerCompactPhi(instructionIndex, context)) {
        return false;
    }
    // resolutions is sized once per run, so this reference stays valid while operands are checked.
    Resolution& result = context.resolutions[words[resultWord(shape)]];
    const uint32_t count = wordCountOf(words[0]);
    bool variable = false;
    uint32_t unsolvedId = none;
    // Stops at the first variable or unsolved operand; a phi lets unsolved operands through and
    // goes on.
    forEachIdOperand(words, count, opcode, [&](uint32_t index) {
        const uint32_t id = words[index];
        const Resolution& operand = context.resolutions[id];
        if (operand.type == Resolution::variable) {
            variable = true;
            return false;
        }
        if (operand.type == Resolution::unsolved && opcode != SpvOpPhi) {
            // An operand whose definition was deleted can only be used by code
            // that no path reaches any more (a loop left behind in a deleted
            // branch); the unreachable-code sweep removes it.
            if (context.isIdDeleted(id)) {
                variable = true;
                return false;
            }
            unsolvedId = id;
            return false;
        }
        return true;
    });
    if (unsolvedId != none) {
        return fail("Error in resolution of the operations. Operand %u was not solved.\n", unsolvedId);
    }
    if (variable) {
        result = {Resolution::variable, 0};
        return true;
    }
    result = optimizerEvaluate(context, instructionIndex);
    return true;
}

// Deletes each decoration whose target id at word 1 lost its definition; it runs after the sweep
// so targets removed there are caught.
void deleteOrphanedDecorations(OptimizerContext& context) {
    for (const Decoration& decoration : context.shader.decorations) {
        if (context.isDeleted(decoration.instructionIndex)) {
            continue;
        }
        if (context.isIdDeleted(context.instructionWords(decoration.instructionIndex)[1])) {
            context.deleteInstruction(decoration.instructionIndex);
        }
    }
}

// Runs even without dead-code removal; stops at the first phi that has no block label.
bool compactAllPhis(OptimizerContext& context) {
    for (const Phi& phi : context.shader.phis) {
        if (!context.isDeleted(phi.instructionIndex) && !optimizerCompactPhi(phi.instructionIndex, context)) {
            return false;
        }
    }
    return true;
}

// With dead code removed, no instruction left may name an id whose definition
// was deleted: such a module would not be valid SPIR-V.
uint32_t findDanglingReference(OptimizerContext& context, uint32_t instructionIndex) {
    const uint32_t* words = context.instructionWords(instructionIndex);
    const uint32_t opcode = opcodeOf(words[0]);
    const uint32_t count = wordCountOf(words[0]);
    uint32_t dangling = none;
    auto check = [&](uint32_t index) {
        if (context.isIdDeleted(words[index])) {
            dangling = words[index];
            return false;
        }
        return true;
    };
    // Checks the result type, the id operands, the labels a branch or merge names and a phi's
    // parents at words 4, 6 and on; returns the first deleted id.
    if (resultShape(opcode).hasResultType && !check(1)) {
        return dangling;
    }
    if (!forEachIdOperand(words, count, opcode, check) || !forEachNamedLabel(count, opcode, check)) {
        return dangling;
    }
    if (opcode == SpvOpPhi) {
        for (uint32_t parent = 4; parent < count; parent += 2) {
            if (!check(parent)) {
                return dangling;
            }
        }
    }
    return none;
}

bool isDebugName(uint32_t opcode) {
    return opcode == SpvOpSource || opcode == SpvOpName || opcode == SpvOpMemberName;
}

// Copies live instructions after the header into output, sized for the whole module first and
// shrunk to what was written; a shortened phi's deleted tail is never copied.
bool compact(OptimizerContext& context, std::vector<uint8_t>& output) {
    const Shader& shader = context.shader;
    output.resize(context.words.size() * sizeof(uint32_t));
    uint8_t* out = output.data();
    std::memcpy(out, context.words.data(), headerWordCount * sizeof(uint32_t));
    size_t written = headerWordCount;
    for (uint32_t index = 0; index < shader.instructions.size(); ++index) {
        if (context.isDeleted(index)) {
            continue;
        }
        const uint32_t* words = context.instructionWords(index);
        // The count can only shrink: a phi cut from 7 words to 5 says 5 in its first word, so 5
        // are copied.
        const uint32_t count = std::min(wordCountOf(words[0]), context.originalWordCount(index));
        // With dead-code removal, OpSource, OpName and OpMemberName are dropped outright, so no
        // debug name can refer to a deleted result.
        if (count == 0 || (context.options.removeDeadCode && isDebugName(opcodeOf(words[0])))) {
            continue;
        }
        if (context.options.removeDeadCode) {
            const uint32_t dangling = findDanglingReference(context, index);
            if (dangling != none) {
                return fail("Optimization error. Result %u is used after its deletion.\n", dangling);
            }
        }
        std::memcpy(out + written * sizeof(uint32_t), words, count * sizeof(uint32_t));
        written += count;
    }
    output.resize(written * sizeof(uint32_t));
    return true;
}

} // namespace

bool Optimizer::run(const Shader& shader, const SpecConstant* specConstants, uint32_t specConstantCount,
                    std::vector<uint8_t>& output, Options options) {
    if (!shader.isParsed()) {
        return fail("Optimization error. The shader was not parsed successfully.\n");
    }
    ThreadScratch& scratch = threadScratch();
    // Refilled from the shader each run, so one thread's runs never see each other's edits while
    // reusing capacity.
    scratch.resolutions.assign(shader.results.size(), Resolution{});
    scratch.inDegrees.assign(shader.inDegrees.begin(), shader.inDegrees.end());
    scratch.outDegrees.assign(shader.outDegrees.begin(), shader.outDegrees.end());
    scratch.words.assign(shader.words, shader.words + shader.wordCount);
    OptimizerContext context{shader, scratch.inDegrees, scratch.outDegrees, scratch.resolutions, scratch.words, options};

    // A folded switch names this constant; it must outlive every other use.
    if (shader.switchReplacementId != none) {
        // This extra use is never given back here, so removing every real user still leaves one.
        ++context.outDegrees[context.definition(shader.switchReplacementId)];
    }

    // Substitution comes first so that evaluation sees specialized values as ordinary constants.
    for (uint32_t index = 0; index < specConstantCount; ++index) {
        if (!substitute(context, specConstants[index])) {
            return false;
        }
    }

    if (options.removeDeadCode) {
        // Instructions deleted by folds earlier in this loop are skipped.
        for (const uint32_t instructionIndex : shader.sortedOrder) {
            if (!context.isDeleted(instructionIndex) && !evaluateInstruction(context, instructionIndex)) {
                return false;
            }
        }
        optimizerRemoveUnreachable(context);
        deleteOrphanedDecorations(context);
    }
    // Trimmed after the sweep, whose deletions can leave pairs naming parents that no longer
    // branch here.
    if (!compactAllPhis(context)) {
        return false;
    }
    return compact(context, output);
}

} // namespace pryne
