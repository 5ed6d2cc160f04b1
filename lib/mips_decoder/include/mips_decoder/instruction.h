#pragma once
// A decoder of the MIPS III (VR4300) CPU instruction set: one 32-bit word at a
// known address becomes an instruction identifier, its fields, its branch or
// jump target and an assembly text in the GNU assembler's syntax.

#include <cstdint>
#include <string>
#include <string_view>

namespace mips {

// One identifier per mnemonic, including the alias forms (nop, b, bal, beqz,
// bnez, move, not, negu). `invalid` is every word the set does not define.
enum class InstrId : uint16_t {
#define MIPS_INSTR(id, mnemonic, table, key, format, properties) id,
#include "mips_decoder/instruction_table.def"
#undef MIPS_INSTR
    count,
};

inline constexpr size_t instr_id_count = static_cast<size_t>(InstrId::count);

// The mnemonic of an identifier ("addu", "c.eq.s", "invalid").
std::string_view instr_name(InstrId id);

// Which alias forms the decoder reports instead of their base instruction. The
// all-zero word is always `nop`.
struct DecoderOptions {
    bool pseudo_b = true;    // beq zero, zero, target
    bool pseudo_bal = true;  // bgezal zero, target
    bool pseudo_beqz = true; // beq rs, zero, target
    bool pseudo_bnez = true; // bne rs, zero, target
    bool pseudo_move = true; // or, addu, daddu rd, rs, zero
    bool pseudo_not = true;  // nor rd, rs, zero
    bool pseudo_negu = true; // subu rd, zero, rt
};

// The options used by the one-argument-pair constructor. Set once at start-up,
// before any thread decodes; later reads take a snapshot.
void set_default_options(const DecoderOptions& options);
DecoderOptions default_options();

class Instruction {
public:
    Instruction(uint32_t word, uint32_t vram);
    Instruction(uint32_t word, uint32_t vram, const DecoderOptions& options);

    InstrId id() const { return id_; }
    std::string_view mnemonic() const { return instr_name(id_); }
    uint32_t word() const { return word_; }
    uint32_t vram() const { return vram_; }
    bool valid() const { return id_ != InstrId::invalid; }

    int rs() const { return (word_ >> 21) & 31; }
    int rt() const { return (word_ >> 16) & 31; }
    int rd() const { return (word_ >> 11) & 31; }
    int sa() const { return (word_ >> 6) & 31; }
    int fs() const { return rd(); }
    int ft() const { return rt(); }
    int fd() const { return sa(); }
    // The coprocessor-0 register of mfc0/mtc0/dmfc0/dmtc0.
    int cop0_reg() const { return rd(); }
    // The float control register of cfc1/ctc1 (31 is FCSR).
    int fcr() const { return rd(); }
    uint16_t imm16() const { return static_cast<uint16_t>(word_); }
    int32_t simm16() const { return static_cast<int16_t>(word_); }

    bool is_branch() const;
    bool is_jump() const;
    bool writes_rd() const;
    bool writes_rt() const;

    // vram + 4 + (simm16 << 2), for instructions where is_branch() holds.
    uint32_t branch_target() const;
    // ((vram + 4) & 0xF0000000) | (index << 2), for j and jal.
    uint32_t jump_target() const;

    // The instruction as the GNU disassembler prints it (ABI register names,
    // numeric coprocessor-0 registers). A non-empty `replacement` stands in for
    // the immediate, branch target or jump target.
    std::string disassemble(std::string_view replacement = {}) const;

private:
    uint32_t word_;
    uint32_t vram_;
    InstrId id_;
};

} // namespace mips
