// The native generator's data operations: the table operations, multiply and
// divide, and the float control and status registers.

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

void store_integer(LiveGeneratorContext& state, Operand operand, Reg src, const InstructionContext& ctx) {
    jit::Assembler& a = state.assembler;
    switch (operand) {
    case Rd:
    case Rs:
    case Rt: {
        int reg = gpr_number(operand, ctx);
        if (reg != 0) a.store(Width::B64, jit::mem(reg_ctx, gpr_offset(reg)), src);
        return;
    }
    case C1cs: a.mov(reg_cond, src); return;
    case Hi: a.mov(reg_hi, src); return;
    case Lo: a.mov(reg_lo, src); return;
    case FdFl:
    case FsFl:
    case FtFl: a.store(Width::B32, jit::mem(reg_ctx, fpr_offset(fpr_number(operand, ctx))), src); return;
    case FdD:
    case FsD:
    case FtD:
    case FdU64:
    case FsU64:
    case FtU64: a.store(Width::B64, jit::mem(reg_ctx, fpr_offset(fpr_number(operand, ctx))), src); return;
    case FdU32l:
    case FsU32l:
    case FtU32l: {
        Reg scratch = src == Reg::R3 ? Reg::R2 : Reg::R3;
        a.store(Width::B32, low_word_address(a, fpr_number(operand, ctx), scratch), src);
        return;
    }
    default: state.failed = true; return;
    }
}

void fload(LiveGeneratorContext& state, FReg dst, Operand operand, const InstructionContext& ctx) {
    state.assembler.fload(float_type(operand), dst, jit::mem(reg_ctx, fpr_offset(fpr_number(operand, ctx))));
}

void fstore(LiveGeneratorContext& state, Operand operand, FReg src, const InstructionContext& ctx) {
    state.assembler.fstore(float_type(operand), jit::mem(reg_ctx, fpr_offset(fpr_number(operand, ctx))), src);
}

// Guest address = the sign-extended low 32 bits of base + offset, so no
// register value reaches outside the RDRAM reservation.
void guest_address(jit::Assembler& a, Reg dst, Reg base, Reg offset) { a.alu32(Alu::Add, dst, base, offset); }

void sign_extend_16(jit::Assembler& a, Reg reg) {
    a.alu(Alu::Shl, reg, reg, int64_t(48));
    a.alu(Alu::Sar, reg, reg, int64_t(48));
}

} // namespace

