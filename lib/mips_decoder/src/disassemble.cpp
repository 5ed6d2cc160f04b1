// Assembly text in the GNU disassembler's syntax, so that decoded words can be
// compared with mips-linux-gnu-objdump and read in comments of generated code.

#include <fmt/format.h>

#include <array>

#include "instruction_info.h"
#include "mips_decoder/instruction.h"

namespace mips {
namespace {

using detail::Format;

// ABI names indexed by register number.
constexpr std::array<std::string_view, 32> gpr_names = {
    "zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
    "s0",   "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "s8", "ra",
};

// Masking keeps any int inside the 32-entry table.
std::string_view gpr(int reg) { return gpr_names[reg & 31]; }

std::string fpr(int reg) { return fmt::format("$f{}", reg); }

// Only control registers 0 and 31 have names; the others print as numbers, e.g. 25 gives "$25".
std::string fcr(int reg) {
    switch (reg) {
    case 0: return "c1_fir";
    case 31: return "c1_fcsr";
    default: return fmt::format("${}", reg);
    }
}

// The immediate or target text, unless the caller supplies its own.
std::string value_or(std::string_view replacement, std::string value) {
    // A non-empty replacement wins over the computed text.
    return replacement.empty() ? std::move(value) : std::string(replacement);
}

// Builds the text after the mnemonic from the format's fields; an empty result means the
// instruction prints with no operands.
std::string operands(const Instruction& in, Format format, std::string_view replacement) {
    // Targets print as bare hex with no prefix, e.g. 0x80001000 gives "80001000".
    auto target = [&](uint32_t address) { return value_or(replacement, fmt::format("{:x}", address)); };
    // Signed immediates print in decimal (0xFFFC gives "-4"); unsigned ones print as 0x-prefixed
    // hex.
    auto simm = [&] { return value_or(replacement, fmt::format("{}", in.simm16())); };
    auto uimm = [&] { return value_or(replacement, fmt::format("0x{:x}", in.imm16())); };
    switch (format) {
    case Format::Word: return fmt::format("0x{:x}", in.word());
    case Format::None: return {};
    case Format::Branch: return target(in.branch_target());
    case Format::RsBranch: return fmt::format("{},{}", gpr(in.rs()), target(in.branch_target()));
    case Format::RsRtBranch: return fmt::format("{},{},{}", gpr(in.rs()), gpr(in.rt()), target(in.branch_target()));
    case Format::Jump: return target(in.jump_target());
    case Format::RdRs: return fmt::format("{},{}", gpr(in.rd()), gpr(in.rs()));
    case Format::RdRt: return fmt::format("{},{}", gpr(in.rd()), gpr(in.rt()));
    case Format::RdRsRt: return fmt::format("{},{},{}", gpr(in.rd()), gpr(in.rs()), gpr(in.rt()));
    case Format::RdRtRs: return fmt::format("{},{},{}", gpr(in.rd()), gpr(in.rt()), gpr(in.rs()));
    case Format::RdRtSa: return fmt::format("{},{},0x{:x}", gpr(in.rd()), gpr(in.rt()), in.sa());
    case Format::Rs: return std::string(gpr(in.rs()));
    case Format::Rd: return std::string(gpr(in.rd()));
    case Format::Jalr:
        // With rd 31 only rs prints, e.g. "jalr t9"; otherwise rd comes first.
        return in.rd() == 31 ? std::string(gpr(in.rs())) : fmt::format("{},{}", gpr(in.rd()), gpr(in.rs()));
    case Format::RsRt: return fmt::format("{},{}", gpr(in.rs()), gpr(in.rt()));
    case Format::ZeroRsRt: return fmt::format("{},{},{}", gpr(in.rd()), gpr(in.rs()), gpr(in.rt()));
    case Format::RsRtCode: {
        // The 10-bit code in bits 15..6 is left out when zero.
        unsigned code = (in.word() >> 6) & 0x3FF;
        return code == 0 ? fmt::format("{},{}", gpr(in.rs()), gpr(in.rt()))
                         : fmt::format("{},{},0x{:x}", gpr(in.rs()), gpr(in.rt()), code);
    }
    case Format::SyscallCode: {
        // Syscall's 20-bit code in bits 25..6; a zero code gives no operand.
        unsigned code = (in.word() >> 6) & 0xFFFFF;
        return code == 0 ? std::string() : fmt::format("0x{:x}", code);
    }
    case Format::BreakCode: {
        // Splits bits 25..16 and 15..6: first 7 with second 0 prints "0x7", and both zero prints
        // nothing.
        unsigned first = (in.word() >> 16) & 0x3FF;
        unsigned second = (in.word() >> 6) & 0x3FF;
        if (first == 0 && second == 0) return {};
        return second == 0 ? fmt::format("0x{:x}", first) : fmt::format("0x{:x},0x{:x}", first, second);
    }
    case Format::RtRsSimm: return fmt::format("{},{},{}", gpr(in.rt()), gpr(in.rs()), simm());
    case Format::RtRsUimm: return fmt::format("{},{},{}", gpr(in.rt()), gpr(in.rs()), uimm());
    case Format::RtUimm: return fmt::format("{},{}", gpr(in.rt()), uimm());
    case Format::RtOffsetBase: return fmt::format("{},{}({})", gpr(in.rt()), simm(), gpr(in.rs()));
    case Format::FtOffsetBase: return fmt::format("{},{}({})", fpr(in.ft()), simm(), gpr(in.rs()));
    // The rt field prints as a raw hex number, not a register name.
    case Format::OpOffsetBase: return fmt::format("0x{:x},{}({})", in.rt(), simm(), gpr(in.rs()));
    case Format::RsSimm: return fmt::format("{},{}", gpr(in.rs()), simm());
    // Coprocessor-0 registers print as numbers, e.g. "$12".
    case Format::RtCop0: return fmt::format("{},${}", gpr(in.rt()), in.cop0_reg());
    case Format::RtFs: return fmt::format("{},{}", gpr(in.rt()), fpr(in.fs()));
    case Format::RtFcr: return fmt::format("{},{}", gpr(in.rt()), fcr(in.fcr()));
    case Format::FdFsFt: return fmt::format("{},{},{}", fpr(in.fd()), fpr(in.fs()), fpr(in.ft()));
    case Format::FdFs: return fmt::format("{},{}", fpr(in.fd()), fpr(in.fs()));
    case Format::FsFt: return fmt::format("{},{}", fpr(in.fs()), fpr(in.ft()));
    }
    // Reached only for a format value outside the listed cases.
    return {};
}

} // namespace

std::string Instruction::disassemble(std::string_view replacement) const {
    const detail::InstrInfo& entry = detail::info(id_);
    // An invalid word prints as ".word" followed by the operands of its table row's format.
    std::string text = id_ == InstrId::invalid ? std::string(".word") : std::string(entry.name);
    std::string rest = operands(*this, entry.format, replacement);
    // The separating space is added only when there are operands, so a bare mnemonic such as "nop"
    // has no trailing space.
    if (!rest.empty()) {
        text += ' ';
        text += rest;
    }
    return text;
}

} // namespace mips
