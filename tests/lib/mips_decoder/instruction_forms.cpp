/*
 * Supplies one list of assembly templates for the instruction forms, grouped as primary opcodes,
 * SPECIAL, REGIMM, COP0, and COP1 moves, branches, arithmetic, conversions and compares. Each
 * template is a mnemonic with placeholders that a caller replaces with random operands before
 * assembling, so one list yields many concrete instructions. Some mnemonics appear in several
 * shapes, such as syscall and break with and without codes, jalr with one or two registers, and
 * cfc1 with several control registers. That way each operand layout is exercised. Fixed operands
 * such as $0 or a numbered coprocessor register stay literal in the output.
 */
#include "instruction_forms.h"

namespace mips::test {

// The vector is built once on the first call, and the returned reference stays valid for the rest
// of the program; its views point at string literals, so they never dangle. The subu form with $0
// in the middle makes the decoder's negu reading come up as well.
const std::vector<std::string_view>& instruction_templates() {
    // clang-format off
    static const std::vector<std::string_view> templates = {
        // Primary opcodes.
        "j %t", "jal %t", "beq %r,%r,%t", "bne %r,%r,%t", "blez %r,%t", "bgtz %r,%t",
        "addi %r,%r,%i", "addiu %r,%r,%i", "slti %r,%r,%i", "sltiu %r,%r,%i", "andi %r,%r,%u",
        "ori %r,%r,%u", "xori %r,%r,%u", "lui %r,%u", "beql %r,%r,%t", "bnel %r,%r,%t", "blezl %r,%t",
        "bgtzl %r,%t", "daddi %r,%r,%i", "daddiu %r,%r,%i", "ldl %r,%o", "ldr %r,%o", "lb %r,%o",
        "lh %r,%o", "lwl %r,%o", "lw %r,%o", "lbu %r,%o", "lhu %r,%o", "lwr %r,%o", "lwu %r,%o",
        "sb %r,%o", "sh %r,%o", "swl %r,%o", "sw %r,%o", "sdl %r,%o", "sdr %r,%o", "swr %r,%o",
        "cache 0x14,%o", "ll %r,%o", "lwc1 %f,%o", "lld %r,%o", "ldc1 %e,%o", "ld %r,%o", "sc %r,%o",
        "swc1 %f,%o", "scd %r,%o", "sdc1 %e,%o", "sd %r,%o",
        // SPECIAL.
        "sll %r,%r,%s", "srl %r,%r,%s", "sra %r,%r,%s", "sllv %r,%r,%r", "srlv %r,%r,%r",
        "srav %r,%r,%r", "jr %r", "jalr %r", "jalr %r,%r", "syscall", "syscall %c", "break", "break %c",
        "break %c,%c", "sync", "mfhi %r", "mthi %r", "mflo %r", "mtlo %r", "dsllv %r,%r,%r",
        "dsrlv %r,%r,%r", "dsrav %r,%r,%r", "mult %r,%r", "multu %r,%r", "div $0,%r,%r",
        "divu $0,%r,%r", "dmult %r,%r", "dmultu %r,%r", "ddiv $0,%r,%r", "ddivu $0,%r,%r",
        "add %r,%r,%r", "addu %r,%r,%r", "sub %r,%r,%r", "subu %r,%r,%r", "subu %r,$0,%r",
        "and %r,%r,%r", "or %r,%r,%r", "xor %r,%r,%r", "nor %r,%r,%r", "slt %r,%r,%r", "sltu %r,%r,%r",
        "dadd %r,%r,%r", "daddu %r,%r,%r", "dsub %r,%r,%r", "dsubu %r,%r,%r", "tge %r,%r",
        "tgeu %r,%r,%c", "tlt %r,%r", "tltu %r,%r", "teq %r,%r,%c", "tne %r,%r", "dsll %r,%r,%s",
        "dsrl %r,%r,%s", "dsra %r,%r,%s", "dsll32 %r,%r,%s", "dsrl32 %r,%r,%s", "dsra32 %r,%r,%s",
        // REGIMM.
        "bltz %r,%t", "bgez %r,%t", "bltzl %r,%t", "bgezl %r,%t", "tgei %r,%i", "tgeiu %r,%i",
        "tlti %r,%i", "tltiu %r,%i", "teqi %r,%i", "tnei %r,%i", "bltzal %r,%t", "bgezal %r,%t",
        "bltzall %r,%t", "bgezall %r,%t",
        // COP0.
        "mfc0 %r,$12", "mfc0 %r,$9", "dmfc0 %r,$14", "mtc0 %r,$12", "dmtc0 %r,$30", "tlbr", "tlbwi",
        "tlbwr", "tlbp", "eret",
        // COP1 moves and branches.
        "mfc1 %r,%f", "dmfc1 %r,%e", "cfc1 %r,$31", "cfc1 %r,$0", "cfc1 %r,$5", "mtc1 %r,%f",
        "dmtc1 %r,%e", "ctc1 %r,$31", "bc1f %t", "bc1t %t", "bc1fl %t", "bc1tl %t",
        // COP1 arithmetic, conversions and compares.
        "add.s %f,%f,%f", "sub.s %f,%f,%f", "mul.s %f,%f,%f", "div.s %f,%f,%f", "sqrt.s %f,%f",
        "abs.s %f,%f", "mov.s %f,%f", "neg.s %f,%f", "round.l.s %e,%f", "trunc.l.s %e,%f",
        "ceil.l.s %e,%f", "floor.l.s %e,%f", "round.w.s %f,%f", "trunc.w.s %f,%f", "ceil.w.s %f,%f",
        "floor.w.s %f,%f", "cvt.d.s %e,%f", "cvt.w.s %f,%f", "cvt.l.s %e,%f", "add.d %e,%e,%e",
        "sub.d %e,%e,%e", "mul.d %e,%e,%e", "div.d %e,%e,%e", "sqrt.d %e,%e", "abs.d %e,%e",
        "mov.d %e,%e", "neg.d %e,%e", "round.l.d %e,%e", "trunc.l.d %e,%e", "ceil.l.d %e,%e",
        "floor.l.d %e,%e", "round.w.d %f,%e", "trunc.w.d %f,%e", "ceil.w.d %f,%e", "floor.w.d %f,%e",
        "cvt.s.d %f,%e", "cvt.w.d %f,%e", "cvt.l.d %e,%e", "cvt.s.w %f,%f", "cvt.d.w %e,%f",
        "cvt.s.l %f,%e", "cvt.d.l %e,%e",
        "c.f.s %f,%f", "c.un.s %f,%f", "c.eq.s %f,%f", "c.ueq.s %f,%f", "c.olt.s %f,%f",
        "c.ult.s %f,%f", "c.ole.s %f,%f", "c.ule.s %f,%f", "c.sf.s %f,%f", "c.ngle.s %f,%f",
        "c.seq.s %f,%f", "c.ngl.s %f,%f", "c.lt.s %f,%f", "c.nge.s %f,%f", "c.le.s %f,%f",
        "c.ngt.s %f,%f", "c.f.d %e,%e", "c.un.d %e,%e", "c.eq.d %e,%e", "c.ueq.d %e,%e",
        "c.olt.d %e,%e", "c.ult.d %e,%e", "c.ole.d %e,%e", "c.ule.d %e,%e", "c.sf.d %e,%e",
        "c.ngle.d %e,%e", "c.seq.d %e,%e", "c.ngl.d %e,%e", "c.lt.d %e,%e", "c.nge.d %e,%e",
        "c.le.d %e,%e", "c.ngt.d %e,%e",
    };
    // clang-format on
    return templates;
}

} // namespace mips::test