void load_integer(LiveGeneratorContext& state, Reg dst, Operand operand, const InstructionContext& ctx) {
    jit::Assembler& a = state.assembler;
    switch (operand) {
    case Rd:
    case Rs:
    case Rt: {
        int reg = gpr_number(operand, ctx);
        reg == 0 ? a.mov(dst, int64_t(0)) : a.load(Width::B64, false, dst, jit::mem(reg_ctx, gpr_offset(reg)));
        return;
    }
    case FdFl:
    case FsFl:
    case FtFl: a.load(Width::B32, false, dst, jit::mem(reg_ctx, fpr_offset(fpr_number(operand, ctx)))); return;
    case FdD:
    case FsD:
    case FtD:
    case FdU64:
    case FsU64:
    case FtU64: a.load(Width::B64, false, dst, jit::mem(reg_ctx, fpr_offset(fpr_number(operand, ctx)))); return;
    case FdU32l:
    case FsU32l:
    case FtU32l: a.load(Width::B32, false, dst, low_word_address(a, fpr_number(operand, ctx), dst)); return;
    case Imm16U: a.mov(dst, int64_t(ctx.imm16)); return;
    case Imm16S: a.mov(dst, int64_t(int16_t(ctx.imm16))); return;
    case Sa: a.mov(dst, int64_t(ctx.sa)); return;
    case SaPlus32: a.mov(dst, int64_t(ctx.sa + 32)); return;
    case Zero: a.mov(dst, int64_t(0)); return;
    case C1cs: a.mov(dst, reg_cond); return;
    case Hi: a.mov(dst, reg_hi); return;
    case Lo: a.mov(dst, reg_lo); return;
    }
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
    jit::Assembler& a = state.assembler;
    a.mov(dst, int64_t(reinterpret_cast<uintptr_t>(table + ctx.reloc_section_index)));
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

// lwl, lwr, ldl, ldr: R0 holds the guest address; the merged value is stored to `output`.
void partial_load(LiveGeneratorContext& state, BinaryOpType type, Operand output, const InstructionContext& ctx) {
    jit::Assembler& a = state.assembler;
    bool word = type == BinaryOpType::LoadWL || type == BinaryOpType::LoadWR;
    bool left = type == BinaryOpType::LoadWL || type == BinaryOpType::LoadDL;
    load_aligned_unit(a, word, left);
    a.shift_constant(left ? Alu::Shl : Alu::Shr, !word, Reg::R0, word ? int64_t(0xFFFFFFFF) : int64_t(-1), Reg::R1);
    a.alu(left ? Alu::Shl : Alu::Shr, Reg::R2, Reg::R2, Reg::R1);
    if (word && left) a.sext32(Reg::R2, Reg::R2);
    load_integer(state, Reg::R3, output, ctx);
    // out = out ^ ((out ^ v) & mask) keeps the bytes outside the mask.
    a.alu(Alu::Xor, Reg::R2, Reg::R2, Reg::R3);
    a.alu(Alu::And, Reg::R2, Reg::R2, Reg::R0);
    a.alu(Alu::Xor, Reg::R3, Reg::R3, Reg::R2);
    store_integer(state, output, Reg::R3, ctx);
}

// swl, swr, sdl, sdr: R0 holds the guest address, R3 the value.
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
        fload(state, FReg::F0, in0, ctx);
        fload(state, FReg::F1, in1, ctx);
        jit::FAlu falu = (op.type == AddF32 || op.type == AddF64)   ? jit::FAlu::Add
                         : (op.type == SubF32 || op.type == SubF64) ? jit::FAlu::Sub
                         : (op.type == MulF32 || op.type == MulF64) ? jit::FAlu::Mul
                                                                    : jit::FAlu::Div;
        a.falu(falu, type, FReg::F0, FReg::F0, FReg::F1);
        fstore(state, op.output, FReg::F0, ctx);
        return;
    }
    case EqF32:
    case LtF32:
    case LeF32:
    case EqF64:
    case LtF64:
    case LeF64: {
        fload(state, FReg::F0, in0, ctx);
        fload(state, FReg::F1, in1, ctx);
        jit::FCond cond = (op.type == EqF32 || op.type == EqF64)   ? jit::FCond::Eq
                          : (op.type == LtF32 || op.type == LtF64) ? jit::FCond::Lt
                                                                   : jit::FCond::Le;
        a.fset_if(cond, float_type(in0), Reg::R0, FReg::F0, FReg::F1);
        store_integer(state, op.output, Reg::R0, ctx);
        return;
    }
    case ConstFalse:
        a.mov(Reg::R0, int64_t(0));
        store_integer(state, op.output, Reg::R0, ctx);
        return;
    default: break;
    }

    load_integer(state, Reg::R0, in0, ctx);
    if (relocated) {
        if (!relocated_address(state, inputs_, Reg::R1, ctx)) {
            state.failed = true;
            return;
        }
        sign_extend_16(a, Reg::R1);
    } else {
        load_integer(state, Reg::R1, in1, ctx);
    }
    bool is_signed = c0 == Signed64;

    switch (op.type) {
    case Add32: a.alu32(Alu::Add, Reg::R0, Reg::R0, Reg::R1); break;
    case Sub32: a.alu32(Alu::Sub, Reg::R0, Reg::R0, Reg::R1); break;
    case Sll32: a.alu32(Alu::Shl, Reg::R0, Reg::R0, Reg::R1); break;
    case Srl32: a.alu32(Alu::Shr, Reg::R0, Reg::R0, Reg::R1); break;
    case Sra32:
        // The whole register shifts; the low word of the result is kept.
        a.alu(Alu::And, Reg::R1, Reg::R1, int64_t(31));
        a.alu(Alu::Sar, Reg::R0, Reg::R0, Reg::R1);
        a.sext32(Reg::R0, Reg::R0);
        break;
    case Add64: a.alu(Alu::Add, Reg::R0, Reg::R0, Reg::R1); break;
    case Sub64: a.alu(Alu::Sub, Reg::R0, Reg::R0, Reg::R1); break;
    case And64: a.alu(Alu::And, Reg::R0, Reg::R0, Reg::R1); break;
    case Or64: a.alu(Alu::Or, Reg::R0, Reg::R0, Reg::R1); break;
    case Xor64: a.alu(Alu::Xor, Reg::R0, Reg::R0, Reg::R1); break;
    case Nor64:
        a.alu(Alu::Or, Reg::R0, Reg::R0, Reg::R1);
        a.alu(Alu::Xor, Reg::R0, Reg::R0, int64_t(-1));
        break;
    case Sll64: a.alu(Alu::Shl, Reg::R0, Reg::R0, Reg::R1); break;
    case Srl64: a.alu(Alu::Shr, Reg::R0, Reg::R0, Reg::R1); break;
    case Sra64: a.alu(Alu::Sar, Reg::R0, Reg::R0, Reg::R1); break;
    case Eq: a.set_if(Cond::Eq, Reg::R0, Reg::R0, Reg::R1); break;
    case Ne: a.set_if(Cond::Ne, Reg::R0, Reg::R0, Reg::R1); break;
    case Lt: a.set_if(is_signed ? Cond::LtS : Cond::LtU, Reg::R0, Reg::R0, Reg::R1); break;
    case Le: a.set_if(is_signed ? Cond::LeS : Cond::LeU, Reg::R0, Reg::R0, Reg::R1); break;
    case Gt: a.set_if(is_signed ? Cond::GtS : Cond::GtU, Reg::R0, Reg::R0, Reg::R1); break;
    case Ge: a.set_if(is_signed ? Cond::GeS : Cond::GeU, Reg::R0, Reg::R0, Reg::R1); break;
    case LoadW:
    case LoadWU:
    case LoadH:
    case LoadHU:
    case LoadB:
    case LoadBU: {
        guest_address(a, Reg::R0, Reg::R0, Reg::R1);
        Width width = (op.type == LoadW || op.type == LoadWU)   ? Width::B32
                      : (op.type == LoadH || op.type == LoadHU) ? Width::B16
                                                                : Width::B8;
        if (width == Width::B16) a.alu(Alu::Xor, Reg::R0, Reg::R0, int64_t(2));
        if (width == Width::B8) a.alu(Alu::Xor, Reg::R0, Reg::R0, int64_t(3));
        bool sign = op.type == LoadW || op.type == LoadH || op.type == LoadB;
        a.load(width, sign, Reg::R0, jit::mem(reg_membase, Reg::R0));
        break;
    }
    case LoadD:
        guest_address(a, Reg::R0, Reg::R0, Reg::R1);
        a.load(Width::B64, false, Reg::R0, jit::mem(reg_membase, Reg::R0));
        a.rotate_right(Reg::R0, Reg::R0, 32);
        break;
    case LoadWL:
    case LoadWR:
    case LoadDL:
    case LoadDR:
        guest_address(a, Reg::R0, Reg::R0, Reg::R1);
        partial_load(state, op.type, op.output, ctx);
        return;
    default: state.failed = true; return;
    }
    store_integer(state, op.output, Reg::R0, ctx);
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
        a.alu(Alu::Sub, Reg::R0, Reg::R0, Reg::R1);
        store_integer(state, op.output, Reg::R0, ctx);
        return;
    }

    switch (op.type) {
    case Identity:
        load_integer(state, Reg::R0, op.input, ctx);
        store_integer(state, op.output, Reg::R0, ctx);
        return;
    case SExt32:
    case CastInt32:
        load_integer(state, Reg::R0, op.input, ctx);
        a.sext32(Reg::R0, Reg::R0);
        store_integer(state, op.output, Reg::R0, ctx);
        return;
    case UpperImm:
        if (!is_constant(op.input)) {
            state.failed = true;
            return;
        }
        a.mov(Reg::R0, int64_t(int32_t(uint32_t(ctx.imm16) << 16)));
        store_integer(state, op.output, Reg::R0, ctx);
        return;
    case NegF32:
    case NegF64:
    case AbsF32:
    case AbsF64: {
        FloatType type = (op.type == NegF32 || op.type == AbsF32) ? FloatType::F32 : FloatType::F64;
        fload(state, FReg::F0, op.input, ctx);
        (op.type == NegF32 || op.type == NegF64) ? a.fneg(type, FReg::F0, FReg::F0) : a.fabs(type, FReg::F0, FReg::F0);
        fstore(state, op.output, FReg::F0, ctx);
        return;
    }
    case SqrtF32:
        fload(state, FReg::F0, op.input, ctx);
        a.call(reinterpret_cast<const void*>(&host_sqrtf), {Arg::f32(FReg::F0)}, jit::Result::f32(FReg::F0));
        fstore(state, op.output, FReg::F0, ctx);
        return;
    case SqrtF64:
        fload(state, FReg::F0, op.input, ctx);
        a.call(reinterpret_cast<const void*>(&host_sqrt), {Arg::f64(FReg::F0)}, jit::Result::f64(FReg::F0));
        fstore(state, op.output, FReg::F0, ctx);
        return;
    case CvtSW:
    case CvtDW:
    case CvtSL:
    case CvtDL: {
        bool bits64 = op.type == CvtSL || op.type == CvtDL;
        FloatType to = (op.type == CvtSW || op.type == CvtSL) ? FloatType::F32 : FloatType::F64;
        load_integer(state, Reg::R0, op.input, ctx);
        a.int_to_float(to, FReg::F0, Reg::R0, bits64);
        fstore(state, op.output, FReg::F0, ctx);
        return;
    }
    case CvtDS:
    case CvtSD:
        fload(state, FReg::F0, op.input, ctx);
        a.fconvert(float_type(op.output), FReg::F0, float_type(op.input), FReg::F0);
        fstore(state, op.output, FReg::F0, ctx);
        return;
    case TruncWS:
    case TruncWD:
    case TruncLS:
    case TruncLD: {
        bool bits64 = op.type == TruncLS || op.type == TruncLD;
        fload(state, FReg::F0, op.input, ctx);
        a.float_to_int_trunc(Reg::R0, float_type(op.input), FReg::F0, bits64);
        store_integer(state, op.output, Reg::R0, ctx);
        return;
    }
    default: break;
    }
    if (const void* helper = conversion_helper(op.type)) {
        fload(state, FReg::F0, op.input, ctx);
        jit::Arg arg = is_single(op.input) ? Arg::f32(FReg::F0) : Arg::f64(FReg::F0);
        a.call(helper, {arg}, jit::Result::of(Reg::R0));
        store_integer(state, op.output, Reg::R0, ctx);
        return;
    }
    state.failed = true; // ZExt32, Signed64, Unsigned64, Low5, Low6
}

