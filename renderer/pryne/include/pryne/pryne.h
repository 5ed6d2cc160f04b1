// pryne: respecialization of SPIR-V modules. A module is parsed once into an
// instruction graph (Shader); the optimizer then writes, as often as needed, a
// copy with the specialization constants substituted, everything computable
// from them folded and the code that became unreachable deleted. Failures print
// one line on standard error and return false; nothing throws.
//
// What a module must look like to be respecialized:
// - SPIR-V up to 1.6, only the opcodes listed in isSupported (pryne_opcodes.cpp):
//   no OpSpecConstantTrue/False/Composite/Op (use 32-bit integer OpSpecConstant
//   and compute from it inside functions), no debug-line instructions.
// - No cycle in the instruction graph: a loop-header OpPhi fed from the loop
//   body is refused. Keep loop-carried values in variables.
// - Only SSA values fold: 32-bit integer and boolean arithmetic, comparisons,
//   shifts, bitwise and logical operations, OpSelect and single-edge OpPhi.
//   A value that goes through OpLoad, OpCompositeExtract, a function parameter
//   or OpUMod is not known, so a branch on it stays.
// - OpSwitch selectors are 32-bit, and the module has an integer OpConstant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#ifndef SPV_ENABLE_UTILITY_CODE
#define SPV_ENABLE_UTILITY_CODE
#endif
#include <spirv/unified1/spirv.h>

namespace pryne {

// Marks "none" in every index and id field below.
inline constexpr uint32_t none = UINT32_MAX;

// --- pryne_shader.cpp, pryne_shader_process.cpp, pryne_shader_sort.cpp ---

struct Instruction {
    uint32_t wordIndex = 0;         // index of the instruction's first word in the module
    uint32_t firstListNode = none;  // head of its list of outgoing edges in Shader::listNodes
};

struct Result {
    uint32_t instructionIndex = none;  // instruction defining the id
};

struct Specialization {
    uint32_t constantInstruction = none;    // the constant carrying the SpecId
    uint32_t decorationInstruction = none;  // the OpDecorate carrying it
};

struct Decoration {
    uint32_t instructionIndex = none;  // an OpDecorate or OpMemberDecorate
};

struct Phi {
    uint32_t instructionIndex = none;
};

// One edge A -> B ("B must come after A") in the adjacency list of A.
struct ListNode {
    uint32_t instructionIndex = none;  // B
    uint32_t nextNode = none;          // next edge of A, none at the end
};

struct InstructionSort {
    uint32_t instructionIndex = 0;
    uint32_t level = 0;  // length of the longest path of edges leading to the instruction

    bool operator<(const InstructionSort& other) const {
        return level != other.level ? level < other.level : instructionIndex < other.instructionIndex;
    }
};

// A SPIR-V module parsed into an instruction graph. The words are not copied:
// the caller keeps them alive (and unchanged) as long as the shader. Once parse
// has succeeded the shader is only read, so any number of threads may optimize
// it at once; parse and clear must not run while it is in use.
struct Shader {
    const uint32_t* words = nullptr;
    size_t wordCount = 0;
    std::vector<Instruction> instructions;  // file order
    std::vector<uint32_t> inDegrees;        // per instruction: edges entering it
    std::vector<uint32_t> outDegrees;       // per instruction: edges leaving it (its users)
    std::vector<uint32_t> sortedOrder;      // every instruction after all it depends on
    std::vector<Result> results;            // by result id, sized to the id bound
    std::vector<Specialization> specializations;  // by specialization id
    std::vector<Decoration> decorations;          // file order
    std::vector<Phi> phis;                        // file order
    std::vector<ListNode> listNodes;              // storage of every adjacency list
    // First OpConstant of an integer type: the selector written into a folded
    // OpSwitch. none until one is seen.
    uint32_t switchReplacementId = none;

    Shader() = default;
    // parse without a result; use parse where the outcome matters.
    Shader(const void* data, size_t size);

    // clear, parseWords, process and sort, stopping at the first failure.
    // data: the module's words (4-byte aligned), size in bytes.
    bool parse(const void* data, size_t size);
    // Forgets the words and empties every vector, keeping their storage.
    void clear();
    // Appends an edge node and returns its index.
    uint32_t addToList(uint32_t instructionIndex, uint32_t nextNode);

    // Checks the header and splits the words into instructions.
    bool parseWords(const void* data, size_t size);
    // Checks every instruction and builds the graph, decorations and specializations.
    bool process();
    // Counts the degrees and orders the instructions by level.
    bool sort();

    // True after a successful parse: the state the optimizer needs.
    bool isParsed() const { return parsed; }

private:
    bool parsed = false;
};

// --- pryne_operands.cpp ---

// Where the id operands of an instruction sit. "All" (until the end of the
// instruction) is written as none in operandWordCount and operandWordSkip.
// operandWordSkip is the number of id entries before one literal entry (a single
// word, or a nul-terminated string when operandWordSkipString); ids follow it
// again. False for opcodes without id operands.
bool SpvHasOperands(SpvOp opCode, uint32_t& operandWordIndex, uint32_t& operandWordCount, uint32_t& operandWordStride,
                    uint32_t& operandWordSkip, bool& operandWordSkipString);

// --- pryne_optimizer.cpp ---

struct SpecConstant {
    uint32_t specId = 0;
    std::vector<uint32_t> values;  // the value words: one for a 32-bit scalar
};

struct Options {
    // Off: only substitute the constants. On: also fold and delete dead code.
    bool removeDeadCode = true;
};

struct Optimizer {
    // Writes the respecialized module into output (bytes; word count x 4). The
    // header is copied unchanged, the id bound included. False with a message
    // on standard error when the shader cannot be specialized with these values;
    // the shader is never changed, so another run may follow.
    static bool run(const Shader& shader, const SpecConstant* specConstants, uint32_t specConstantCount,
                    std::vector<uint8_t>& output, Options options);
};

} // namespace pryne
