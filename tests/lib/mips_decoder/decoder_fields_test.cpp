// Decoder answers that the disassembly text does not show: alias choice under
// each option, targets, and the branch, jump and register-write properties.

#include <gtest/gtest.h>

#include "mips_decoder/instruction.h"

namespace {

using mips::InstrId;

mips::DecoderOptions recompiler_options() {
    mips::DecoderOptions options;
    options.pseudo_beqz = options.pseudo_bnez = options.pseudo_move = options.pseudo_not = false;
    options.pseudo_bal = false;
    return options;
}

struct AliasCase {
    uint32_t word;
    InstrId all_on;
    InstrId recompiler;
};

TEST(DecoderAliases, OptionsChooseBetweenAliasAndBaseForm) {
    // clang-format off
    const AliasCase cases[] = {
        {0x00000000, InstrId::cpu_nop, InstrId::cpu_nop},     // sll zero,zero,0
        {0x00000040, InstrId::cpu_sll, InstrId::cpu_sll},     // sll zero,zero,1 is not nop
        {0x1000FFFF, InstrId::cpu_b, InstrId::cpu_b},         // beq zero,zero
        {0x1080FFFF, InstrId::cpu_beqz, InstrId::cpu_beq},    // beq a0,zero
        {0x1004FFFF, InstrId::cpu_beq, InstrId::cpu_beq},     // beq zero,a0
        {0x1480FFFF, InstrId::cpu_bnez, InstrId::cpu_bne},    // bne a0,zero
        {0x0411FFFF, InstrId::cpu_bal, InstrId::cpu_bgezal},  // bgezal zero
        {0x0491FFFF, InstrId::cpu_bgezal, InstrId::cpu_bgezal},
        {0x00601025, InstrId::cpu_move, InstrId::cpu_or},     // or v0,v1,zero
        {0x00601021, InstrId::cpu_move, InstrId::cpu_addu},   // addu v0,v1,zero
        {0x0060102D, InstrId::cpu_move, InstrId::cpu_daddu},  // daddu v0,v1,zero
        {0x00031025, InstrId::cpu_or, InstrId::cpu_or},       // or v0,zero,v1
        {0x00601027, InstrId::cpu_not, InstrId::cpu_nor},     // nor v0,v1,zero
        {0x00031023, InstrId::cpu_negu, InstrId::cpu_negu},   // subu v0,zero,v1
        {0x00031022, InstrId::cpu_sub, InstrId::cpu_sub},     // sub v0,zero,v1 has no alias
    };
    // clang-format on
    mips::DecoderOptions all_on;
    for (const AliasCase& c : cases) {
        EXPECT_EQ(mips::Instruction(c.word, 0x80000000, all_on).id(), c.all_on) << std::hex << c.word;
        EXPECT_EQ(mips::Instruction(c.word, 0x80000000, recompiler_options()).id(), c.recompiler) << std::hex << c.word;
    }
}

TEST(DecoderAliases, DefaultOptionsApplyToTheTwoArgumentForm) {
    mips::DecoderOptions saved = mips::default_options();
    mips::set_default_options(recompiler_options());
    EXPECT_EQ(mips::Instruction(0x00601025, 0x80000000).id(), InstrId::cpu_or);
    EXPECT_EQ(mips::Instruction(0x1000FFFF, 0x80000000).id(), InstrId::cpu_b);
    mips::set_default_options(saved);
    EXPECT_EQ(mips::Instruction(0x00601025, 0x80000000).id(), InstrId::cpu_move);
}

TEST(DecoderWords, OutsideTheSetIsInvalid) {
    const uint32_t words[] = {
        0x0000000A, // movz (MIPS IV)
        0x0000000B, // movn
        0x0000000E, // reserved SPECIAL function
        0x04040000, // reserved REGIMM rt
        0x70000000, // madd (SPECIAL2)
        0x74000000, // jalx
        0x7C000000, // SPECIAL3
        0xCC000000, // pref (MIPS IV)
        0x48000000, // mfc2: the VR4300 has no coprocessor 2
        0xC8000000, // lwc2
        0x42000010, // CO function with no instruction
        0x40400000, // cop0 rs 2
        0x44E00000, // cop1 rs 7
        0x46800000, // fmt W function 0
        0x46A00024, // cvt.w.l does not exist
        0x46000020, // cvt.s.s does not exist
        0x47000000, // fmt 24
        0x45040000, // bc1 with rt 4
    };
    for (uint32_t word : words) {
        mips::Instruction instruction(word, 0x80000000);
        EXPECT_EQ(instruction.id(), InstrId::invalid) << std::hex << word << " " << instruction.disassemble();
        EXPECT_FALSE(instruction.valid());
        EXPECT_FALSE(instruction.is_branch() || instruction.is_jump() || instruction.writes_rd() ||
                     instruction.writes_rt());
    }
}

TEST(DecoderWords, DivisionIgnoresItsUnusedFields) {
    // The destination and shift fields of div/divu are unused; the CPU divides
    // whatever they hold, so every such word is still a division.
    EXPECT_EQ(mips::Instruction(0x0085001A, 0).id(), InstrId::cpu_div);
    EXPECT_EQ(mips::Instruction(0x0085101A, 0).id(), InstrId::cpu_div);
    EXPECT_EQ(mips::Instruction(0x008500DB, 0).id(), InstrId::cpu_divu);
    EXPECT_EQ(mips::Instruction(0x0085F81B, 0).id(), InstrId::cpu_divu);
}

struct TargetCase {
    uint32_t word;
    uint32_t vram;
    uint32_t target;
};

TEST(DecoderTargets, BranchAndJumpTargets) {
    // clang-format off
    const TargetCase branches[] = {
        {0x1000FFFF, 0x80001000, 0x80001000},  // offset -1: itself
        {0x10000000, 0x80001000, 0x80001004},
        {0x10007FFF, 0x80001000, 0x80021000},
        {0x10008000, 0x80021000, 0x80001004},  // most negative offset
        {0x45010003, 0x80000FFC, 0x8000100C},  // bc1t
    };
    // clang-format on
    for (const TargetCase& c : branches) {
        mips::Instruction instruction(c.word, c.vram);
        EXPECT_TRUE(instruction.is_branch());
        EXPECT_EQ(instruction.branch_target(), c.target) << std::hex << c.word;
    }
    const TargetCase jumps[] = {
        {0x08000400, 0x80001000, 0x80001000},
        {0x0C3FFFFF, 0x80001000, 0x80FFFFFC},
        {0x08000001, 0x8FFFFFFC, 0x90000004}, // the region comes from the delay slot's address
    };
    for (const TargetCase& c : jumps) {
        mips::Instruction instruction(c.word, c.vram);
        EXPECT_TRUE(instruction.is_jump());
        EXPECT_FALSE(instruction.is_branch());
        EXPECT_EQ(instruction.jump_target(), c.target) << std::hex << c.word;
    }
}

struct PropertyCase {
    uint32_t word;
    InstrId id;
    bool branch, jump, writes_rd, writes_rt;
};

TEST(DecoderProperties, BranchJumpAndRegisterWrites) {
    // clang-format off
    const PropertyCase cases[] = {
        {0x00851021, InstrId::cpu_addu, false, false, true, false},
        {0x2482FFFF, InstrId::cpu_addiu, false, false, false, true},
        {0x3C028000, InstrId::cpu_lui, false, false, false, true},
        {0x8C820004, InstrId::cpu_lw, false, false, false, true},
        {0xAC820004, InstrId::cpu_sw, false, false, false, false},
        {0xC4820004, InstrId::cpu_lwc1, false, false, false, false},  // writes a float register
        {0x44021000, InstrId::cpu_mfc1, false, false, false, true},
        {0x44821000, InstrId::cpu_mtc1, false, false, false, false},
        {0x4442F800, InstrId::cpu_cfc1, false, false, false, true},
        {0x40026000, InstrId::cpu_mfc0, false, false, false, true},
        {0xE0620000, InstrId::cpu_sc, false, false, false, true},
        {0x00001010, InstrId::cpu_mfhi, false, false, true, false},
        {0x00850018, InstrId::cpu_mult, false, false, false, false},
        {0x03E00008, InstrId::cpu_jr, false, true, false, false},
        {0x0320F809, InstrId::cpu_jalr, false, true, true, false},
        {0x0C000000, InstrId::cpu_jal, false, true, false, false},
        {0x08000000, InstrId::cpu_j, false, true, false, false},
        {0x0411FFFF, InstrId::cpu_bal, true, false, false, false},
        {0x5040FFFF, InstrId::cpu_beql, true, false, false, false},
        {0x4503FFFF, InstrId::cpu_bc1tl, true, false, false, false},
        {0x00000000, InstrId::cpu_nop, false, false, false, false},
        {0x00031023, InstrId::cpu_negu, false, false, true, false},
    };
    // clang-format on
    for (const PropertyCase& c : cases) {
        mips::Instruction instruction(c.word, 0x80000000);
        EXPECT_EQ(instruction.id(), c.id) << std::hex << c.word;
        EXPECT_EQ(instruction.is_branch(), c.branch) << instruction.disassemble();
        EXPECT_EQ(instruction.is_jump(), c.jump) << instruction.disassemble();
        EXPECT_EQ(instruction.writes_rd(), c.writes_rd) << instruction.disassemble();
        EXPECT_EQ(instruction.writes_rt(), c.writes_rt) << instruction.disassemble();
    }
}

TEST(DecoderText, ReplacementStandsInForImmediateOrTarget) {
    EXPECT_EQ(mips::Instruction(0x1080FFFF, 0x80001000, recompiler_options()).disassemble("L_80001000"),
              "beq a0,zero,L_80001000");
    EXPECT_EQ(mips::Instruction(0x0C000400, 0x80001000).disassemble("0x80001000"), "jal 0x80001000");
    EXPECT_EQ(mips::Instruction(0x8FA2FFFC, 0x80001000).disassemble("%lo(x)"), "lw v0,%lo(x)(sp)");
    EXPECT_EQ(mips::Instruction(0x8FA2FFFC, 0x80001000).disassemble(), "lw v0,-4(sp)");
    EXPECT_EQ(mips::Instruction(0x00000000, 0x80001000).disassemble(), "nop");
    EXPECT_EQ(mips::Instruction(0x0000000A, 0x80001000).disassemble(), ".word 0xa");
    EXPECT_EQ(mips::instr_name(InstrId::cpu_c_eq_d), "c.eq.d");
}

} // namespace