void LiveGenerator::process_store_op(const StoreOp& op, const InstructionContext& ctx) const {
    LiveGeneratorContext& state = *context_;
    jit::Assembler& a = state.assembler;
    load_integer(state, Reg::R0, Rs, ctx);
    if (ctx.reloc_type == R_MIPS_LO16) {
        if (!relocated_address(state, inputs_, Reg::R1, ctx)) {
            state.failed = true;
            return;
        }
        sign_extend_16(a, Reg::R1);
    } else if (ctx.reloc_type != 0) {
        state.failed = true;
        return;
    } else {
        load_integer(state, Reg::R1, Imm16S, ctx);
    }
    guest_address(a, Reg::R0, Reg::R0, Reg::R1);
    load_integer(state, Reg::R3, op.value, ctx);

    using enum StoreOpType;
    switch (op.type) {
    case StoreD:
    case StoreDC1:
        a.rotate_right(Reg::R3, Reg::R3, 32);
        a.store(Width::B64, jit::mem(reg_membase, Reg::R0), Reg::R3);
        return;
    case StoreW:
    case StoreWC1: a.store(Width::B32, jit::mem(reg_membase, Reg::R0), Reg::R3); return;
    case StoreH:
        a.alu(Alu::Xor, Reg::R0, Reg::R0, int64_t(2));
        a.store(Width::B16, jit::mem(reg_membase, Reg::R0), Reg::R3);
        return;
    case StoreB:
        a.alu(Alu::Xor, Reg::R0, Reg::R0, int64_t(3));
        a.store(Width::B8, jit::mem(reg_membase, Reg::R0), Reg::R3);
        return;
    case StoreWL:
    case StoreWR:
    case StoreDL:
    case StoreDR: partial_store(state, op.type); return;
    }
}

