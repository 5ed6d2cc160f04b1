// The native generator's data operations: the table operations, multiply and
// divide, and the float control and status registers.

#include <algorithm>
#include <cmath>

#include "live_generator_state.h"

namespace N64Morvex {

using jit::Alu;
using jit::Arg;
using jit::Cond;
using jit::FloatType;
using jit::FReg;
using jit::Reg;
using jit::Width;
using enum Operand;

namespace {

bool is_gpr(Operand o) { return o == Rd || o == Rs || o == Rt; }
bool is_low_word(Operand o) { return o == FdU32l || o == FsU32l || o == FtU32l; }
bool is_single(Operand o) { return o == FdFl || o == FsFl || o == FtFl; }
bool is_constant(Operand o) { return o == Imm16U || o == Imm16S || o == Sa || o == SaPlus32 || o == Zero; }

int gpr_number(Operand o, const InstructionContext& ctx) { return o == Rd ? ctx.rd : o == Rs ? ctx.rs : ctx.rt; }

int fpr_number(Operand o, const InstructionContext& ctx) {
    switch (o) {
    case FdFl:
    case FdD:
    case FdU32l:
    case FdU64: return ctx.fd;
    case FsFl:
    case FsD:
    case FsU32l:
    case FsU64: return ctx.fs;
    default: return ctx.ft;
    }
}

FloatType float_type(Operand o) { return is_single(o) ? FloatType::F32 : FloatType::F64; }

// The low word of an odd float register lives where f_odd points.
jit::Mem low_word_address(jit::Assembler& a, int fpr, Reg scratch) {
    if (fpr % 2 == 0) {
        return jit::mem(reg_ctx, fpr_offset(fpr));
    }
    a.load(Width::B64, false, scratch, jit::mem(reg_ctx, f_odd_offset));
    return jit::mem(scratch, (fpr - 1) * 8);
}

// A float operand's value in a float register: its own, or `scratch` read
// from its slot.
FReg fread(LiveGeneratorContext& state, Operand operand, const InstructionContext& ctx, FReg scratch) {
    return state.cache.float_read(operand_variable(operand, ctx), float_type(operand), scratch);
}

// Where a float result is computed: its register's own, or `scratch`;
// fcommit() then writes it.
FReg ftarget(LiveGeneratorContext& state, Operand operand, const InstructionContext& ctx, FReg scratch) {
    return state.cache.float_target(operand_variable(operand, ctx), scratch);
}

void fcommit(LiveGeneratorContext& state, Operand operand, FReg src, const InstructionContext& ctx) {
    state.cache.float_written(operand_variable(operand, ctx), float_type(operand), src);
}

// Whether an integer view of a float register moves 8 bytes (else 4).
bool eight_bytes(Operand o) { return !is_single(o) && !is_low_word(o); }

// The register an operation computes `operand`'s new value in: the variable's
// own register, else `scratch`. commit() then writes it.
Reg output_register(LiveGeneratorContext& state, Operand operand, const InstructionContext& ctx, Reg scratch) {
    int var = operand_variable(operand, ctx);
    return var > 0 ? state.cache.target(var, scratch) : scratch;
}

// What is known of an operation's result: its bits (Input::bits), and its
// value when it was folded.
struct Known {
    int bits = 64;
    std::optional<int64_t> value;
};

Known known_value(int64_t value) { return Known{value_bits(value), value}; }

void commit(LiveGeneratorContext& state, Operand operand, Reg src, const InstructionContext& ctx,
            Known known = {}) {
    jit::Assembler& a = state.assembler;
    int var = operand_variable(operand, ctx);
    if (var > 0 && !is_float_variable(var)) {
        state.cache.written(var, src, known.bits, known.value);
        return;
    }
    if (var > 0) {
        // The raw bits of a float register: 4 bytes keep the slot's other half.
        if (auto own = state.cache.float_held(var)) {
            a.move_to_float(eight_bytes(operand), *own, src);
            state.cache.float_changed(var);
        } else {
            a.store(eight_bytes(operand) ? Width::B64 : Width::B32, RegisterCache::home(var), src);
        }
        return;
    }
    switch (operand) {
    case FdU32l:
    case FsU32l:
    case FtU32l: {
        // The low word of an odd register, where f_odd points: any slot.
        state.cache.release(RegisterCache::Release::FloatSlots);
        Reg scratch = src == Reg::R1 ? Reg::R0 : Reg::R1;
        a.store(Width::B32, low_word_address(a, fpr_number(operand, ctx), scratch), src);
        state.cache.reacquire();
        return;
    }
    case Rd:
    case Rs:
    case Rt: return; // register 0: the result is discarded
    default: state.failed = true; return;
    }
}

// Guest address = the sign-extended low 32 bits of base + offset, so no
// register value reaches outside the RDRAM reservation. Left in `dst`, or,
// when the base is a sign-extended word and the offset 0, in the base's own
// register, which is returned.
Reg guest_address(jit::Assembler& a, Reg dst, const Input& base, const Input& offset) {
    if (base.constant && offset.constant) {
        a.mov(dst, int64_t(int32_t(uint32_t(base.value) + uint32_t(offset.value))));
    } else if (base.constant || offset.constant) {
        const Input& reg = base.constant ? offset : base;
        int64_t constant = base.constant ? base.value : offset.value;
        if (constant == 0 && reg.bits <= 32) {
            return reg.reg;
        }
        a.alu32(Alu::Add, dst, reg.reg, constant);
    } else {
        a.alu32(Alu::Add, dst, base.reg, offset.reg);
    }
    return dst;
}

// The host memory operand of a guest access at base + offset, its address
// XORed with `swizzle` (2 for halfwords, 3 for bytes: words are stored in
// host order). Computed in `scratch` unless it is constant or a register as
// it stands.
jit::Mem guest_memory(jit::Assembler& a, Reg scratch, const Input& base, const Input& offset, int swizzle) {
    if (base.constant && offset.constant) {
        return jit::mem(reg_membase, int32_t(uint32_t(base.value) + uint32_t(offset.value)) ^ swizzle);
    }
    Reg address = guest_address(a, scratch, base, offset);
    if (swizzle != 0) {
        a.alu(Alu::Xor, scratch, address, int64_t(swizzle));
        address = scratch;
    }
    return jit::mem(reg_membase, address);
}

void sign_extend_16(jit::Assembler& a, Reg reg) {
    a.alu(Alu::Shl, reg, reg, int64_t(48));
    a.alu(Alu::Sar, reg, reg, int64_t(48));
}

} // namespace

int value_bits(int64_t value) {
    int bits = 1;
    while (bits < 64 && (value >> (bits - 1)) != 0 && (value >> (bits - 1)) != -1) {
        bits++;
    }
    return bits;
}

Input read_input(LiveGeneratorContext& state, Operand operand, const InstructionContext& ctx, Reg scratch) {
    jit::Assembler& a = state.assembler;
    int var = operand_variable(operand, ctx);
    if (var > 0 && !is_float_variable(var)) {
        if (auto value = state.cache.known(var)) {
            return Input{true, state.cache.read(var, scratch), *value, value_bits(*value), true};
        }
        return Input{false, state.cache.read(var, scratch), 0, state.cache.bits(var)};
    }
    if (var > 0) {
        // The raw bits of a float register; 4 bytes are zero-extended.
        bool eight = eight_bytes(operand);
        if (auto own = state.cache.float_held(var)) {
            a.move_from_float(eight, scratch, *own);
        } else {
            a.load(eight ? Width::B64 : Width::B32, false, scratch, RegisterCache::home(var));
        }
        return Input{false, scratch, 0, eight ? 64 : 33};
    }
    auto constant = [&](int64_t value) { return Input{true, scratch, value, value_bits(value)}; };
    switch (operand) {
    case FdU32l:
    case FsU32l:
    case FtU32l:
        // The low word of an odd register, where f_odd points: any slot.
        state.cache.release(RegisterCache::Release::FloatSlots);
        a.load(Width::B32, false, scratch, low_word_address(a, fpr_number(operand, ctx), scratch));
        state.cache.reacquire();
        return Input{false, scratch, 0, 33};
    case Imm16U: return constant(int64_t(ctx.imm16));
    case Imm16S: return constant(int64_t(int16_t(ctx.imm16)));
    case Sa: return constant(int64_t(ctx.sa));
    case SaPlus32: return constant(int64_t(ctx.sa + 32));
    default: return constant(0); // Zero and register 0
    }
    return Input{false, scratch, 0, 64};
}

Reg in_register(LiveGeneratorContext& state, const Input& input, Reg scratch) {
    if (!input.constant || input.held) {
        return input.reg;
    }
    state.assembler.mov(scratch, input.value);
    return scratch;
}

namespace {

// The relocated address of the instruction's target, read from the section
// address table when the code runs. False when there is no table.
bool relocated_address(LiveGeneratorContext& state, const LiveGeneratorInputs& inputs, Reg dst,
                       const InstructionContext& ctx) {
    const int32_t* table =
        ctx.reloc_tag_as_reference ? inputs.reference_section_addresses : inputs.local_section_addresses;
    if (table == nullptr) {
        return false;
    }
    const int32_t* cell = ctx.reloc_tag_as_reference ? table + ctx.reloc_section_index
                                                     : local_section_address(inputs, ctx.reloc_section_index);
    jit::Assembler& a = state.assembler;
    a.mov(dst, int64_t(reinterpret_cast<uintptr_t>(cell)));
    a.load(Width::B32, true, dst, jit::mem(dst));
    if (ctx.reloc_target_section_offset != 0) {
        a.alu(Alu::Add, dst, dst, int64_t(ctx.reloc_target_section_offset));
    }
    return true;
}

bool is_load(BinaryOpType type) {
    using enum BinaryOpType;
    switch (type) {
    case LoadD:
    case LoadW:
    case LoadWU:
    case LoadH:
    case LoadHU:
    case LoadB:
    case LoadBU:
    case LoadDL:
    case LoadDR:
    case LoadWL:
    case LoadWR: return true;
    default: return false;
    }
}

// The shared start of the partial accesses. R0 holds the guest address; it becomes
// the address of the aligned word or doubleword, R2 that unit's value and R1 the
// access's shift in bits (from the left end for the left forms, else from the right).
void load_aligned_unit(jit::Assembler& a, bool word, bool left) {
    int64_t unit = word ? 4 : 8;
    a.alu(Alu::And, Reg::R1, Reg::R0, unit - 1);
    a.alu(Alu::And, Reg::R0, Reg::R0, -unit);
    if (word) {
        a.load(Width::B32, true, Reg::R2, jit::mem(reg_membase, Reg::R0));
    } else {
        a.load(Width::B64, false, Reg::R2, jit::mem(reg_membase, Reg::R0));
        a.rotate_right(Reg::R2, Reg::R2, 32);
    }
    if (!left) a.alu(Alu::Xor, Reg::R1, Reg::R1, unit - 1);
    a.alu(Alu::Shl, Reg::R1, Reg::R1, int64_t(3));
}

// lwl, lwr, ldl, ldr: R0 holds the guest address; the merged value is written
// to `output`. Uses R2 and R3, which the caller has released.
void partial_load(LiveGeneratorContext& state, BinaryOpType type, Operand output, const InstructionContext& ctx) {
    jit::Assembler& a = state.assembler;
    bool word = type == BinaryOpType::LoadWL || type == BinaryOpType::LoadWR;
    bool left = type == BinaryOpType::LoadWL || type == BinaryOpType::LoadDL;
    load_aligned_unit(a, word, left);
    a.shift_constant(left ? Alu::Shl : Alu::Shr, !word, Reg::R0, word ? int64_t(0xFFFFFFFF) : int64_t(-1), Reg::R1);
    a.alu(left ? Alu::Shl : Alu::Shr, Reg::R2, Reg::R2, Reg::R1);
    if (word && left) a.sext32(Reg::R2, Reg::R2);
    Reg out = in_register(state, read_input(state, output, ctx, Reg::R3), Reg::R3);
    a.mov(Reg::R3, out);
    // out = out ^ ((out ^ v) & mask) keeps the bytes outside the mask.
    a.alu(Alu::Xor, Reg::R2, Reg::R2, Reg::R3);
    a.alu(Alu::And, Reg::R2, Reg::R2, Reg::R0);
    a.alu(Alu::Xor, Reg::R3, Reg::R3, Reg::R2);
    commit(state, output, Reg::R3, ctx);
}

// swl, swr, sdl, sdr: R0 holds the guest address, R3 the value. Uses R2, which
// the caller has released.
void partial_store(LiveGeneratorContext& state, StoreOpType type) {
    jit::Assembler& a = state.assembler;
    bool word = type == StoreOpType::StoreWL || type == StoreOpType::StoreWR;
    bool left = type == StoreOpType::StoreWL || type == StoreOpType::StoreDL;
    load_aligned_unit(a, word, left);
    a.alu(left ? Alu::Shr : Alu::Shl, Reg::R3, Reg::R3, Reg::R1);
    a.shift_constant(left ? Alu::Shr : Alu::Shl, !word, Reg::R1, word ? int64_t(0xFFFFFFFF) : int64_t(-1), Reg::R1);
    // new = m ^ ((m ^ v) & mask)
    a.alu(Alu::Xor, Reg::R3, Reg::R3, Reg::R2);
    a.alu(Alu::And, Reg::R3, Reg::R3, Reg::R1);
    a.alu(Alu::Xor, Reg::R3, Reg::R3, Reg::R2);
    if (word) {
        a.store(Width::B32, jit::mem(reg_membase, Reg::R0), Reg::R3);
    } else {
        a.rotate_right(Reg::R3, Reg::R3, 32);
        a.store(Width::B64, jit::mem(reg_membase, Reg::R0), Reg::R3);
    }
}

// The value of a 64-bit or 32-bit operation on two constants, folded.
int64_t fold(Alu op, bool bits64, int64_t a, int64_t b) {
    uint64_t x = uint64_t(a), y = uint64_t(b);
    if (bits64) {
        switch (op) {
        case Alu::Add: return int64_t(x + y);
        case Alu::Sub: return int64_t(x - y);
        case Alu::And: return int64_t(x & y);
        case Alu::Or: return int64_t(x | y);
        case Alu::Xor: return int64_t(x ^ y);
        case Alu::Shl: return int64_t(x << (y & 63));
        case Alu::Shr: return int64_t(x >> (y & 63));
        case Alu::Sar: return a >> (y & 63);
        }
    }
    uint32_t u = uint32_t(x), v = uint32_t(y), r = 0;
    switch (op) {
    case Alu::Add: r = u + v; break;
    case Alu::Sub: r = u - v; break;
    case Alu::And: r = u & v; break;
    case Alu::Or: r = u | v; break;
    case Alu::Xor: r = u ^ v; break;
    case Alu::Shl: r = u << (v & 31); break;
    case Alu::Shr: r = u >> (v & 31); break;
    case Alu::Sar: r = uint32_t(int32_t(u) >> (v & 31)); break;
    }
    return int64_t(int32_t(r));
}

// What is known of the bits of a (op) b on 64 bits (Input::bits).
int result_bits(Alu op, const Input& a_in, const Input& b_in) {
    int widest = std::max(a_in.bits, b_in.bits);
    int64_t amount = b_in.value & 63;
    switch (op) {
    case Alu::Add:
    case Alu::Sub: return std::min(64, widest + 1);
    case Alu::And: return b_in.constant && b_in.value >= 0 ? b_in.bits : widest;
    case Alu::Or:
    case Alu::Xor: return widest;
    case Alu::Shl: return b_in.constant ? int(std::min<int64_t>(64, a_in.bits + amount)) : 64;
    case Alu::Shr: return b_in.constant && amount > 0 ? int(65 - amount) : b_in.constant ? a_in.bits : 64;
    case Alu::Sar: return b_in.constant ? int(std::max<int64_t>(1, a_in.bits - amount)) : a_in.bits;
    }
    return 64;
}

bool is_identity(Alu op, int64_t constant) {
    return op == Alu::And ? constant == -1 : constant == 0;
}

// The values an input may hold: exactly known for constants, else bounded
// by its bits (unbounded beyond 33 bits, for the sums below).
std::optional<std::pair<int64_t, int64_t>> value_range(const Input& in) {
    if (in.constant) return std::make_pair(in.value, in.value);
    if (in.bits > 33) return std::nullopt;
    int64_t half = int64_t(1) << (in.bits - 1);
    return std::make_pair(-half, half - 1);
}

// The bits of a + b (or a - b) when no value of the inputs can take the sum
// out of the word range: the word sum is then the 64-bit sum.
std::optional<int> exact_word_sum(const Input& a_in, const Input& b_in, bool subtract) {
    auto a = value_range(a_in);
    auto b = value_range(b_in);
    if (!a || !b) return std::nullopt;
    int64_t low = subtract ? a->first - b->second : a->first + b->first;
    int64_t high = subtract ? a->second - b->first : a->second + b->second;
    if (low < INT32_MIN || high > INT32_MAX) return std::nullopt;
    return std::max(value_bits(low), value_bits(high));
}

// out = a (op) b on 64 bits, or on the low 32 bits sign-extended, with
// constants folded into the instruction or, when both are constant, into the
// result. A 32-bit operation whose inputs are known to be small enough is done
// on 64 bits, where it needs no sign extension. Returns what is known of the
// result.
Known arithmetic(LiveGeneratorContext& state, Alu op, bool bits64, Reg out, Input a_in, Input b_in) {
    jit::Assembler& a = state.assembler;
    if (a_in.constant && b_in.constant) {
        int64_t value = fold(op, bits64, a_in.value, b_in.value);
        a.mov(out, value);
        return known_value(value);
    }
    bool commutative = op == Alu::Add || op == Alu::And || op == Alu::Or || op == Alu::Xor;
    if (a_in.constant && commutative) {
        std::swap(a_in, b_in);
    }
    Reg a_reg = in_register(state, a_in, Reg::R0);
    a_in.reg = a_reg;
    if (!bits64) {
        bool shift = op == Alu::Shl || op == Alu::Shr;
        int64_t amount = b_in.value & 31;
        if (b_in.constant && shift) b_in.value = amount;
        // Exact on 64 bits: sums that cannot leave the word range, left
        // shifts that stay within 32 bits.
        std::optional<int> sum_bits;
        if (op == Alu::Add || op == Alu::Sub) sum_bits = exact_word_sum(a_in, b_in, op == Alu::Sub);
        if (sum_bits) {
            if (b_in.constant && b_in.value == 0) {
                a.mov(out, a_reg);
            } else {
                b_in.constant ? a.alu(op, out, a_reg, b_in.value) : a.alu(op, out, a_reg, b_in.reg);
            }
            return Known{*sum_bits, std::nullopt};
        } else if (op == Alu::Shl && b_in.constant && a_in.bits + amount <= 32) {
            bits64 = true;
        } else if (op == Alu::Shr && b_in.constant && amount > 0) {
            // The word shifted right is positive: zero and sign extension agree.
            a.alu32_zero_extended(Alu::Shr, out, a_reg, amount);
            return Known{int(33 - amount), std::nullopt};
        } else {
            if (b_in.constant && is_identity(op, b_in.value) && a_in.bits <= 32) {
                a.mov(out, a_reg);
                return Known{a_in.bits, std::nullopt};
            }
            b_in.constant ? a.alu32(op, out, a_reg, b_in.value) : a.alu32(op, out, a_reg, b_in.reg);
            return Known{32, std::nullopt};
        }
    }
    if (b_in.constant && is_identity(op, b_in.value)) {
        a.mov(out, a_reg);
        return Known{a_in.bits, std::nullopt};
    }
    b_in.constant ? a.alu(op, out, a_reg, b_in.value) : a.alu(op, out, a_reg, b_in.reg);
    return Known{result_bits(op, a_in, b_in), std::nullopt};
}

// A left shift by 1 to 3 of a held result is left pending when it is exact
// (on 64 bits, or a word that stays within 32 bits): an addition that reads
// the result can fold the shift into its address arithmetic (array indexing:
// sll then addu). True when the operation is done.
bool defer_small_shift(LiveGeneratorContext& state, const BinaryOp& op, const InstructionContext& ctx,
                       const Input& a_in, const Input& b_in) {
    int var = operand_variable(op.output, ctx);
    bool words = op.type == BinaryOpType::Sll32;
    if ((!words && op.type != BinaryOpType::Sll64) || !b_in.constant || a_in.constant || var <= 0 ||
        !state.cache.held(var)) {
        return false;
    }
    int64_t shift = b_in.value & (words ? 31 : 63);
    if (shift < 1 || shift > 3 || (words && a_in.bits + shift > 32)) {
        return false;
    }
    Reg out = *state.cache.held(var);
    state.assembler.mov(out, a_in.reg);
    state.cache.written(var, out, int(std::min<int64_t>(64, a_in.bits + shift)));
    state.cache.defer(var, RegisterCache::Pending{uint8_t(shift), 0});
    return true;
}

// A pending left shift of a variable (defer_small_shift), when that is all
// that is pending.
int pending_shift(LiveGeneratorContext& state, int var) {
    RegisterCache::Pending pending = var > 0 ? state.cache.pending(var) : RegisterCache::Pending{};
    return pending.displacement == 0 ? pending.shift : 0;
}

// An addition of a register and a variable whose left shift is pending: one
// address computation. With a constant the sum cannot take out of the word
// range (a table's address), the sum itself is left pending for the access
// that reads through it. True when the operation is done.
bool fold_scaled_index(LiveGeneratorContext& state, const BinaryOp& op, const InstructionContext& ctx) {
    bool words = op.type == BinaryOpType::Add32;
    if (!words && op.type != BinaryOpType::Add64) {
        return false;
    }
    int vars[2] = {operand_variable(op.operands.operands[0], ctx), operand_variable(op.operands.operands[1], ctx)};
    int shifts[2] = {pending_shift(state, vars[0]), pending_shift(state, vars[1])};
    if ((shifts[0] != 0) == (shifts[1] != 0) || vars[0] <= 0 || vars[1] <= 0) {
        return false;
    }
    int scaled = shifts[0] != 0 ? 0 : 1;
    Input other = read_input(state, op.operands.operands[1 - scaled], ctx, Reg::R0);
    Reg index = *state.cache.held(vars[scaled]);
    // The index's value is the shifted one.
    Input shifted{false, index, 0, state.cache.bits(vars[scaled])};
    std::optional<int> sum_bits = exact_word_sum(other, shifted, false);
    bool bits64 = !words || sum_bits;
    Known known{words ? sum_bits.value_or(32) : std::min(64, std::max(other.bits, shifted.bits) + 1), std::nullopt};
    bool displacement = other.constant && int64_t(int32_t(other.value)) == other.value;
    int output = operand_variable(op.output, ctx);
    if (displacement && bits64 && output > 0 && state.cache.held(output)) {
        Reg out = *state.cache.held(output);
        state.assembler.mov(out, index);
        state.cache.written(output, out, known.bits);
        state.cache.defer(output, RegisterCache::Pending{uint8_t(shifts[scaled]), int32_t(other.value)});
        return true;
    }
    Reg out = output_register(state, op.output, ctx, Reg::R0);
    if (displacement) {
        state.assembler.add_scaled(bits64, out, int32_t(other.value), index, shifts[scaled]);
    } else {
        state.assembler.add_scaled(bits64, out, in_register(state, other, Reg::R0), index, shifts[scaled]);
    }
    commit(state, op.output, out, ctx, known);
    return true;
}

// A word or doubleword access through a variable whose address computation
// is pending, at a constant offset that cannot take it out of the word range:
// the host's own address arithmetic does it all.
std::optional<jit::Mem> folded_access(LiveGeneratorContext& state, const InstructionContext& ctx, int swizzle) {
    int var = operand_variable(Operand::Rs, ctx);
    RegisterCache::Pending pending = var > 0 ? state.cache.pending(var) : RegisterCache::Pending{};
    if (!pending.any() || swizzle != 0 || ctx.reloc_type != 0) {
        return std::nullopt;
    }
    int64_t offset = int16_t(ctx.imm16);
    Input base{false, *state.cache.held(var), 0, state.cache.bits(var)};
    if (!exact_word_sum(base, Input{true, Reg::R1, offset, value_bits(offset)}, false) ||
        int64_t(int32_t(pending.displacement + offset)) != pending.displacement + offset) {
        return std::nullopt;
    }
    return jit::mem(reg_membase, base.reg, int32_t(pending.displacement + offset), pending.shift);
}

jit::Cond comparison(BinaryOpType type, bool is_signed) {
    using enum BinaryOpType;
    switch (type) {
    case Eq: return Cond::Eq;
    case Ne: return Cond::Ne;
    case Lt: return is_signed ? Cond::LtS : Cond::LtU;
    case Le: return is_signed ? Cond::LeS : Cond::LeU;
    case Gt: return is_signed ? Cond::GtS : Cond::GtU;
    default: return is_signed ? Cond::GeS : Cond::GeU;
    }
}

} // namespace

void LiveGenerator::process_binary_op(const BinaryOp& op, const InstructionContext& ctx) const {
    LiveGeneratorContext& state = *context_;
    jit::Assembler& a = state.assembler;
    using enum BinaryOpType;
    const Operand in0 = op.operands.operands[0];
    const Operand in1 = op.operands.operands[1];
    if (is_gpr(op.output) && gpr_number(op.output, ctx) == 0) {
        return;
    }
    if (is_low_word(in0) || is_low_word(in1) || (is_low_word(op.output) && op.type != LoadW)) {
        state.failed = true;
        return;
    }
    bool relocated = ctx.reloc_type != 0;
    if (relocated && !(ctx.reloc_type == R_MIPS_LO16 && is_constant(in1) &&
                       (op.type == Add32 || op.type == Add64 || is_load(op.type)))) {
        state.failed = true;
        return;
    }
    UnaryOpType c0 = op.operands.conversions[0];
    UnaryOpType c1 = op.operands.conversions[1];
    using enum UnaryOpType;
    if ((c0 != Identity && c0 != ZExt32 && c0 != Signed64 && c0 != Unsigned64) ||
        (c1 != Identity && c1 != Signed64 && c1 != Unsigned64 && c1 != Low5 && c1 != Low6)) {
        state.failed = true;
        return;
    }

    switch (op.type) {
    case AddF32:
    case AddF64:
    case SubF32:
    case SubF64:
    case MulF32:
    case MulF64:
    case DivF32:
    case DivF64: {
        FloatType type = float_type(in0);
        FReg left = fread(state, in0, ctx, FReg::F0);
        FReg right = fread(state, in1, ctx, FReg::F1);
        jit::FAlu falu = (op.type == AddF32 || op.type == AddF64)   ? jit::FAlu::Add
                         : (op.type == SubF32 || op.type == SubF64) ? jit::FAlu::Sub
                         : (op.type == MulF32 || op.type == MulF64) ? jit::FAlu::Mul
                                                                    : jit::FAlu::Div;
        FReg out = ftarget(state, op.output, ctx, FReg::F0);
        a.falu(falu, type, out, left, right);
        fcommit(state, op.output, out, ctx);
        return;
    }
    case EqF32:
    case LtF32:
    case LeF32:
    case EqF64:
    case LtF64:
    case LeF64: {
        FReg left = fread(state, in0, ctx, FReg::F0);
        FReg right = fread(state, in1, ctx, FReg::F1);
        jit::FCond cond = (op.type == EqF32 || op.type == EqF64)   ? jit::FCond::Eq
                          : (op.type == LtF32 || op.type == LtF64) ? jit::FCond::Lt
                                                                   : jit::FCond::Le;
        Reg out = output_register(state, op.output, ctx, Reg::R0);
        a.fset_if(cond, float_type(in0), out, left, right);
        commit(state, op.output, out, ctx, Known{2, std::nullopt});
        return;
    }
    case ConstFalse: {
        Reg out = output_register(state, op.output, ctx, Reg::R0);
        a.mov(out, int64_t(0));
        commit(state, op.output, out, ctx);
        return;
    }
    default: break;
    }

    if (!relocated && fold_scaled_index(state, op, ctx)) {
        return;
    }
    // An access through a pending address computation reads no registers first.
    std::optional<jit::Mem> folded;
    bool words = op.type == LoadW || op.type == LoadWU || op.type == LoadD;
    if (words) folded = folded_access(state, ctx, 0);
    Input a_in = folded ? Input{} : read_input(state, in0, ctx, Reg::R0);
    Input b_in;
    if (relocated) {
        if (!relocated_address(state, inputs_, Reg::R1, ctx)) {
            state.failed = true;
            return;
        }
        sign_extend_16(a, Reg::R1);
        b_in = Input{false, Reg::R1, 0};
    } else {
        b_in = read_input(state, in1, ctx, Reg::R1);
    }
    bool is_signed = c0 == Signed64;

    if (is_load(op.type)) {
        switch (op.type) {
        case LoadWL:
        case LoadWR:
        case LoadDL:
        case LoadDR:
            a.mov(Reg::R0, guest_address(a, Reg::R0, a_in, b_in));
            state.cache.release(RegisterCache::Release::Scratch);
            partial_load(state, op.type, op.output, ctx);
            state.cache.reacquire();
            return;
        case LoadD: {
            jit::Mem memory = folded ? *folded : guest_memory(a, Reg::R0, a_in, b_in, 0);
            Reg out = output_register(state, op.output, ctx, Reg::R0);
            a.load(Width::B64, false, out, memory);
            a.rotate_right(out, out, 32);
            commit(state, op.output, out, ctx);
            return;
        }
        default: break;
        }
        Width width = (op.type == LoadW || op.type == LoadWU)   ? Width::B32
                      : (op.type == LoadH || op.type == LoadHU) ? Width::B16
                                                                : Width::B8;
        jit::Mem memory = folded ? *folded
                                 : guest_memory(a, Reg::R0, a_in, b_in,
                                                width == Width::B32 ? 0 : width == Width::B16 ? 2 : 3);
        bool sign = op.type == LoadW || op.type == LoadH || op.type == LoadB;
        int bits = width == Width::B32 ? 32 : width == Width::B16 ? 16 : 8;
        Reg out = output_register(state, op.output, ctx, Reg::R1);
        a.load(width, sign, out, memory);
        commit(state, op.output, out, ctx, Known{sign ? bits : bits + 1, std::nullopt});
        return;
    }

    if (defer_small_shift(state, op, ctx, a_in, b_in)) {
        return;
    }
    Reg out = output_register(state, op.output, ctx, Reg::R0);
    Known known;
    switch (op.type) {
    case Add32: known = arithmetic(state, Alu::Add, false, out, a_in, b_in); break;
    case Sub32: known = arithmetic(state, Alu::Sub, false, out, a_in, b_in); break;
    case Sll32: known = arithmetic(state, Alu::Shl, false, out, a_in, b_in); break;
    case Srl32: known = arithmetic(state, Alu::Shr, false, out, a_in, b_in); break;
    case Sra32: {
        // The whole register shifts; the low word of the result is kept.
        Input amount = b_in;
        if (amount.constant) {
            amount.value &= 31;
            amount.bits = value_bits(amount.value);
        } else {
            a.alu(Alu::And, Reg::R1, amount.reg, int64_t(31));
            amount.reg = Reg::R1;
        }
        known = arithmetic(state, Alu::Sar, true, out, a_in, amount);
        // A sign-extended word shifted right stays one.
        if (a_in.bits > 32) {
            a.sext32(out, out);
            known = Known{32, known.value ? std::optional<int64_t>(int32_t(*known.value)) : std::nullopt};
        }
        break;
    }
    case Add64: known = arithmetic(state, Alu::Add, true, out, a_in, b_in); break;
    case Sub64: known = arithmetic(state, Alu::Sub, true, out, a_in, b_in); break;
    case And64: known = arithmetic(state, Alu::And, true, out, a_in, b_in); break;
    case Or64: known = arithmetic(state, Alu::Or, true, out, a_in, b_in); break;
    case Xor64: known = arithmetic(state, Alu::Xor, true, out, a_in, b_in); break;
    case Nor64:
        a.nor(out, in_register(state, a_in, Reg::R0), in_register(state, b_in, Reg::R1));
        known = Known{std::max(a_in.bits, b_in.bits), std::nullopt};
        break;
    case Sll64: known = arithmetic(state, Alu::Shl, true, out, a_in, b_in); break;
    case Srl64: known = arithmetic(state, Alu::Shr, true, out, a_in, b_in); break;
    case Sra64: known = arithmetic(state, Alu::Sar, true, out, a_in, b_in); break;
    case Eq:
    case Ne:
    case Lt:
    case Le:
    case Gt:
    case Ge: {
        Reg a_reg = in_register(state, a_in, Reg::R0);
        b_in.constant ? a.set_if(comparison(op.type, is_signed), out, a_reg, b_in.value)
                      : a.set_if(comparison(op.type, is_signed), out, a_reg, b_in.reg);
        known = Known{2, std::nullopt};
        break;
    }
    default: state.failed = true; return;
    }
    commit(state, op.output, out, ctx, known);
}

namespace {

using ConversionHelper = const void*;

// Helpers for the conversions that need a rounding mode, by operation type.
ConversionHelper conversion_helper(UnaryOpType type) {
    using enum UnaryOpType;
    switch (type) {
    case CvtWS: return reinterpret_cast<const void*>(&do_cvt_w_s);
    case CvtLS: return reinterpret_cast<const void*>(&do_cvt_l_s);
    case CvtWD: return reinterpret_cast<const void*>(&do_cvt_w_d);
    case CvtLD: return reinterpret_cast<const void*>(&do_cvt_l_d);
    case RoundWS: return reinterpret_cast<const void*>(&do_round_w_s);
    case RoundLS: return reinterpret_cast<const void*>(&do_round_l_s);
    case RoundWD: return reinterpret_cast<const void*>(&do_round_w_d);
    case RoundLD: return reinterpret_cast<const void*>(&do_round_l_d);
    case CeilWS: return reinterpret_cast<const void*>(&do_ceil_w_s);
    case CeilWD: return reinterpret_cast<const void*>(&do_ceil_w_d);
    case CeilLS: return reinterpret_cast<const void*>(&do_ceil_l_s);
    case CeilLD: return reinterpret_cast<const void*>(&do_ceil_l_d);
    case FloorWS: return reinterpret_cast<const void*>(&do_floor_w_s);
    case FloorWD: return reinterpret_cast<const void*>(&do_floor_w_d);
    case FloorLS: return reinterpret_cast<const void*>(&do_floor_l_s);
    case FloorLD: return reinterpret_cast<const void*>(&do_floor_l_d);
    default: return nullptr;
    }
}

float host_sqrtf(float value) { return std::sqrt(value); }
double host_sqrt(double value) { return std::sqrt(value); }

} // namespace

void LiveGenerator::process_unary_op(const UnaryOp& op, const InstructionContext& ctx) const {
    LiveGeneratorContext& state = *context_;
    jit::Assembler& a = state.assembler;
    using enum UnaryOpType;
    if (is_gpr(op.output) && gpr_number(op.output, ctx) == 0) {
        return;
    }
    if (is_low_word(op.output) && is_low_word(op.input)) {
        state.failed = true;
        return;
    }
    if (ctx.reloc_type != 0) {
        if (op.type != UpperImm || op.input != Imm16U || ctx.reloc_type != R_MIPS_HI16 ||
            !relocated_address(state, inputs_, Reg::R0, ctx)) {
            state.failed = true;
            return;
        }
        // The high half adjusted for the sign of the low half.
        a.mov(Reg::R1, Reg::R0);
        sign_extend_16(a, Reg::R1);
        Reg out = output_register(state, op.output, ctx, Reg::R0);
        a.alu(Alu::Sub, out, Reg::R0, Reg::R1);
        commit(state, op.output, out, ctx);
        return;
    }

    switch (op.type) {
    case Identity:
    case SExt32:
    case CastInt32: {
        Input input = read_input(state, op.input, ctx, Reg::R0);
        Reg out = output_register(state, op.output, ctx, Reg::R0);
        Known known{input.bits, std::nullopt};
        if (input.constant) {
            int64_t value = op.type == Identity ? input.value : int64_t(int32_t(input.value));
            a.mov(out, value);
            known = known_value(value);
        } else if (op.type == Identity || input.bits <= 32) {
            a.mov(out, input.reg);
        } else {
            a.sext32(out, input.reg);
            known.bits = 32;
        }
        commit(state, op.output, out, ctx, known);
        return;
    }
    case UpperImm: {
        if (!is_constant(op.input)) {
            state.failed = true;
            return;
        }
        int64_t value = int32_t(uint32_t(ctx.imm16) << 16);
        Reg out = output_register(state, op.output, ctx, Reg::R0);
        a.mov(out, value);
        commit(state, op.output, out, ctx, known_value(value));
        return;
    }
    case NegF32:
    case NegF64:
    case AbsF32:
    case AbsF64: {
        FloatType type = (op.type == NegF32 || op.type == AbsF32) ? FloatType::F32 : FloatType::F64;
        FReg in = fread(state, op.input, ctx, FReg::F0);
        FReg out = ftarget(state, op.output, ctx, FReg::F0);
        (op.type == NegF32 || op.type == NegF64) ? a.fneg(type, out, in) : a.fabs(type, out, in);
        fcommit(state, op.output, out, ctx);
        return;
    }
    case SqrtF32:
    case SqrtF64: {
        bool single = op.type == SqrtF32;
        a.fmov(float_type(op.input), FReg::F0, fread(state, op.input, ctx, FReg::F0));
        state.cache.release(RegisterCache::Release::CallerSaved);
        single ? a.call(reinterpret_cast<const void*>(&host_sqrtf), {Arg::f32(FReg::F0)}, jit::Result::f32(FReg::F0))
               : a.call(reinterpret_cast<const void*>(&host_sqrt), {Arg::f64(FReg::F0)}, jit::Result::f64(FReg::F0));
        state.cache.reacquire();
        fcommit(state, op.output, FReg::F0, ctx);
        return;
    }
    case CvtSW:
    case CvtDW:
    case CvtSL:
    case CvtDL: {
        bool bits64 = op.type == CvtSL || op.type == CvtDL;
        FloatType to = (op.type == CvtSW || op.type == CvtSL) ? FloatType::F32 : FloatType::F64;
        Reg in = in_register(state, read_input(state, op.input, ctx, Reg::R0), Reg::R0);
        FReg out = ftarget(state, op.output, ctx, FReg::F0);
        a.int_to_float(to, out, in, bits64);
        fcommit(state, op.output, out, ctx);
        return;
    }
    case CvtDS:
    case CvtSD: {
        FReg in = fread(state, op.input, ctx, FReg::F0);
        FReg out = ftarget(state, op.output, ctx, FReg::F0);
        a.fconvert(float_type(op.output), out, float_type(op.input), in);
        fcommit(state, op.output, out, ctx);
        return;
    }
    case TruncWS:
    case TruncWD:
    case TruncLS:
    case TruncLD: {
        bool bits64 = op.type == TruncLS || op.type == TruncLD;
        FReg in = fread(state, op.input, ctx, FReg::F0);
        Reg out = output_register(state, op.output, ctx, Reg::R0);
        a.float_to_int_trunc(out, float_type(op.input), in, bits64);
        commit(state, op.output, out, ctx);
        return;
    }
    default: break;
    }
    if (const void* helper = conversion_helper(op.type)) {
        a.fmov(float_type(op.input), FReg::F0, fread(state, op.input, ctx, FReg::F0));
        jit::Arg arg = is_single(op.input) ? Arg::f32(FReg::F0) : Arg::f64(FReg::F0);
        state.cache.release(RegisterCache::Release::CallerSaved);
        a.call(helper, {arg}, jit::Result::of(Reg::R0));
        state.cache.reacquire();
        commit(state, op.output, Reg::R0, ctx);
        return;
    }
    state.failed = true; // ZExt32, Signed64, Unsigned64, Low5, Low6
}

void LiveGenerator::process_store_op(const StoreOp& op, const InstructionContext& ctx) const {
    LiveGeneratorContext& state = *context_;
    jit::Assembler& a = state.assembler;
    using enum StoreOpType;
    bool words = op.type == StoreW || op.type == StoreWC1 || op.type == StoreD || op.type == StoreDC1;
    std::optional<jit::Mem> folded = words ? folded_access(state, ctx, 0) : std::nullopt;
    Input base = folded ? Input{} : read_input(state, Rs, ctx, Reg::R0);
    Input offset;
    if (ctx.reloc_type == R_MIPS_LO16) {
        if (!relocated_address(state, inputs_, Reg::R1, ctx)) {
            state.failed = true;
            return;
        }
        sign_extend_16(a, Reg::R1);
        offset = Input{false, Reg::R1, 0};
    } else if (ctx.reloc_type != 0) {
        state.failed = true;
        return;
    } else {
        offset = read_input(state, Imm16S, ctx, Reg::R1);
    }
    switch (op.type) {
    case StoreWL:
    case StoreWR:
    case StoreDL:
    case StoreDR: {
        a.mov(Reg::R0, guest_address(a, Reg::R0, base, offset));
        state.cache.release(RegisterCache::Release::Scratch);
        Reg value = in_register(state, read_input(state, op.value, ctx, Reg::R3), Reg::R3);
        a.mov(Reg::R3, value);
        partial_store(state, op.type);
        state.cache.reacquire();
        return;
    }
    default: break;
    }
    int swizzle = op.type == StoreH ? 2 : op.type == StoreB ? 3 : 0;
    jit::Mem memory = folded ? *folded : guest_memory(a, Reg::R0, base, offset, swizzle);
    Reg value = in_register(state, read_input(state, op.value, ctx, Reg::R1), Reg::R1);
    switch (op.type) {
    case StoreD:
    case StoreDC1:
        a.rotate_right(Reg::R1, value, 32);
        a.store(Width::B64, memory, Reg::R1);
        return;
    case StoreW:
    case StoreWC1: a.store(Width::B32, memory, value); return;
    case StoreH: a.store(Width::B16, memory, value); return;
    case StoreB: a.store(Width::B8, memory, value); return;
    default: return;
    }
}

void LiveGenerator::emit_muldiv(mips::InstrId instr_id, int reg1, int reg2) const {
    LiveGeneratorContext& state = *context_;
    jit::Assembler& a = state.assembler;
    using mips::InstrId;
    // The inputs are copied to R0 and R1; lo and hi are left there too.
    const InstructionContext inputs{.rs = reg1, .rt = reg2};
    a.mov(Reg::R0, in_register(state, read_input(state, Rs, inputs, Reg::R0), Reg::R0));
    a.mov(Reg::R1, in_register(state, read_input(state, Rt, inputs, Reg::R1), Reg::R1));
    bool words = instr_id == InstrId::cpu_mult || instr_id == InstrId::cpu_multu || instr_id == InstrId::cpu_div ||
                 instr_id == InstrId::cpu_divu;
    auto commit_lo_hi = [&] {
        state.cache.written(var_lo, Reg::R0, words ? 32 : 64);
        state.cache.written(var_hi, Reg::R1, words ? 32 : 64);
    };
    switch (instr_id) {
    case InstrId::cpu_mult:
    case InstrId::cpu_multu: {
        bool is_signed = instr_id == InstrId::cpu_mult;
        is_signed ? a.sext32(Reg::R0, Reg::R0) : a.zext32(Reg::R0, Reg::R0);
        is_signed ? a.sext32(Reg::R1, Reg::R1) : a.zext32(Reg::R1, Reg::R1);
        a.mul_wide(is_signed, Reg::R0, Reg::R1, Reg::R0, Reg::R1);
        a.alu(Alu::Sar, Reg::R1, Reg::R0, int64_t(32));
        a.sext32(Reg::R1, Reg::R1);
        a.sext32(Reg::R0, Reg::R0);
        commit_lo_hi();
        return;
    }
    case InstrId::cpu_dmult:
    case InstrId::cpu_dmultu:
        a.mul_wide(instr_id == InstrId::cpu_dmult, Reg::R0, Reg::R1, Reg::R0, Reg::R1);
        commit_lo_hi();
        return;
    case InstrId::cpu_div:
    case InstrId::cpu_divu:
    case InstrId::cpu_ddiv:
    case InstrId::cpu_ddivu: break;
    default: return;
    }

    bool is_signed = instr_id == InstrId::cpu_div || instr_id == InstrId::cpu_ddiv;
    bool bits64 = instr_id == InstrId::cpu_ddiv || instr_id == InstrId::cpu_ddivu;
    if (!bits64) {
        is_signed ? a.sext32(Reg::R0, Reg::R0) : a.zext32(Reg::R0, Reg::R0);
        is_signed ? a.sext32(Reg::R1, Reg::R1) : a.zext32(Reg::R1, Reg::R1);
    }
    jit::Label by_zero = a.new_label();
    jit::Label done = a.new_label();
    a.cmp_jump(Cond::Eq, Reg::R1, int64_t(0), by_zero);
    if (instr_id == InstrId::cpu_ddiv) {
        // INT64_MIN / -1 would trap on the host; the quotient is INT64_MIN.
        jit::Label divide = a.new_label();
        a.cmp_jump(Cond::Ne, Reg::R1, int64_t(-1), divide);
        a.cmp_jump(Cond::Ne, Reg::R0, int64_t(INT64_MIN), divide);
        a.mov(Reg::R1, int64_t(1));
        a.bind(divide);
    }
    // div divides the sign-extended words on 64 bits, so INT32_MIN / -1 cannot trap.
    a.div(is_signed, bits64 || is_signed, Reg::R0, Reg::R1, Reg::R0, Reg::R1);
    if (!bits64) {
        a.sext32(Reg::R0, Reg::R0);
        a.sext32(Reg::R1, Reg::R1);
    }
    a.jump(done);

    a.bind(by_zero);
    bits64 ? a.mov(Reg::R1, Reg::R0) : a.sext32(Reg::R1, Reg::R0);
    if (is_signed) {
        jit::Label negative = a.new_label();
        a.cmp_jump(Cond::LtS, Reg::R0, int64_t(0), negative);
        a.mov(Reg::R0, int64_t(-1));
        a.jump(done);
        a.bind(negative);
        a.mov(Reg::R0, int64_t(1));
    } else {
        a.mov(Reg::R0, int64_t(-1));
    }
    a.bind(done);
    commit_lo_hi();
}

void LiveGenerator::emit_cop1_cs_read(int reg) const {
    if (reg == 0) return;
    LiveGeneratorContext& state = *context_;
    state.cache.release(RegisterCache::Release::CallerSaved);
    state.assembler.call(required(state, inputs_.get_cop1_cs), {}, jit::Result::of(Reg::R0));
    state.cache.reacquire();
    state.assembler.sext32(Reg::R0, Reg::R0);
    commit(state, Rt, Reg::R0, InstructionContext{.rt = reg}, Known{32, std::nullopt});
}

void LiveGenerator::emit_cop1_cs_write(int reg) const {
    LiveGeneratorContext& state = *context_;
    Reg value = in_register(state, read_input(state, Rt, InstructionContext{.rt = reg}, Reg::R0), Reg::R0);
    state.assembler.mov(Reg::R0, value);
    state.cache.release(RegisterCache::Release::CallerSaved);
    state.assembler.call(required(state, inputs_.set_cop1_cs), {Arg::of(Reg::R0)});
    state.cache.reacquire();
}

void LiveGenerator::emit_cop0_status_read(int reg) const {
    if (reg == 0) return;
    LiveGeneratorContext& state = *context_;
    state.cache.release(RegisterCache::Release::Observed);
    state.assembler.call(required(state, inputs_.cop0_status_read), {Arg::of(reg_ctx)}, jit::Result::of(Reg::R0));
    state.cache.reacquire();
    state.assembler.sext32(Reg::R0, Reg::R0);
    commit(state, Rt, Reg::R0, InstructionContext{.rt = reg}, Known{32, std::nullopt});
}

void LiveGenerator::emit_cop0_status_write(int reg) const {
    LiveGeneratorContext& state = *context_;
    state.cache.release(RegisterCache::Release::Observed);
    Reg value = in_register(state, read_input(state, Rt, InstructionContext{.rt = reg}, Reg::R0), Reg::R0);
    state.assembler.mov(Reg::R0, value);
    state.assembler.call(required(state, inputs_.cop0_status_write), {Arg::of(reg_ctx), Arg::of(Reg::R0)});
    state.cache.reacquire();
}

} // namespace N64Morvex
