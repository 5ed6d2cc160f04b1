#pragma once
// The operation vocabulary shared by the translation driver and both code
// generators, and the four tables that map most MIPS instructions to one
// operation record each.

#include <array>
#include <unordered_map>

#include "mips_decoder/instruction.h"

namespace N64Morvex {

// Where an input comes from or an output goes to.
enum class Operand {
    Rd,
    Rs,
    Rt,
    FdFl,
    FsFl,
    FtFl,
    FdD,
    FsD,
    FtD,
    FdU32l,
    FsU32l,
    FtU32l,
    FdU64,
    FsU64,
    FtU64,
    Imm16U,
    Imm16S,
    Sa,
    SaPlus32,
    C1cs,
    Hi,
    Lo,
    Zero,
};

// A conversion or one-input operation. In conversion names the first letter is
// the target and the second the source (S single, D double, W 32-bit integer,
// L 64-bit integer).
enum class UnaryOpType {
    Identity,
    SExt32,
    ZExt32,
    Signed64,
    Unsigned64,
    UpperImm,
    Low5,
    Low6,
    CastInt32,
    NegF32,
    NegF64,
    AbsF32,
    AbsF64,
    SqrtF32,
    SqrtF64,
    CvtSW,
    CvtDW,
    CvtSL,
    CvtDL,
    CvtDS,
    CvtSD,
    CvtWS,
    CvtWD,
    CvtLS,
    CvtLD,
    TruncWS,
    TruncWD,
    TruncLS,
    TruncLD,
    RoundWS, // nearest with ties to even, as the VR4300 rounds, whatever the rounding mode
    RoundWD,
    RoundLS,
    RoundLD,
    CeilWS,
    CeilWD,
    CeilLS,
    CeilLD,
    FloorWS,
    FloorWD,
    FloorLS,
    FloorLD,
};

// A two-input operation.
enum class BinaryOpType {
    Add32,
    Sub32,
    Add64,
    Sub64,
    AddF32,
    AddF64,
    SubF32,
    SubF64,
    MulF32,
    MulF64,
    DivF32,
    DivF64,
    And64,
    Or64,
    Xor64,
    Nor64,
    Sll32,
    Sll64,
    Srl32,
    Srl64,
    Sra32,
    Sra64,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    EqF32,
    LtF32,
    LeF32,
    EqF64,
    LtF64,
    LeF64,
    LoadD,
    LoadW,
    LoadWU,
    LoadH,
    LoadHU,
    LoadB,
    LoadBU,
    LoadDL,
    LoadDR,
    LoadWL,
    LoadWR,
    ConstFalse,
};

enum class StoreOpType {
    StoreD,
    StoreDL,
    StoreDR,
    StoreW,
    StoreWL,
    StoreWR,
    StoreH,
    StoreB,
    StoreDC1,
    StoreWC1,
};

struct UnaryOp {
    UnaryOpType type;
    Operand output;
    Operand input;
    bool check_fr;  // emit a float-mode check for the float registers first
    bool check_nan; // emit a NaN check of the float input first
};

struct BinaryOperands {
    std::array<UnaryOpType, 2> conversions; // applied to input 0 and input 1
    std::array<Operand, 2> operands;
};

struct BinaryOp {
    BinaryOpType type;
    Operand output;
    BinaryOperands operands;
    bool check_fr;
    bool check_nan;
};

struct ConditionalBranchOp {
    BinaryOpType comparison; // Eq, Ne, Lt, Le, Gt or Ge
    BinaryOperands operands;
    bool link;   // also writes the return address to ra
    bool likely; // the delay slot runs only when the branch is taken
};

struct StoreOp {
    StoreOpType type;
    Operand value;
};

// Filled during static initialisation, read-only afterwards from any thread.
extern const std::unordered_map<mips::InstrId, UnaryOp> unary_ops;
extern const std::unordered_map<mips::InstrId, BinaryOp> binary_ops;
extern const std::unordered_map<mips::InstrId, ConditionalBranchOp> conditional_branch_ops;
extern const std::unordered_map<mips::InstrId, StoreOp> store_ops;

} // namespace N64Morvex
