/*
 * Second parsing pass: with every result id already mapped to its defining instruction, walks
 * instructions in order, rejecting unsupported opcodes and bad ids. Valid ones are linked into a
 * graph stored as per-instruction singly linked lists in listNodes. Edges run from a definition to
 * each user, including from a phi's parent labels to the phi, and from a branch or merge to each
 * label it names. The pass also records spec-id decorations and picks the integer constant that
 * folded switches will name.
 */
#include "pryne_opcodes.h"
#include "pryne_report.h"
#include "pryne_walk.h"

#include <pryne/pryne.h>

namespace pryne {

namespace {

// Larger specialization ids only come from damaged or hostile modules; the
// table indexed by them must stay small.
constexpr uint32_t maximumSpecId = 0xFFFF;

// Adds the edges of the instruction graph, validating the ids they come from.
class GraphBuilder {
public:
    explicit GraphBuilder(Shader& shader) : shader(shader) {}

    bool isDefined(uint32_t id) const {
        return id < shader.results.size() && shader.results[id].instructionIndex != none;
    }

    bool isLabel(uint32_t id) const {
        return isDefined(id) && opcodeAt(definition(id)) == SpvOpLabel;
    }

    // Unchecked: callers test isDefined or isLabel first.
    uint32_t definition(uint32_t id) const { return shader.results[id].instructionIndex; }

    uint32_t opcodeAt(uint32_t instructionIndex) const {
        return opcodeOf(shader.words[shader.instructions[instructionIndex].wordIndex]);
    }

    // Prepends to the list of `from`, so its edges read newest first.
    void addEdge(uint32_t from, uint32_t to) {
        Instruction& source = shader.instructions[from];
        source.firstListNode = shader.addToList(to, source.firstListNode);
    }

    // The edge runs from the defining instruction to the user; since parseWords mapped every
    // result beforehand, a value defined further down, such as a phi's, is accepted.
    bool addOperand(uint32_t id, uint32_t user) {
        if (id >= shader.results.size()) {
            return fail("SPIR-V Parsing error. Invalid Operand ID: %u.\n", id);
        }
        if (!isDefined(id)) {
            return fail("SPIR-V Parsing error. Result %u is not valid.\n", id);
        }
        addEdge(definition(id), user);
        return true;
    }

    // A branch or merge naming a block: the id must be an OpLabel.
    bool addLabel(uint32_t id, uint32_t user) {
        if (!isLabel(id)) {
            return fail("SPIR-V Parsing error. Invalid Operand ID: %u.\n", id);
        }
        // Runs from the branching instruction to the label, the opposite way to operand edges.
        addEdge(user, definition(id));
        return true;
    }

private:
    Shader& shader;
};

bool addIdOperands(GraphBuilder& builder, const uint32_t* words, uint32_t count, uint32_t opcode,
                   uint32_t instructionIndex) {
    return forEachIdOperand(words, count, opcode,
                            [&](uint32_t index) { return builder.addOperand(words[index], instructionIndex); });
}

bool addPhiParents(GraphBuilder& builder, const uint32_t* words, uint32_t count, uint32_t instructionIndex) {
    for (uint32_t parent = 4; parent < count; parent += 2) {
        const uint32_t id = words[parent];
        if (!builder.isLabel(id)) {
            return fail("SPIR-V Parsing error. Invalid Parent ID: %u.\n", id);
        }
        // Runs from the parent's label to the phi, like a use.
        builder.addEdge(builder.definition(id), instructionIndex);
    }
    return true;
}

} // namespace

bool Shader::process() {
    parsed = false;
    GraphBuilder builder(*this);
    bool hasSwitch = false;
    for (uint32_t instructionIndex = 0; instructionIndex < instructions.size(); ++instructionIndex) {
        const uint32_t* word = words + instructions[instructionIndex].wordIndex;
        const uint32_t opcode = opcodeOf(word[0]);
        const uint32_t count = wordCountOf(word[0]);
        if (!isSupported(opcode)) {
            return fail("%s is not supported yet.\n", opcodeName(opcode));
        }

        // Word 1 of a result-typed instruction is its type id; it gets the same checks and edge as
        // an operand.
        if (resultShape(opcode).hasResultType) {
            const uint32_t typeId = word[1];
            if (typeId >= results.size()) {
                return fail("SPIR-V Parsing error. Invalid Type ID: %u.\n", typeId);
            }
            if (!builder.isDefined(typeId)) {
                return fail("SPIR-V Parsing error. Result %u is not valid.\n", typeId);
            }
            const uint32_t typeInstruction = results[typeId].instructionIndex;
            builder.addEdge(typeInstruction, instructionIndex);
            // The first OpConstant of an OpTypeInt type becomes the id folded switches name; later
            // ones leave it unchanged.
            if (opcode == SpvOpConstant && switchReplacementId == none &&
                builder.opcodeAt(typeInstruction) == SpvOpTypeInt) {
                switchReplacementId = word[2];
            }
        }

        if (!addIdOperands(builder, word, count, opcode, instructionIndex)) {
            return false;
        }

        if (opcode == SpvOpPhi && !addPhiParents(builder, word, count, instructionIndex)) {
            return false;
        }
        if (!forEachNamedLabel(count, opcode,
                               [&](uint32_t index) { return builder.addLabel(word[index], instructionIndex); })) {
            return false;
        }
        hasSwitch = hasSwitch || opcode == SpvOpSwitch;

        // Comes after addIdOperands, which already checked that the target at word 1 is defined,
        // so results[word[1]] below is in range.
        if (opcode == SpvOpDecorate && word[2] == SpvDecorationSpecId) {
            // The SpecId literal sits at word 3, which a bare OpDecorate need not have.
            if (count < 4) {
                return fail("SPIR-V Parsing error. Instruction %u (%s) has too few words.\n", instructionIndex,
                            opcodeName(opcode));
            }
            const uint32_t specId = word[3];
            if (specId > maximumSpecId) {
                return fail("SPIR-V Parsing error. Specialization ID %u is too large.\n", specId);
            }
            // Grows to the largest id seen, at most 65536 entries; a repeated spec id overwrites
            // the earlier pair.
            if (specId >= specializations.size()) {
                specializations.resize(specId + 1);
            }
            specializations[specId] = {results[word[1]].instructionIndex, instructionIndex};
        }
    }
    // Checked once the whole module is scanned, as the integer constant may appear anywhere.
    if (hasSwitch && switchReplacementId == none) {
        return fail("Unable to find an OpConstantInt to use as replacement for switches. Adding this instruction "
                    "automatically is not supported yet.\n");
    }
    return true;
}

} // namespace pryne
