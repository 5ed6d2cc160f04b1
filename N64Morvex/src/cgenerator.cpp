/*
 * Prints the C back end's text for one translated function into output_, one call per piece: the
 * function header, statements for binary, unary and store operations, calls, branches, switches
 * over jump tables, labels and returns. Operands are rendered against an InstructionContext into
 * expressions over ctx registers and over the locals hi, lo, result and c1cs that
 * emit_function_start declares. Conversions wrap those expressions in runtime macros. Callees
 * receive rdram and ctx, their names come from the Context's tables, and a CGeneratorRefusal is
 * thrown when an index or relocation cannot be printed. The generator keeps no state beyond
 * output_, so callers must open and close function, branch and switch blocks in matching order.
 */
#include "N64Morvex/cgenerator.h"

#include <fmt/format.h>

#include <stdexcept>

#include "c_op_fields.h"

namespace N64Morvex {
namespace {

using enum Operand;

// Register 0 prints as the literal 0 because it always reads as zero; register 5 prints ctx->r5.
std::string gpr_text(int reg) { return reg == 0 ? std::string("0") : fmt::format("ctx->r{}", reg); }

// Even float registers print their low-word field. Odd ones index ctx->f_odd with the register
// number written into the text, so register 3 prints ctx->f_odd[(3 - 1) * 2].
std::string low_word_text(int reg) {
    return reg % 2 == 0 ? fmt::format("ctx->f{}.u32l", reg) : fmt::format("ctx->f_odd[({} - 1) * 2]", reg);
}

// Only HI16 and LO16 relocations can be printed, with a REF_ prefix when the relocation is flagged
// as a reference. Any other type refuses the function.
std::string reloc_text(const InstructionContext& ctx) {
    const char* prefix = ctx.reloc_tag_as_reference ? "REF_" : "";
    switch (ctx.reloc_type) {
    case R_MIPS_HI16:
        return fmt::format("{}RELOC_HI16({}, {:#X})", prefix, ctx.reloc_section_index, ctx.reloc_target_section_offset);
    case R_MIPS_LO16:
        return fmt::format("{}RELOC_LO16({}, {:#X})", prefix, ctx.reloc_section_index, ctx.reloc_target_section_offset);
    default: throw CGeneratorRefusal(fmt::format("Unexpected reloc type {}", ctx.reloc_type));
    }
}

std::string operand_text(Operand operand, const InstructionContext& ctx) {
    switch (operand) {
    case Rd: return gpr_text(ctx.rd);
    case Rs: return gpr_text(ctx.rs);
    case Rt: return gpr_text(ctx.rt);
    case FdFl: return fmt::format("ctx->f{}.fl", ctx.fd);
    case FsFl: return fmt::format("ctx->f{}.fl", ctx.fs);
    case FtFl: return fmt::format("ctx->f{}.fl", ctx.ft);
    case FdD: return fmt::format("ctx->f{}.d", ctx.fd);
    case FsD: return fmt::format("ctx->f{}.d", ctx.fs);
    case FtD: return fmt::format("ctx->f{}.d", ctx.ft);
    case FdU32l: return low_word_text(ctx.fd);
    case FsU32l: return low_word_text(ctx.fs);
    case FtU32l: return low_word_text(ctx.ft);
    case FdU64: return fmt::format("ctx->f{}.u64", ctx.fd);
    case FsU64: return fmt::format("ctx->f{}.u64", ctx.fs);
    case FtU64: return fmt::format("ctx->f{}.u64", ctx.ft);
    // A nonzero relocation type prints the relocation macro instead of the raw immediate. Imm16S
    // casts the macro and sign-extends a raw value, so 0xFFF0 prints -0X10.
    case Imm16U: return ctx.reloc_type != 0 ? reloc_text(ctx) : fmt::format("{:#X}", ctx.imm16);
    case Imm16S: return ctx.reloc_type != 0 ? "(int16_t)" + reloc_text(ctx) : fmt::format("{:#X}", int16_t(ctx.imm16));
    case Sa: return fmt::format("{}", ctx.sa);
    case SaPlus32: return fmt::format("({} + 32)", ctx.sa);
    case C1cs: return "c1cs";
    case Hi: return "hi";
    case Lo: return "lo";
    case Zero: return "0";
    }
    return "0";
}

// Wraps expression x in the C conversion for a unary operation; Identity and Unsigned64 leave it
// unchanged. Ceil and floor go through the C library and then narrow with S32 or S64.
std::string converted(UnaryOpType type, const std::string& x) {
    using enum UnaryOpType;
    switch (type) {
    case Identity:
    case Unsigned64: return x;
    case SExt32: return fmt::format("S32({})", x);
    case ZExt32: return fmt::format("U32({})", x);
    case Signed64: return fmt::format("SIGNED({})", x);
    case UpperImm: return fmt::format("S32({} << 16)", x);
    case Low5: return fmt::format("({} & 31)", x);
    case Low6: return fmt::format("({} & 63)", x);
    case CastInt32: return fmt::format("(int32_t){}", x);
    case NegF32:
    case NegF64: return fmt::format("-{}", x);
    case AbsF32: return fmt::format("fabsf({})", x);
    case AbsF64: return fmt::format("fabs({})", x);
    case SqrtF32: return fmt::format("sqrtf({})", x);
    case SqrtF64: return fmt::format("sqrt({})", x);
    case CvtSW: return fmt::format("CVT_S_W({})", x);
    case CvtWS: return fmt::format("CVT_W_S({})", x);
    case CvtDW: return fmt::format("CVT_D_W({})", x);
    case CvtWD: return fmt::format("CVT_W_D({})", x);
    case CvtDS: return fmt::format("CVT_D_S({})", x);
    case CvtSD: return fmt::format("CVT_S_D({})", x);
    case CvtDL: return fmt::format("CVT_D_L({})", x);
    case CvtLD: return fmt::format("CVT_L_D({})", x);
    case CvtSL: return fmt::format("CVT_S_L({})", x);
    case CvtLS: return fmt::format("CVT_L_S({})", x);
    case TruncWS: return fmt::format("TRUNC_W_S({})", x);
    case TruncWD: return fmt::format("TRUNC_W_D({})", x);
    case TruncLS: return fmt::format("TRUNC_L_S({})", x);
    case TruncLD: return fmt::format("TRUNC_L_D({})", x);
    // Ties to even, whatever the rounding mode; the C library has no such
    // conversion to an integer, so the runtime supplies them.
    case RoundWS: return fmt::format("ROUND_W_S({})", x);
    case RoundWD: return fmt::format("ROUND_W_D({})", x);
    case RoundLS: return fmt::format("ROUND_L_S({})", x);
    case RoundLD: return fmt::format("ROUND_L_D({})", x);
    case CeilWS: return fmt::format("S32(ceilf({}))", x);
    case CeilWD: return fmt::format("S32(ceil({}))", x);
    case CeilLS: return fmt::format("S64(ceilf({}))", x);
    case CeilLD: return fmt::format("S64(ceil({}))", x);
    case FloorWS: return fmt::format("S32(floorf({}))", x);
    case FloorWD: return fmt::format("S32(floor({}))", x);
    case FloorLS: return fmt::format("S64(floorf({}))", x);
    case FloorLD: return fmt::format("S64(floor({}))", x);
    }
    return x;
}

std::string input_text(const BinaryOperands& operands, int i, const InstructionContext& ctx) {
    return converted(operands.conversions[i], operand_text(operands.operands[i], ctx));
}

// True when the second input is the constant zero with no conversion, which lets comparisons
// against zero print shorter.
bool bare_zero(const BinaryOperands& operands) {
    return operands.operands[1] == Zero && operands.conversions[1] == UnaryOpType::Identity;
}

// Eq and Ne against a bare zero print !a and a. Lt against anything else prints a < b ? 1 : 0,
// while Lt against zero falls through to plain a < 0. The partial loads also receive the output's
// current text, since they take the value it holds as an argument.
std::string binary_expression(BinaryOpType type, Operand output, const BinaryOperands& operands,
                              const InstructionContext& ctx) {
    std::string a = input_text(operands, 0, ctx);
    std::string b = input_text(operands, 1, ctx);
    const BinaryOpFields& fields = c_op_fields(type);
    if (type == BinaryOpType::Eq && bare_zero(operands)) {
        return "!" + a;
    }
    if (type == BinaryOpType::Ne && bare_zero(operands)) {
        return a;
    }
    if (type == BinaryOpType::Lt && !bare_zero(operands)) {
        return fmt::format("{} {} {} ? 1 : 0", a, fields.infix_string, b);
    }
    switch (type) {
    case BinaryOpType::LoadDL:
    case BinaryOpType::LoadDR:
    case BinaryOpType::LoadWL:
    case BinaryOpType::LoadWR:
        return fmt::format("{}(rdram, {}, {}, {})", fields.func_string, operand_text(output, ctx), a, b);
    default: break;
    }
    bool has_name = !fields.func_string.empty();
    bool has_infix = !fields.infix_string.empty();
    if (has_name && has_infix) return fmt::format("{}({} {} {})", fields.func_string, a, fields.infix_string, b);
    if (has_name) return fmt::format("{}({}, {})", fields.func_string, a, b);
    if (has_infix) return fmt::format("{} {} {}", a, fields.infix_string, b);
    return "0";
}

} // namespace

// Prints output = expression. For example, Add32 on r4 and r5 into r2 with no conversions prints
// ctx->r2 = ADD32(ctx->r4, ctx->r5);
void CGenerator::process_binary_op(const BinaryOp& op, const InstructionContext& ctx) const {
    output_ << fmt::format("{} = {};\n", operand_text(op.output, ctx),
                           binary_expression(op.type, op.output, op.operands, ctx));
}

void CGenerator::process_unary_op(const UnaryOp& op, const InstructionContext& ctx) const {
    output_ << fmt::format("{} = {};\n", operand_text(op.output, ctx), converted(op.type, operand_text(op.input, ctx)));
}

// The base is always rs and the offset is the signed immediate, so relocated stores print their
// macro. SD takes the value first; the other macros take offset, then base.
void CGenerator::process_store_op(const StoreOp& op, const InstructionContext& ctx) const {
    std::string base = operand_text(Rs, ctx);
    std::string offset = operand_text(Imm16S, ctx);
    std::string value = operand_text(op.value, ctx);
    using enum StoreOpType;
    switch (op.type) {
    case StoreD:
    case StoreDC1: output_ << fmt::format("SD({}, {}, {});\n", value, offset, base); return;
    case StoreW:
    case StoreWC1: output_ << fmt::format("MEM_W({}, {}) = {};\n", offset, base, value); return;
    case StoreH: output_ << fmt::format("MEM_H({}, {}) = {};\n", offset, base, value); return;
    case StoreB: output_ << fmt::format("MEM_B({}, {}) = {};\n", offset, base, value); return;
    case StoreDL: output_ << fmt::format("do_sdl(rdram, {}, {}, {});\n", offset, base, value); return;
    case StoreDR: output_ << fmt::format("do_sdr(rdram, {}, {}, {});\n", offset, base, value); return;
    case StoreWL: output_ << fmt::format("do_swl(rdram, {}, {}, {});\n", offset, base, value); return;
    case StoreWR: output_ << fmt::format("do_swr(rdram, {}, {}, {});\n", offset, base, value); return;
    }
    throw CGeneratorRefusal("Unhandled store op");
}

// Every call of printed code nests on the host stack, so each function
// checks it on entry (the runtime's check_host_stack).
void CGenerator::emit_function_start(const std::string& function_name, size_t) const {
    // The hi, lo, result and c1cs locals are the names that operand_text and emit_muldiv print, so
    // every printed function must open here.
    output_ << fmt::format("MORVEX_FUNC void {}(uint8_t* rdram, morvex_context* ctx) {{\n"
                           "    uint64_t hi = 0, lo = 0, result = 0;\n"
                           "    int c1cs = 0;\n"
                           "    check_host_stack(__func__);\n",
                           function_name);
}

// The semicolon gives a label just before the closing brace a statement to attach to, which C
// before C23 requires.
void CGenerator::emit_function_end() const { output_ << ";}\n"; }

void CGenerator::emit_function_call_lookup(uint32_t addr) const {
    output_ << fmt::format("LOOKUP_FUNC(0x{:08X})(rdram, ctx);\n", addr);
}

void CGenerator::emit_function_call_by_register(int reg) const {
    output_ << fmt::format("LOOKUP_FUNC({})(rdram, ctx);\n", gpr_text(reg));
}

namespace {

// Returns the entry's name. An index past the end refuses the function with the index and the
// table size, so index 3 of 3 throws "No name for function 3 of 3".
template <typename Entry>
const std::string& name_of(const std::vector<Entry>& entries, size_t index, const char* kind) {
    if (index >= entries.size()) {
        throw CGeneratorRefusal(fmt::format("No name for {} {} of {}", kind, index, entries.size()));
    }
    return entries[index].name;
}

} // namespace

void CGenerator::emit_function_call_reference_symbol(const Context& context, uint16_t section_index,
                                                     size_t symbol_index, uint32_t) const {
    // The section index picks the table: event symbols, import symbols, or otherwise reference
    // symbols.
    const std::string& name =
        section_index == EVENT_SECTION_INDEX    ? name_of(context.event_symbols, symbol_index, "event")
        : section_index == IMPORT_SECTION_INDEX ? name_of(context.import_symbols, symbol_index, "import")
                                                : name_of(context.reference_symbols, symbol_index, "reference symbol");
    output_ << fmt::format("{}(rdram, ctx);\n", name);
}

void CGenerator::emit_function_call(const Context& context, size_t function_index) const {
    output_ << fmt::format("{}(rdram, ctx);\n", name_of(context.functions, function_index, "function"));
}

void CGenerator::emit_named_function_call(const std::string& function_name) const {
    output_ << fmt::format("{}(rdram, ctx);\n", function_name);
}

// A call and a return: the C compiler decides whether the call becomes a jump.
void CGenerator::emit_tail_position(const Context&, size_t) const {}

void CGenerator::emit_goto(const std::string& target) const { output_ << fmt::format("    goto {};\n", target); }

void CGenerator::emit_label(const std::string& label_name) const { output_ << fmt::format("{}:\n", label_name); }

// Copies the index register into a local named after the jr's vram, and emit_switch reads it under
// the same name.
void CGenerator::emit_jtbl_addend_declaration(const JumpTable& jtbl, int reg) const {
    output_ << fmt::format("gpr jr_addend_{:08X} = {};\n", jtbl.jr_vram, gpr_text(reg));
}

void CGenerator::emit_branch_condition(const ConditionalBranchOp& op, const InstructionContext& ctx) const {
    output_ << fmt::format("if ({}) {{\n", binary_expression(op.comparison, Operand::Zero, op.operands, ctx));
}

void CGenerator::emit_branch_close() const { output_ << "}\n"; }

// Table words are 4 bytes, so the byte offset is shifted right by 2: an addend of 8 selects case
// 2.
void CGenerator::emit_switch(const Context&, const JumpTable& jtbl, int) const {
    output_ << fmt::format("switch (jr_addend_{:08X} >> 2) {{\n", jtbl.jr_vram);
}

void CGenerator::emit_case(int case_index, const std::string& target_label) const {
    output_ << fmt::format("case {}: goto {}; break;\n", case_index, target_label);
}

void CGenerator::emit_switch_error(uint32_t instr_vram, uint32_t jtbl_vram) const {
    // Any index outside the printed cases calls switch_error with the jr and table addresses.
    output_ << fmt::format("default: switch_error(__func__, 0x{:08X}, 0x{:08X});\n", instr_vram, jtbl_vram);
}

void CGenerator::emit_switch_close() const { output_ << "}\n"; }

void CGenerator::emit_ran_off_end(const std::string& function_name, uint32_t vram) const {
    output_ << fmt::format("ran_off_end(\"{}\", 0x{:08X});\n", function_name, vram);
}

void CGenerator::emit_return(const Context& context, size_t) const {
    // In trace mode TRACE_RETURN() comes first, and the padding indents the return on the same
    // line.
    if (context.trace_mode) {
        output_ << "TRACE_RETURN()\n    ";
    }
    output_ << "return;\n";
}

// The trailing spaces indent the statement that follows on the same line.
void CGenerator::emit_check_fr(int fpr) const { output_ << fmt::format("CHECK_FR(ctx, {});\n    ", fpr); }

void CGenerator::emit_check_nan(int fpr, bool is_double) const {
    output_ << fmt::format("NAN_CHECK(ctx->f{}.{}); ", fpr, is_double ? "d" : "fl");
}

void CGenerator::emit_cop0_status_read(int reg) const {
    output_ << fmt::format("{} = cop0_status_read(ctx);\n", gpr_text(reg));
}

void CGenerator::emit_cop0_status_write(int reg) const {
    output_ << fmt::format("cop0_status_write(ctx, {});", gpr_text(reg));
}

void CGenerator::emit_cop1_cs_read(int reg) const { output_ << fmt::format("{} = get_cop1_cs();\n", gpr_text(reg)); }

void CGenerator::emit_cop1_cs_write(int reg) const { output_ << fmt::format("set_cop1_cs({});\n", gpr_text(reg)); }

// Each case leaves the product or quotient in the locals lo and hi. mult sign-extends each word of
// the 64-bit product, so 0x10000 * 0x10000 is 0x100000000, giving lo 0 and hi 1. Other instruction
// ids print nothing.
void CGenerator::emit_muldiv(mips::InstrId instr_id, int reg1, int reg2) const {
    std::string a = gpr_text(reg1);
    std::string b = gpr_text(reg2);
    using mips::InstrId;
    switch (instr_id) {
    case InstrId::cpu_mult:
        output_ << fmt::format("result = S64(S32({})) * S64(S32({})); lo = S32(result >> 0); hi = S32(result >> 32);\n",
                               a, b);
        break;
    case InstrId::cpu_multu:
        output_ << fmt::format("result = U64(U32({})) * U64(U32({})); lo = S32(result >> 0); hi = S32(result >> 32);\n",
                               a, b);
        break;
    case InstrId::cpu_dmult: output_ << fmt::format("DMULT(S64({}), S64({}), &lo, &hi);\n", a, b); break;
    case InstrId::cpu_dmultu: output_ << fmt::format("DMULTU(U64({}), U64({}), &lo, &hi);\n", a, b); break;
    // A zero divisor gives the runtime's result instead of a host trap: hi the
    // dividend, lo -1 (+1 for a negative signed dividend). Dividing the
    // sign-extended words on 64 bits keeps INT32_MIN / -1 from trapping.
    case InstrId::cpu_div:
        // Example: -7 / 0 gives lo 1 and hi -7. INT32_MIN / -1 is 2147483648 on 64 bits, which S32
        // folds back to INT32_MIN.
        output_ << fmt::format("if (U32({1}) == 0) {{ lo = S32({0}) < 0 ? 1 : -1; hi = S32({0}); }} else {{ "
                               "lo = S32(S64(S32({0})) / S64(S32({1}))); hi = S32(S64(S32({0})) % S64(S32({1}))); }}\n",
                               a, b);
        break;
    case InstrId::cpu_divu:
        // Division by zero sets lo to all ones and hi to the dividend.
        output_ << fmt::format("if (U32({1}) == 0) {{ lo = ~0ULL; hi = S32({0}); }} else {{ "
                               "lo = S32(U32({0}) / U32({1})); hi = S32(U32({0}) % U32({1})); }}\n",
                               a, b);
        break;
    case InstrId::cpu_ddiv: output_ << fmt::format("DDIV(S64({}), S64({}), &lo, &hi);\n", a, b); break;
    case InstrId::cpu_ddivu: output_ << fmt::format("DDIVU(U64({}), U64({}), &lo, &hi);\n", a, b); break;
    default: break;
    }
}

void CGenerator::emit_syscall(uint32_t instr_vram) const {
    output_ << fmt::format("morvex_syscall_handler(rdram, ctx, 0x{:08X});\n", instr_vram);
}

// The vram is printed in decimal here, unlike the hex of the syscall handler call.
void CGenerator::emit_do_break(uint32_t instr_vram) const { output_ << fmt::format("do_break({});\n", instr_vram); }

void CGenerator::emit_pause_self() const { output_ << "pause_self(rdram);\n"; }

void CGenerator::emit_trigger_event(uint32_t event_index) const {
    // The event index is printed relative to base_event_index, a name the printed code refers to.
    output_ << fmt::format("morvex_trigger_event(rdram, ctx, base_event_index + {});\n", event_index);
}

void CGenerator::emit_comment(const std::string& comment) const { output_ << fmt::format("// {}\n", comment); }

} // namespace N64Morvex
