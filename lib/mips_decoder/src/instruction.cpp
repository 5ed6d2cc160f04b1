/*
 * Decodes a word in two steps: decode_base picks the opcode group from the primary opcode and,
 * inside coprocessor groups, the rs field, then looks up the base identifier by that group's key.
 * choose_alias then swaps some base identifiers for their alias forms, under seven option bits.
 * The default options live in one atomic byte, so each constructor reads a single snapshot.
 * Property queries read the identifier's table row, and targets come from the word's fields and
 * the address.
 */
#include "mips_decoder/instruction.h"

#include <atomic>

#include "instruction_info.h"

namespace mips {
namespace {

using detail::Table;

// One bit per DecoderOptions flag; all seven set makes 0x7F, the starting default.
enum OptionBit : uint8_t {
    option_b = 1 << 0,
    option_bal = 1 << 1,
    option_beqz = 1 << 2,
    option_bnez = 1 << 3,
    option_move = 1 << 4,
    option_not = 1 << 5,
    option_negu = 1 << 6,
};

uint8_t pack(const DecoderOptions& options) {
    return (options.pseudo_b ? option_b : 0) | (options.pseudo_bal ? option_bal : 0) |
           (options.pseudo_beqz ? option_beqz : 0) | (options.pseudo_bnez ? option_bnez : 0) |
           (options.pseudo_move ? option_move : 0) | (options.pseudo_not ? option_not : 0) |
           (options.pseudo_negu ? option_negu : 0);
}

// Written by set_default_options at start-up, read by every decoding thread.
std::atomic<uint8_t> default_option_bits{0x7F};

InstrId decode_base(uint32_t word) {
    unsigned opcode = word >> 26;
    unsigned rs = (word >> 21) & 31;
    unsigned rt = (word >> 16) & 31;
    unsigned function = word & 63;
    switch (opcode) {
    // E.g. opcode 0 with function 0x21 looks up key 0x21 in Special.
    case 0x00: return detail::lookup(Table::Special, function);
    case 0x01: return detail::lookup(Table::Regimm, rt);
    case 0x10:
        // With the CO bit set the rs field's low bits belong to the operation.
        return (rs & 0x10) ? detail::lookup(Table::Cop0Co, function) : detail::lookup(Table::Cop0, rs);
    case 0x11:
        switch (rs) {
        case 8: return detail::lookup(Table::Cop1Bc, rt);
        case 16: return detail::lookup(Table::Cop1S, function);
        case 17: return detail::lookup(Table::Cop1D, function);
        case 20: return detail::lookup(Table::Cop1W, function);
        case 21: return detail::lookup(Table::Cop1L, function);
        // Other rs values select the operation within Cop1 itself.
        default: return detail::lookup(Table::Cop1, rs);
        }
    default: return detail::lookup(Table::Primary, opcode);
    }
}

InstrId choose_alias(InstrId id, uint32_t word, uint8_t options) {
    if (word == 0) {
        // The zero word is nop whatever the options say.
        return InstrId::cpu_nop;
    }
    unsigned rs = (word >> 21) & 31;
    unsigned rt = (word >> 16) & 31;
    switch (id) {
    case InstrId::cpu_beq:
        // b is tested before beqz because beq zero, zero also meets beqz's rule; with pseudo_b off
        // and pseudo_beqz on, it becomes beqz.
        if (rs == 0 && rt == 0 && (options & option_b)) return InstrId::cpu_b;
        if (rt == 0 && (options & option_beqz)) return InstrId::cpu_beqz;
        return id;
    case InstrId::cpu_bne: return rt == 0 && (options & option_bnez) ? InstrId::cpu_bnez : id;
    case InstrId::cpu_bgezal: return rs == 0 && (options & option_bal) ? InstrId::cpu_bal : id;
    case InstrId::cpu_or:
    case InstrId::cpu_addu:
    // Only a zero rt gives move, so "or rd, zero, rs" stays or.
    case InstrId::cpu_daddu: return rt == 0 && (options & option_move) ? InstrId::cpu_move : id;
    case InstrId::cpu_nor: return rt == 0 && (options & option_not) ? InstrId::cpu_not : id;
    case InstrId::cpu_subu: return rs == 0 && (options & option_negu) ? InstrId::cpu_negu : id;
    default: return id;
    }
}

bool has(InstrId id, uint8_t property) { return (detail::info(id).properties & property) != 0; }

} // namespace

void set_default_options(const DecoderOptions& options) {
    // The release store pairs with the acquire loads in default_options and the two-argument
    // constructor.
    default_option_bits.store(pack(options), std::memory_order_release);
}

DecoderOptions default_options() {
    uint8_t bits = default_option_bits.load(std::memory_order_acquire);
    DecoderOptions options;
    options.pseudo_b = bits & option_b;
    options.pseudo_bal = bits & option_bal;
    options.pseudo_beqz = bits & option_beqz;
    options.pseudo_bnez = bits & option_bnez;
    options.pseudo_move = bits & option_move;
    options.pseudo_not = bits & option_not;
    options.pseudo_negu = bits & option_negu;
    return options;
}

Instruction::Instruction(uint32_t word, uint32_t vram)
    : word_(word), vram_(vram),
      id_(choose_alias(decode_base(word), word, default_option_bits.load(std::memory_order_acquire))) {}

Instruction::Instruction(uint32_t word, uint32_t vram, const DecoderOptions& options)
    : word_(word), vram_(vram), id_(choose_alias(decode_base(word), word, pack(options))) {}

bool Instruction::is_branch() const { return has(id_, detail::BRANCH); }

bool Instruction::is_jump() const { return has(id_, detail::JUMP); }

bool Instruction::writes_rd() const { return has(id_, detail::WRITES_RD); }

bool Instruction::writes_rt() const { return has(id_, detail::WRITES_RT); }

// Casting simm16 to uint32 sign-extends, and the sum wraps: vram 0x80000100 with offset -1 gives
// 0x80000100, a branch to itself.
uint32_t Instruction::branch_target() const { return vram_ + 4 + (static_cast<uint32_t>(simm16()) << 2); }

// Keeps the top four bits of the delay-slot address: vram 0x8FFFFFFC gives region 0x9 from
// 0x90000000.
uint32_t Instruction::jump_target() const { return ((vram_ + 4) & 0xF0000000u) | ((word_ & 0x03FFFFFFu) << 2); }

} // namespace mips