void LiveGenerator::emit_muldiv(mips::InstrId instr_id, int reg1, int reg2) const {
    LiveGeneratorContext& state = *context_;
    jit::Assembler& a = state.assembler;
    using mips::InstrId;
    load_integer(state, Reg::R0, Rs, InstructionContext{.rs = reg1});
    load_integer(state, Reg::R1, Rs, InstructionContext{.rs = reg2});
    switch (instr_id) {
    case InstrId::cpu_mult:
    case InstrId::cpu_multu: {
        bool is_signed = instr_id == InstrId::cpu_mult;
        is_signed ? a.sext32(Reg::R0, Reg::R0) : a.zext32(Reg::R0, Reg::R0);
        is_signed ? a.sext32(Reg::R1, Reg::R1) : a.zext32(Reg::R1, Reg::R1);
        a.mul_wide(is_signed, Reg::R2, Reg::R3, Reg::R0, Reg::R1);
        a.alu(Alu::Sar, reg_hi, Reg::R2, int64_t(32));
        a.sext32(reg_hi, reg_hi);
        a.sext32(reg_lo, Reg::R2);
        return;
    }
    case InstrId::cpu_dmult:
    case InstrId::cpu_dmultu: a.mul_wide(instr_id == InstrId::cpu_dmult, reg_lo, reg_hi, Reg::R0, Reg::R1); return;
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
        a.mov(Reg::R2, int64_t(INT64_MIN));
        a.cmp_jump(Cond::Ne, Reg::R0, Reg::R2, divide);
        a.mov(Reg::R1, int64_t(1));
        a.bind(divide);
    }
    // div divides the sign-extended words on 64 bits, so INT32_MIN / -1 cannot trap.
    a.div(is_signed, bits64 || is_signed, reg_lo, reg_hi, Reg::R0, Reg::R1);
    if (!bits64) {
        a.sext32(reg_lo, reg_lo);
        a.sext32(reg_hi, reg_hi);
    }
    a.jump(done);

    a.bind(by_zero);
    bits64 ? a.mov(reg_hi, Reg::R0) : a.sext32(reg_hi, Reg::R0);
    if (is_signed) {
        jit::Label negative = a.new_label();
        a.cmp_jump(Cond::LtS, Reg::R0, int64_t(0), negative);
        a.mov(reg_lo, int64_t(-1));
        a.jump(done);
        a.bind(negative);
        a.mov(reg_lo, int64_t(1));
    } else {
        a.mov(reg_lo, int64_t(-1));
    }
    a.bind(done);
}

