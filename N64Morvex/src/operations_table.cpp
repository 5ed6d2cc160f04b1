// The four operation tables. An input written as an operand alone has the
// conversion Identity.

#include "N64Morvex/operations.h"

namespace N64Morvex {
namespace {

using enum Operand;
using enum UnaryOpType;
using enum BinaryOpType;
using enum StoreOpType;
using Id = mips::InstrId;

// Both operands are read unconverted: addu's in(Rs, Rt) becomes {{Identity, Identity}, {Rs, Rt}},
// with the conversions first and the operands second. negu uses the same form as subu, a Sub32 of
// Rs and Rt. This overload builds most integer rows, every float arithmetic and compare row, beq
// and bne, and the loads, which pair Rs with the signed 16-bit immediate.
constexpr BinaryOperands in(Operand a, Operand b) { return {{Identity, Identity}, {a, b}}; }

// Chosen whenever the second argument is a conversion rather than an operand, so each conversion
// sits right after the operand it applies to. convert_b defaults to Identity: slti's in(Rs,
// Signed64, Imm16S) gives {{Signed64, Identity}, {Rs, Imm16S}}, and bgez's in(Rs, Signed64, Zero)
// gives {{Signed64, Identity}, {Rs, Zero}}. With both conversions given, srlv's in(Rt, ZExt32, Rs,
// Low5) gives {{ZExt32, Low5}, {Rt, Rs}}.
constexpr BinaryOperands in(Operand a, UnaryOpType convert_a, Operand b, UnaryOpType convert_b = Identity) {
    return {{convert_a, convert_b}, {a, b}};
}

// Chosen when the first two arguments are both operands and a conversion follows, so only b is
// converted. sllv's in(Rt, Rs, Low5) gives {{Identity, Low5}, {Rt, Rs}}, and dsllv uses Low6 the
// same way. The order of the arguments alone decides which operand a conversion belongs to: in(Rt,
// Rs, Low5) and in(Rt, Low5, Rs) convert different operands.
constexpr BinaryOperands in(Operand a, Operand b, UnaryOpType convert_b) { return {{Identity, convert_b}, {a, b}}; }

// The records' trailing boolean fields are written as yes and no so the rows read as columns. In
// unary_ops, the first flag is yes for the float moves, neg, abs, sqrt, every cvt row and the
// trunc, round, ceil and floor rows, and no for lui and the hi, lo and cop1 transfers. The second
// flag is yes only for neg, abs, sqrt and the cvt rows d_s, s_d, l_d and l_s, and never appears
// without the first.
constexpr bool yes = true;
// In binary_ops, the first flag is yes for float arithmetic, every float compare and ldc1, while
// lwc1 has it no. The second flag is yes only for the float add, sub, mul and div rows.
constexpr bool no = false;

} // namespace

// clang-format off
const std::unordered_map<mips::InstrId, UnaryOp> unary_ops = {
    {Id::cpu_lui, {UpperImm, Rt, Imm16U, no, no}},
    {Id::cpu_mthi, {Identity, Hi, Rs, no, no}},
    {Id::cpu_mtlo, {Identity, Lo, Rs, no, no}},
    {Id::cpu_mfhi, {Identity, Rd, Hi, no, no}},
    {Id::cpu_mflo, {Identity, Rd, Lo, no, no}},
    {Id::cpu_mtc1, {Identity, FsU32l, Rt, no, no}},
    {Id::cpu_mfc1, {CastInt32, Rt, FsU32l, no, no}},
    {Id::cpu_dmtc1, {Identity, FsU64, Rt, no, no}},
    {Id::cpu_dmfc1, {Identity, Rt, FsU64, no, no}},
    {Id::cpu_mov_s, {Identity, FdFl, FsFl, yes, no}},
    {Id::cpu_mov_d, {Identity, FdD, FsD, yes, no}},
    {Id::cpu_neg_s, {NegF32, FdFl, FsFl, yes, yes}},
    {Id::cpu_neg_d, {NegF64, FdD, FsD, yes, yes}},
    {Id::cpu_abs_s, {AbsF32, FdFl, FsFl, yes, yes}},
    {Id::cpu_abs_d, {AbsF64, FdD, FsD, yes, yes}},
    {Id::cpu_sqrt_s, {SqrtF32, FdFl, FsFl, yes, yes}},
    {Id::cpu_sqrt_d, {SqrtF64, FdD, FsD, yes, yes}},
    {Id::cpu_cvt_s_w, {CvtSW, FdFl, FsU32l, yes, no}},
    {Id::cpu_cvt_w_s, {CvtWS, FdU32l, FsFl, yes, no}},
    {Id::cpu_cvt_d_w, {CvtDW, FdD, FsU32l, yes, no}},
    {Id::cpu_cvt_w_d, {CvtWD, FdU32l, FsD, yes, no}},
    {Id::cpu_cvt_d_s, {CvtDS, FdD, FsFl, yes, yes}},
    {Id::cpu_cvt_s_d, {CvtSD, FdFl, FsD, yes, yes}},
    {Id::cpu_cvt_d_l, {CvtDL, FdD, FsU64, yes, no}},
    {Id::cpu_cvt_l_d, {CvtLD, FdU64, FsD, yes, yes}},
    {Id::cpu_cvt_s_l, {CvtSL, FdFl, FsU64, yes, no}},
    {Id::cpu_cvt_l_s, {CvtLS, FdU64, FsFl, yes, yes}},
    {Id::cpu_trunc_w_s, {TruncWS, FdU32l, FsFl, yes, no}},
    {Id::cpu_trunc_w_d, {TruncWD, FdU32l, FsD, yes, no}},
    {Id::cpu_round_w_s, {RoundWS, FdU32l, FsFl, yes, no}},
    {Id::cpu_round_w_d, {RoundWD, FdU32l, FsD, yes, no}},
    {Id::cpu_ceil_w_s, {CeilWS, FdU32l, FsFl, yes, no}},
    {Id::cpu_ceil_w_d, {CeilWD, FdU32l, FsD, yes, no}},
    {Id::cpu_floor_w_s, {FloorWS, FdU32l, FsFl, yes, no}},
    {Id::cpu_floor_w_d, {FloorWD, FdU32l, FsD, yes, no}},
};
// clang-format on

// The trapping forms (add, addi, sub, dadd, daddi, dsub) share the records of
// their non-trapping twins: overflow never traps. Every float compare is
// ordered, so a NaN input always gives 0; the unordered and signalling forms
// share the records of the ordered ones.
const std::unordered_map<mips::InstrId, BinaryOp> binary_ops = {
    {Id::cpu_addu, {Add32, Rd, in(Rs, Rt), no, no}},
    {Id::cpu_add, {Add32, Rd, in(Rs, Rt), no, no}},
    {Id::cpu_negu, {Sub32, Rd, in(Rs, Rt), no, no}},
    {Id::cpu_subu, {Sub32, Rd, in(Rs, Rt), no, no}},
    {Id::cpu_sub, {Sub32, Rd, in(Rs, Rt), no, no}},
    {Id::cpu_daddu, {Add64, Rd, in(Rs, Rt), no, no}},
    {Id::cpu_dadd, {Add64, Rd, in(Rs, Rt), no, no}},
    {Id::cpu_dsubu, {Sub64, Rd, in(Rs, Rt), no, no}},
    {Id::cpu_dsub, {Sub64, Rd, in(Rs, Rt), no, no}},
    {Id::cpu_addi, {Add32, Rt, in(Rs, Imm16S), no, no}},
    {Id::cpu_addiu, {Add32, Rt, in(Rs, Imm16S), no, no}},
    {Id::cpu_daddi, {Add64, Rt, in(Rs, Imm16S), no, no}},
    {Id::cpu_daddiu, {Add64, Rt, in(Rs, Imm16S), no, no}},
    {Id::cpu_and, {And64, Rd, in(Rs, Rt), no, no}},
    {Id::cpu_or, {Or64, Rd, in(Rs, Rt), no, no}},
    {Id::cpu_nor, {Nor64, Rd, in(Rs, Rt), no, no}},
    {Id::cpu_xor, {Xor64, Rd, in(Rs, Rt), no, no}},
    {Id::cpu_andi, {And64, Rt, in(Rs, Imm16U), no, no}},
    {Id::cpu_ori, {Or64, Rt, in(Rs, Imm16U), no, no}},
    {Id::cpu_xori, {Xor64, Rt, in(Rs, Imm16U), no, no}},
    {Id::cpu_sllv, {Sll32, Rd, in(Rt, Rs, Low5), no, no}},
    {Id::cpu_dsllv, {Sll64, Rd, in(Rt, Rs, Low6), no, no}},
    {Id::cpu_srlv, {Srl32, Rd, in(Rt, ZExt32, Rs, Low5), no, no}},
    {Id::cpu_dsrlv, {Srl64, Rd, in(Rt, Unsigned64, Rs, Low6), no, no}},
    {Id::cpu_srav, {Sra32, Rd, in(Rt, Signed64, Rs, Low5), no, no}},
    {Id::cpu_dsrav, {Sra64, Rd, in(Rt, Signed64, Rs, Low6), no, no}},
    {Id::cpu_sll, {Sll32, Rd, in(Rt, Sa), no, no}},
    {Id::cpu_dsll, {Sll64, Rd, in(Rt, Sa), no, no}},
    {Id::cpu_dsll32, {Sll64, Rd, in(Rt, SaPlus32), no, no}},
    {Id::cpu_srl, {Srl32, Rd, in(Rt, ZExt32, Sa), no, no}},
    {Id::cpu_dsrl, {Srl64, Rd, in(Rt, Unsigned64, Sa), no, no}},
    {Id::cpu_dsrl32, {Srl64, Rd, in(Rt, Unsigned64, SaPlus32), no, no}},
    {Id::cpu_sra, {Sra32, Rd, in(Rt, Signed64, Sa), no, no}},
    {Id::cpu_dsra, {Sra64, Rd, in(Rt, Signed64, Sa), no, no}},
    {Id::cpu_dsra32, {Sra64, Rd, in(Rt, Signed64, SaPlus32), no, no}},
    {Id::cpu_slt, {Lt, Rd, in(Rs, Signed64, Rt, Signed64), no, no}},
    {Id::cpu_sltu, {Lt, Rd, in(Rs, Unsigned64, Rt, Unsigned64), no, no}},
    {Id::cpu_slti, {Lt, Rt, in(Rs, Signed64, Imm16S), no, no}},
    {Id::cpu_sltiu, {Lt, Rt, in(Rs, Unsigned64, Imm16S), no, no}},
    {Id::cpu_add_s, {AddF32, FdFl, in(FsFl, FtFl), yes, yes}},
    {Id::cpu_add_d, {AddF64, FdD, in(FsD, FtD), yes, yes}},
    {Id::cpu_sub_s, {SubF32, FdFl, in(FsFl, FtFl), yes, yes}},
    {Id::cpu_sub_d, {SubF64, FdD, in(FsD, FtD), yes, yes}},
    {Id::cpu_mul_s, {MulF32, FdFl, in(FsFl, FtFl), yes, yes}},
    {Id::cpu_mul_d, {MulF64, FdD, in(FsD, FtD), yes, yes}},
    {Id::cpu_div_s, {DivF32, FdFl, in(FsFl, FtFl), yes, yes}},
    {Id::cpu_div_d, {DivF64, FdD, in(FsD, FtD), yes, yes}},
    {Id::cpu_c_f_s, {ConstFalse, C1cs, in(FsFl, FtFl), yes, no}},
    {Id::cpu_c_sf_s, {ConstFalse, C1cs, in(FsFl, FtFl), yes, no}},
    {Id::cpu_c_un_s, {ConstFalse, C1cs, in(FsFl, FtFl), yes, no}},
    {Id::cpu_c_ngle_s, {ConstFalse, C1cs, in(FsFl, FtFl), yes, no}},
    {Id::cpu_c_eq_s, {EqF32, C1cs, in(FsFl, FtFl), yes, no}},
    {Id::cpu_c_seq_s, {EqF32, C1cs, in(FsFl, FtFl), yes, no}},
    {Id::cpu_c_ueq_s, {EqF32, C1cs, in(FsFl, FtFl), yes, no}},
    {Id::cpu_c_ngl_s, {EqF32, C1cs, in(FsFl, FtFl), yes, no}},
    {Id::cpu_c_olt_s, {LtF32, C1cs, in(FsFl, FtFl), yes, no}},
    {Id::cpu_c_lt_s, {LtF32, C1cs, in(FsFl, FtFl), yes, no}},
    {Id::cpu_c_ult_s, {LtF32, C1cs, in(FsFl, FtFl), yes, no}},
    {Id::cpu_c_nge_s, {LtF32, C1cs, in(FsFl, FtFl), yes, no}},
    {Id::cpu_c_ole_s, {LeF32, C1cs, in(FsFl, FtFl), yes, no}},
    {Id::cpu_c_le_s, {LeF32, C1cs, in(FsFl, FtFl), yes, no}},
    {Id::cpu_c_ule_s, {LeF32, C1cs, in(FsFl, FtFl), yes, no}},
    {Id::cpu_c_ngt_s, {LeF32, C1cs, in(FsFl, FtFl), yes, no}},
    {Id::cpu_c_f_d, {ConstFalse, C1cs, in(FsD, FtD), yes, no}},
    {Id::cpu_c_sf_d, {ConstFalse, C1cs, in(FsD, FtD), yes, no}},
    {Id::cpu_c_un_d, {ConstFalse, C1cs, in(FsD, FtD), yes, no}},
    {Id::cpu_c_ngle_d, {ConstFalse, C1cs, in(FsD, FtD), yes, no}},
    {Id::cpu_c_eq_d, {EqF64, C1cs, in(FsD, FtD), yes, no}},
    {Id::cpu_c_seq_d, {EqF64, C1cs, in(FsD, FtD), yes, no}},
    {Id::cpu_c_ueq_d, {EqF64, C1cs, in(FsD, FtD), yes, no}},
    {Id::cpu_c_ngl_d, {EqF64, C1cs, in(FsD, FtD), yes, no}},
    {Id::cpu_c_olt_d, {LtF64, C1cs, in(FsD, FtD), yes, no}},
    {Id::cpu_c_lt_d, {LtF64, C1cs, in(FsD, FtD), yes, no}},
    {Id::cpu_c_ult_d, {LtF64, C1cs, in(FsD, FtD), yes, no}},
    {Id::cpu_c_nge_d, {LtF64, C1cs, in(FsD, FtD), yes, no}},
    {Id::cpu_c_ole_d, {LeF64, C1cs, in(FsD, FtD), yes, no}},
    {Id::cpu_c_le_d, {LeF64, C1cs, in(FsD, FtD), yes, no}},
    {Id::cpu_c_ule_d, {LeF64, C1cs, in(FsD, FtD), yes, no}},
    {Id::cpu_c_ngt_d, {LeF64, C1cs, in(FsD, FtD), yes, no}},
    {Id::cpu_ld, {LoadD, Rt, in(Rs, Imm16S), no, no}},
    {Id::cpu_lw, {LoadW, Rt, in(Rs, Imm16S), no, no}},
    {Id::cpu_lwu, {LoadWU, Rt, in(Rs, Imm16S), no, no}},
    {Id::cpu_lh, {LoadH, Rt, in(Rs, Imm16S), no, no}},
    {Id::cpu_lhu, {LoadHU, Rt, in(Rs, Imm16S), no, no}},
    {Id::cpu_lb, {LoadB, Rt, in(Rs, Imm16S), no, no}},
    {Id::cpu_lbu, {LoadBU, Rt, in(Rs, Imm16S), no, no}},
    {Id::cpu_ldl, {LoadDL, Rt, in(Rs, Imm16S), no, no}},
    {Id::cpu_ldr, {LoadDR, Rt, in(Rs, Imm16S), no, no}},
    {Id::cpu_lwl, {LoadWL, Rt, in(Rs, Imm16S), no, no}},
    {Id::cpu_lwr, {LoadWR, Rt, in(Rs, Imm16S), no, no}},
    {Id::cpu_lwc1, {LoadW, FtU32l, in(Rs, Imm16S), no, no}},
    {Id::cpu_ldc1, {LoadD, FtU64, in(Rs, Imm16S), yes, no}},
};

// Each record holds a comparison, the two operands it compares with their conversions, and two
// flags. The sign branches compare Rs, read as signed 64-bit, against the Zero operand, so bgtz is
// Gt and blez is Le of Rs against 0. beq and bne compare Rs and Rt unconverted, and bc1f and bc1t
// test C1cs with Eq and Ne against Zero. Each form whose name ends in l differs from its twin only
// in the last flag being yes. The bgezal and bltzal families are the only rows that set the first
// flag.
const std::unordered_map<mips::InstrId, ConditionalBranchOp> conditional_branch_ops = {
    {Id::cpu_beq, {Eq, in(Rs, Rt), no, no}},
    {Id::cpu_beql, {Eq, in(Rs, Rt), no, yes}},
    {Id::cpu_bne, {Ne, in(Rs, Rt), no, no}},
    {Id::cpu_bnel, {Ne, in(Rs, Rt), no, yes}},
    {Id::cpu_bgez, {Ge, in(Rs, Signed64, Zero), no, no}},
    {Id::cpu_bgezl, {Ge, in(Rs, Signed64, Zero), no, yes}},
    {Id::cpu_bgtz, {Gt, in(Rs, Signed64, Zero), no, no}},
    {Id::cpu_bgtzl, {Gt, in(Rs, Signed64, Zero), no, yes}},
    {Id::cpu_blez, {Le, in(Rs, Signed64, Zero), no, no}},
    {Id::cpu_blezl, {Le, in(Rs, Signed64, Zero), no, yes}},
    {Id::cpu_bltz, {Lt, in(Rs, Signed64, Zero), no, no}},
    {Id::cpu_bltzl, {Lt, in(Rs, Signed64, Zero), no, yes}},
    {Id::cpu_bgezal, {Ge, in(Rs, Signed64, Zero), yes, no}},
    {Id::cpu_bgezall, {Ge, in(Rs, Signed64, Zero), yes, yes}},
    {Id::cpu_bltzal, {Lt, in(Rs, Signed64, Zero), yes, no}},
    {Id::cpu_bltzall, {Lt, in(Rs, Signed64, Zero), yes, yes}},
    {Id::cpu_bc1f, {Eq, in(C1cs, Zero), no, no}},
    {Id::cpu_bc1fl, {Eq, in(C1cs, Zero), no, yes}},
    {Id::cpu_bc1t, {Ne, in(C1cs, Zero), no, no}},
    {Id::cpu_bc1tl, {Ne, in(C1cs, Zero), no, yes}},
};

// clang-format off
const std::unordered_map<mips::InstrId, StoreOp> store_ops = {
    {Id::cpu_sd, {StoreD, Rt}},
    {Id::cpu_sdl, {StoreDL, Rt}},
    {Id::cpu_sdr, {StoreDR, Rt}},
    {Id::cpu_sw, {StoreW, Rt}},
    {Id::cpu_swl, {StoreWL, Rt}},
    {Id::cpu_swr, {StoreWR, Rt}},
    {Id::cpu_sh, {StoreH, Rt}},
    {Id::cpu_sb, {StoreB, Rt}},
    {Id::cpu_sdc1, {StoreDC1, FtU64}},
    {Id::cpu_swc1, {StoreWC1, FtU32l}},
};
// clang-format on

} // namespace N64Morvex
