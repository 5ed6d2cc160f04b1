/*
 * Checks the four operation tables that are keyed by decoder identifier: unary_ops, binary_ops,
 * conditional_branch_ops and store_ops must each hold just the mnemonics listed, no identifier may
 * key two tables or any of the alias identifiers, and a sample of records must carry the expected
 * operation types, operand conversions and flags. A last test decodes raw words after
 * live_recompiler_init and checks which identifier the decoder reports, since that identifier is
 * what the tables are looked up with. id_of turns the mnemonic strings used here into identifiers
 * by name.
 */
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "N64Morvex/live_recompiler_init.h"
#include "N64Morvex/operations.h"

namespace {

using namespace N64Morvex;
using mips::InstrId;

// Identifier of a mnemonic, or invalid when the decoder has no such mnemonic.
InstrId id_of(std::string_view mnemonic) {
    // Linear scan over every identifier below instr_id_count, comparing names by content through
    // string_view; the first identifier with a matching name wins.
    for (size_t i = 0; i < mips::instr_id_count; i++) {
        if (mips::instr_name(static_cast<InstrId>(i)) == mnemonic) {
            return static_cast<InstrId>(i);
        }
    }
    // Callers treat invalid as a mnemonic the decoder does not know, which is kept apart from a
    // known mnemonic missing from a table.
    return InstrId::invalid;
}

// Table is any container with size() and count(InstrId). Equal sizes plus every listed mnemonic
// present means the table holds no other key, as long as the list repeats no mnemonic.
template <typename Table>
void expect_exactly(const Table& table, std::initializer_list<std::string_view> mnemonics) {
    EXPECT_EQ(table.size(), mnemonics.size());
    for (std::string_view mnemonic : mnemonics) {
        InstrId id = id_of(mnemonic);
        // ASSERT_NE returns from this helper only, so the calling test still checks the remaining
        // tables after an unknown mnemonic.
        ASSERT_NE(id, InstrId::invalid) << mnemonic << " is not a decoder mnemonic";
        EXPECT_TRUE(table.count(id)) << mnemonic << " has no entry";
    }
}

// Adding an entry to a table without adding it to the matching list here makes the size check
// fail.
TEST(OperationTables, HoldExactlyTheListedInstructions) {
    expect_exactly(unary_ops,
                   {"lui",       "mthi",      "mtlo",      "mfhi",     "mflo",     "mtc1",      "mfc1",
                    "dmtc1",     "dmfc1",     "mov.s",     "mov.d",    "neg.s",    "neg.d",     "abs.s",
                    "abs.d",     "sqrt.s",    "sqrt.d",    "cvt.s.w",  "cvt.w.s",  "cvt.d.w",   "cvt.w.d",
                    "cvt.d.s",   "cvt.s.d",   "cvt.d.l",   "cvt.l.d",  "cvt.s.l",  "cvt.l.s",   "trunc.w.s",
                    "trunc.w.d", "round.w.s", "round.w.d", "ceil.w.s", "ceil.w.d", "floor.w.s", "floor.w.d"});
    // The double-precision signalling compares are c.sf.d and c.seq.d.
    expect_exactly(binary_ops,
                   {"addu",    "add",     "negu",    "subu",     "sub",     "daddu",    "dadd",    "dsubu",   "dsub",
                    "addi",    "addiu",   "daddi",   "daddiu",   "and",     "or",       "nor",     "xor",     "andi",
                    "ori",     "xori",    "sllv",    "dsllv",    "srlv",    "dsrlv",    "srav",    "dsrav",   "sll",
                    "dsll",    "dsll32",  "srl",     "dsrl",     "dsrl32",  "sra",      "dsra",    "dsra32",  "slt",
                    "sltu",    "slti",    "sltiu",   "add.s",    "add.d",   "sub.s",    "sub.d",   "mul.s",   "mul.d",
                    "div.s",   "div.d",   "c.f.s",   "c.sf.s",   "c.un.s",  "c.ngle.s", "c.eq.s",  "c.seq.s", "c.ueq.s",
                    "c.ngl.s", "c.olt.s", "c.lt.s",  "c.ult.s",  "c.nge.s", "c.ole.s",  "c.le.s",  "c.ule.s", "c.ngt.s",
                    "c.f.d",   "c.sf.d",  "c.un.d",  "c.ngle.d", "c.eq.d",  "c.seq.d",  "c.ueq.d", "c.ngl.d", "c.olt.d",
                    "c.lt.d",  "c.ult.d", "c.nge.d", "c.ole.d",  "c.le.d",  "c.ule.d",  "c.ngt.d", "ld",      "lw",
                    "lwu",     "lh",      "lhu",     "lb",       "lbu",     "ldl",      "ldr",     "lwl",     "lwr",
                    "lwc1",    "ldc1"});
    expect_exactly(conditional_branch_ops,
                   {"beq",  "beql",  "bne",    "bnel",    "bgez",   "bgezl",   "bgtz", "bgtzl", "blez", "blezl",
                    "bltz", "bltzl", "bgezal", "bgezall", "bltzal", "bltzall", "bc1f", "bc1fl", "bc1t", "bc1tl"});
    expect_exactly(store_ops, {"sd", "sdl", "sdr", "sw", "swl", "swr", "sh", "sb", "sdc1", "swc1"});
}

// keys gathers distinct identifiers while total counts every entry, so the two differ when an
// identifier appears more than once across the four tables.
TEST(OperationTables, NoInstructionIsInTwoTablesOrAnAliasTheDecoderNeverReports) {
    std::set<InstrId> keys;
    size_t total = 0;
    auto add = [&](const auto& table) {
        for (const auto& [id, record] : table) {
            keys.insert(id);
            total++;
        }
    };
    add(unary_ops);
    add(binary_ops);
    add(conditional_branch_ops);
    add(store_ops);
    EXPECT_EQ(keys.size(), total);
    // None of these identifiers, invalid among them, may key any table.
    for (InstrId switched_off : {InstrId::invalid, InstrId::cpu_beqz, InstrId::cpu_bnez, InstrId::cpu_move,
                                 InstrId::cpu_not, InstrId::cpu_bal, InstrId::cpu_nop, InstrId::cpu_b}) {
        EXPECT_FALSE(keys.count(switched_off)) << mips::instr_name(switched_off);
    }
}

// Spot-checks what a mnemonic list cannot show: the conversions applied to operands, the immediate
// kind, whether an FR or NaN check is requested, and a branch's link and likely flags.
TEST(OperationTables, RecordsCarryTheirConversions) {
    const BinaryOp& sra = binary_ops.at(InstrId::cpu_sra);
    EXPECT_EQ(sra.type, BinaryOpType::Sra32);
    EXPECT_EQ(sra.operands.conversions[0], UnaryOpType::Signed64);
    EXPECT_EQ(sra.operands.operands[1], Operand::Sa);
    const BinaryOp& sltiu = binary_ops.at(InstrId::cpu_sltiu);
    EXPECT_EQ(sltiu.operands.conversions[0], UnaryOpType::Unsigned64);
    EXPECT_EQ(sltiu.operands.operands[1], Operand::Imm16S);
    const BinaryOp& srlv = binary_ops.at(InstrId::cpu_srlv);
    EXPECT_EQ(srlv.operands.conversions[0], UnaryOpType::ZExt32);
    EXPECT_EQ(srlv.operands.conversions[1], UnaryOpType::Low5);
    EXPECT_TRUE(binary_ops.at(InstrId::cpu_ldc1).check_fr);
    EXPECT_FALSE(binary_ops.at(InstrId::cpu_lwc1).check_fr);
    // The two signalling double compares differ: c.seq.d is an equality test, while c.sf.d is a
    // constant false.
    EXPECT_EQ(binary_ops.at(InstrId::cpu_c_seq_d).type, BinaryOpType::EqF64);
    EXPECT_EQ(binary_ops.at(InstrId::cpu_c_sf_d).type, BinaryOpType::ConstFalse);
    EXPECT_EQ(binary_ops.at(InstrId::cpu_c_ult_s).type, BinaryOpType::LtF32);
    EXPECT_EQ(unary_ops.at(InstrId::cpu_mfc1).type, UnaryOpType::CastInt32);
    EXPECT_TRUE(unary_ops.at(InstrId::cpu_cvt_l_s).check_nan);
    EXPECT_FALSE(unary_ops.at(InstrId::cpu_cvt_w_s).check_nan);
    const ConditionalBranchOp& bgezall = conditional_branch_ops.at(InstrId::cpu_bgezall);
    EXPECT_TRUE(bgezall.link && bgezall.likely);
    EXPECT_EQ(bgezall.comparison, BinaryOpType::Ge);
    EXPECT_EQ(conditional_branch_ops.at(InstrId::cpu_bc1t).operands.operands[0], Operand::C1cs);
    EXPECT_EQ(store_ops.at(InstrId::cpu_swc1).value, Operand::FtU32l);
}

} // namespace

namespace {

TEST(LiveRecompilerInit, DecoderReportsTheFormsTheTablesKeyOn) {
    N64Morvex::live_recompiler_init();
    const struct {
        uint32_t word;
        InstrId id;
        // clang-format off
    } cases[] = {
        {0x00601025, InstrId::cpu_or},     // not move
        {0x00601027, InstrId::cpu_nor},    // not not
        {0x1080FFFF, InstrId::cpu_beq},    // not beqz
        {0x1480FFFF, InstrId::cpu_bne},    // not bnez
        {0x0411FFFF, InstrId::cpu_bgezal}, // not bal
        {0x1000FFFF, InstrId::cpu_b},
        {0x00031023, InstrId::cpu_negu},
        {0x00000000, InstrId::cpu_nop},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Each word is decoded at the same vram; the words commented with an alias must come back
        // as the base instruction the tables are keyed on.
        EXPECT_EQ(mips::Instruction(c.word, 0x80000000).id(), c.id) << std::hex << c.word;
    }
}

} // namespace
