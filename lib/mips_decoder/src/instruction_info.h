#pragma once
// What the decoder knows of each identifier, built from instruction_table.def.

#include <cstdint>
#include <string_view>

#include "mips_decoder/instruction.h"

namespace mips::detail {

// Where an instruction's encoding lives: the primary opcode, or the field that
// selects it inside one of the opcode groups.
enum class Table : uint8_t {
    Pseudo,  // alias forms; chosen after decoding
    Primary, // bits 31..26
    Special, // opcode 0, function field
    Regimm,  // opcode 1, rt field
    Cop0,    // opcode 0x10, rs field
    Cop0Co,  // opcode 0x10 with the CO bit, function field
    Cop1,    // opcode 0x11, rs field
    Cop1Bc,  // opcode 0x11, rs 8, rt field
    Cop1S,   // opcode 0x11, fmt 16, function field
    Cop1D,   // fmt 17
    Cop1W,   // fmt 20
    Cop1L,   // fmt 21
    count,
};

// Operand layout, which fixes both the assembly text and which fields carry
// an immediate or a target.
enum class Format : uint8_t {
    Word,
    None,
    Branch,
    RsBranch,
    RsRtBranch,
    Jump,
    RdRs,
    RdRt,
    RdRsRt,
    RdRtRs,
    RdRtSa,
    Rs,
    Rd,
    Jalr,
    RsRt,
    ZeroRsRt,
    RsRtCode,
    SyscallCode,
    BreakCode,
    RtRsSimm,
    RtRsUimm,
    RtUimm,
    RtOffsetBase,
    FtOffsetBase,
    OpOffsetBase,
    RsSimm,
    RtCop0,
    RtFs,
    RtFcr,
    FdFsFt,
    FdFs,
    FsFt,
};

enum Property : uint8_t {
    BRANCH = 1 << 0,
    JUMP = 1 << 1,
    WRITES_RD = 1 << 2,
    WRITES_RT = 1 << 3,
};

struct InstrInfo {
    std::string_view name;
    Table table;
    uint8_t key;
    Format format;
    uint8_t properties;
};

const InstrInfo& info(InstrId id);

// The identifier encoded by `key` in `table`, or invalid.
InstrId lookup(Table table, unsigned key);

} // namespace mips::detail