void LiveGenerator::emit_cop1_cs_read(int reg) const {
    if (reg == 0) return;
    LiveGeneratorContext& state = *context_;
    state.assembler.call(required(state, inputs_.get_cop1_cs), {}, jit::Result::of(Reg::R0));
    state.assembler.sext32(Reg::R0, Reg::R0);
    store_integer(state, Rt, Reg::R0, InstructionContext{.rt = reg});
}

void LiveGenerator::emit_cop1_cs_write(int reg) const {
    LiveGeneratorContext& state = *context_;
    load_integer(state, Reg::R0, Rt, InstructionContext{.rt = reg});
    state.assembler.call(required(state, inputs_.set_cop1_cs), {Arg::of(Reg::R0)});
}

void LiveGenerator::emit_cop0_status_read(int reg) const {
    if (reg == 0) return;
    LiveGeneratorContext& state = *context_;
    state.assembler.call(required(state, inputs_.cop0_status_read), {Arg::of(reg_ctx)}, jit::Result::of(Reg::R0));
    state.assembler.sext32(Reg::R0, Reg::R0);
    store_integer(state, Rt, Reg::R0, InstructionContext{.rt = reg});
}

void LiveGenerator::emit_cop0_status_write(int reg) const {
    LiveGeneratorContext& state = *context_;
    load_integer(state, Reg::R0, Rt, InstructionContext{.rt = reg});
    state.assembler.call(required(state, inputs_.cop0_status_write), {Arg::of(reg_ctx), Arg::of(Reg::R0)});
}

} // namespace N64Morvex
