// Facts about opcodes the parser and the optimizer share: names for messages,
// the shortest well-formed instruction, the opcodes pryne accepts, and the
// layout of an instruction's first word.
#pragma once

#include <pryne/pryne.h>

#include <cstddef>
#include <cstdint>

namespace pryne {

struct OpcodeInfo {
    uint32_t opcode;
    uint32_t minimumWordCount;
    const char* name;
};

// Generated from the SPIR-V core grammar, sorted by opcode.
extern const OpcodeInfo opcodeTable[];
extern const size_t opcodeTableSize;

// Written over every word of a deleted instruction (or deleted tail of one).
inline constexpr uint32_t deletedWord = UINT32_MAX;

inline uint32_t opcodeOf(uint32_t firstWord) { return firstWord & 0xFFFFu; }
inline uint32_t wordCountOf(uint32_t firstWord) { return firstWord >> 16; }
inline uint32_t firstWordOf(uint32_t opcode, uint32_t wordCount) { return (wordCount << 16) | opcode; }

// The name in the grammar, or "Unknown".
const char* opcodeName(uint32_t opcode);
// 0 for opcodes the grammar does not know.
uint32_t minimumWordCount(uint32_t opcode);
// The opcodes the optimizer can carry through; any other fails the parse.
bool isSupported(uint32_t opcode);

struct ResultShape {
    bool hasResult = false;
    bool hasResultType = false;
};
ResultShape resultShape(uint32_t opcode);
// Word index, within the instruction, of its result id (only when hasResult).
inline uint32_t resultWord(const ResultShape& shape) { return shape.hasResultType ? 2 : 1; }

// OpBranch through OpUnreachable end a block.
inline bool isBlockTerminator(uint32_t opcode) { return opcode >= SpvOpBranch && opcode <= SpvOpUnreachable; }

} // namespace pryne
