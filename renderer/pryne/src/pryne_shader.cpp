/*
 * Checks the SPIR-V header and splits the module into instructions. For each it records where it
 * starts and which instruction defines each result id, and it lists the decorations and phis;
 * parse then runs process and sort over that table. The shader keeps a pointer to the caller's
 * words rather than a copy, so later passes read that memory.
 */
#include "pryne_opcodes.h"
#include "pryne_report.h"

#include <pryne/pryne.h>

#include <algorithm>
#include <cstdint>

namespace pryne {

namespace {

constexpr uint32_t spirvMagic = 0x07230203;
// Version word 0x10600 is SPIR-V 1.6: major in bits 16 to 23, minor in 8 to 15.
constexpr uint32_t maximumVersion = 0x10600;
constexpr size_t headerWordCount = 5;
// The universal limit of the SPIR-V specification on the id bound; a larger
// bound can only come from a damaged or hostile module and would make the
// result table grow without limit.
constexpr uint32_t maximumIdBound = 0x3FFFFF;

} // namespace

Shader::Shader(const void* data, size_t size) { parse(data, size); }

// Each step runs only after the previous one succeeds; parsed is true only when all three did.
bool Shader::parse(const void* data, size_t size) {
    clear();
    parsed = parseWords(data, size) && process() && sort();
    return parsed;
}

void Shader::clear() {
    words = nullptr;
    wordCount = 0;
    instructions.clear();
    inDegrees.clear();
    outDegrees.clear();
    sortedOrder.clear();
    results.clear();
    specializations.clear();
    decorations.clear();
    phis.clear();
    listNodes.clear();
    switchReplacementId = none;
    parsed = false;
}

uint32_t Shader::addToList(uint32_t instructionIndex, uint32_t nextNode) {
    listNodes.push_back({instructionIndex, nextNode});
    return uint32_t(listNodes.size() - 1);
}

bool Shader::parseWords(const void* data, size_t size) {
    parsed = false;
    words = static_cast<const uint32_t*>(data);
    // Bytes past a multiple of four are ignored: a size of 23 gives 5 words.
    wordCount = size / 4;
    if (data == nullptr || size < headerWordCount * 4) {
        return fail("Not enough words in SPIR-V.\n");
    }
    if (reinterpret_cast<uintptr_t>(data) % alignof(uint32_t) != 0) {
        return fail("SPIR-V data is not aligned to 4 bytes.\n");
    }
    if (words[0] != spirvMagic) {
        return fail("Invalid SPIR-V Magic Number on header.\n");
    }
    if (words[1] > maximumVersion) {
        return fail("SPIR-V Version is too new for the library. Max version for the library is 0x%X.\n", maximumVersion);
    }
    const uint32_t idBound = words[3];
    if (idBound > maximumIdBound) {
        return fail("SPIR-V Parsing error. Invalid ID bound: %u.\n", idBound);
    }

    // Every instruction takes at least one word, so the word count bounds the
    // reservation whatever the header claims.
    const size_t expected = std::min<size_t>(idBound, wordCount);
    instructions.reserve(expected);
    listNodes.reserve(expected);
    // One entry per possible id; shrink_to_fit returns capacity left by a larger earlier parse,
    // which clear does not release.
    results.assign(idBound, Result{});
    results.shrink_to_fit();

    size_t wordIndex = headerWordCount;
    while (wordIndex < wordCount) {
        const uint32_t instructionIndex = uint32_t(instructions.size());
        const uint32_t opcode = opcodeOf(words[wordIndex]);
        const uint32_t count = wordCountOf(words[wordIndex]);
        // A zero count would never advance wordIndex, so the loop must stop here.
        if (count == 0) {
            return fail("SPIR-V Parsing error. Instruction %u has a word count of 0.\n", instructionIndex);
        }
        if (count > wordCount - wordIndex) {
            return fail("SPIR-V Parsing error. Instruction %u reaches past the end of the module.\n", instructionIndex);
        }
        const ResultShape shape = resultShape(opcode);
        // Unknown opcodes have minimum 0 and pass, left to the support check in process; the
        // result id must also fit, so an instruction with a result type needs at least 3 words.
        if (count < minimumWordCount(opcode) || (shape.hasResult && count <= resultWord(shape))) {
            return fail("SPIR-V Parsing error. Instruction %u (%s) has too few words.\n", instructionIndex,
                        opcodeName(opcode));
        }
        if (shape.hasResult) {
            const uint32_t id = words[wordIndex + resultWord(shape)];
            // An id past the bound, or one an earlier instruction already defines, fails.
            if (id >= idBound || results[id].instructionIndex != none) {
                return fail("SPIR-V Parsing error. Invalid Result ID: %u.\n", id);
            }
            results[id].instructionIndex = instructionIndex;
        }
        if (opcode == SpvOpDecorate || opcode == SpvOpMemberDecorate) {
            decorations.push_back({instructionIndex});
        } else if (opcode == SpvOpPhi) {
            phis.push_back({instructionIndex});
        }
        // The edge list starts empty; process prepends this instruction's outgoing edges.
        instructions.push_back({uint32_t(wordIndex), none});
        wordIndex += count;
    }
    return true;
}

} // namespace pryne
