/*
 * Turns each generator callback into one short text line appended to calls, so a test can compare
 * the driver's requests as a list of strings. Binary operation types and branch comparisons are
 * named through binary_names, indexed by the enum's value; unary and store types are printed as
 * plain numbers. Instructions carrying a relocation get the suffix built by reloc. Callbacks that
 * receive a Context or a function index without printing them record only a fixed word.
 */
#include "recording_generator.h"

#include <fmt/format.h>

namespace n64morvex_test {

using namespace N64Morvex;

namespace {

// clang-format off
const char* binary_names[] = {
    "Add32",  "Sub32",  "Add64",  "Sub64",  "AddF32", "AddF64", "SubF32", "SubF64", "MulF32", "MulF64", "DivF32",
    "DivF64", "And64",  "Or64",   "Xor64",  "Nor64",  "Sll32",  "Sll64",  "Srl32",  "Srl64",  "Sra32",  "Sra64",
    "Eq",     "Ne",     "Lt",     "Le",     "Gt",     "Ge",     "EqF32",  "LtF32",  "LeF32",  "EqF64",  "LtF64",
    "LeF64",  "LoadD",  "LoadW",  "LoadWU", "LoadH",  "LoadHU", "LoadB",  "LoadBU", "LoadDL", "LoadDR", "LoadWL",
    "LoadWR", "ConstFalse",
};
// clang-format on
static_assert(std::size(binary_names) == size_t(BinaryOpType::ConstFalse) + 1);

// Empty when reloc_type is zero; otherwise a suffix with a leading space, so it joins onto the
// line. Type 4, section 1 and offset 0x10 give " reloc4:1+10", with " ref" added when the
// relocation is tagged as a reference.
std::string reloc(const InstructionContext& ctx) {
    return ctx.reloc_type ? fmt::format(" reloc{}:{}+{:X}{}", ctx.reloc_type, ctx.reloc_section_index,
                                        ctx.reloc_target_section_offset, ctx.reloc_tag_as_reference ? " ref" : "")
                          : "";
}

} // namespace

// The immediate is printed in uppercase hex without a prefix: imm16 0xFFF0 appears as "immFFF0".
void RecordingGenerator::process_binary_op(const BinaryOp& op, const InstructionContext& ctx) const {
    calls.push_back(fmt::format("binary {} rd{} rs{} rt{} imm{:X}{}", binary_names[int(op.type)], ctx.rd, ctx.rs,
                                ctx.rt, ctx.imm16, reloc(ctx)));
}
// Unlike binary operations, the unary type is written as its numeric value.
void RecordingGenerator::process_unary_op(const UnaryOp& op, const InstructionContext& ctx) const {
    calls.push_back(fmt::format("unary {} rt{} imm{:X}{}", int(op.type), ctx.rt, ctx.imm16, reloc(ctx)));
}
void RecordingGenerator::process_store_op(const StoreOp& op, const InstructionContext& ctx) const {
    calls.push_back(fmt::format("store {} rt{} rs{}{}", int(op.type), ctx.rt, ctx.rs, reloc(ctx)));
}
void RecordingGenerator::emit_function_start(const std::string& name, size_t index) const {
    calls.push_back(fmt::format("start {} {}", name, index));
}
void RecordingGenerator::emit_function_end() const { calls.push_back("end"); }
// Addresses are zero-padded to eight hex digits: 0x1234 gives "lookup 00001234".
void RecordingGenerator::emit_function_call_lookup(uint32_t addr) const {
    calls.push_back(fmt::format("lookup {:08X}", addr));
}
void RecordingGenerator::emit_function_call_by_register(int reg) const {
    calls.push_back(fmt::format("call_reg {}", reg));
}
// Section and offset are printed in hex, the symbol index in decimal.
void RecordingGenerator::emit_function_call_reference_symbol(const Context&, uint16_t section, size_t symbol,
                                                             uint32_t offset) const {
    calls.push_back(fmt::format("call_ref {:X} {} {:X}", section, symbol, offset));
}
void RecordingGenerator::emit_function_call(const Context&, size_t index) const {
    calls.push_back(fmt::format("call {}", index));
}
void RecordingGenerator::emit_named_function_call(const std::string& name) const {
    calls.push_back("call_named " + name);
}
void RecordingGenerator::emit_tail_position(const Context&, size_t) const { calls.push_back("tail"); }
void RecordingGenerator::emit_goto(const std::string& target) const { calls.push_back("goto " + target); }
void RecordingGenerator::emit_label(const std::string& name) const { calls.push_back("label " + name); }
// Records the table's jr_vram, whereas emit_switch records the table's own vram; this keeps the
// two lines apart for the same table.
void RecordingGenerator::emit_jtbl_addend_declaration(const JumpTable& table, int reg) const {
    calls.push_back(fmt::format("addend {:08X} {}", table.jr_vram, reg));
}
// Comparisons are BinaryOpType values, so they share the binary_names table.
void RecordingGenerator::emit_branch_condition(const ConditionalBranchOp& op, const InstructionContext& ctx) const {
    calls.push_back(fmt::format("if {} rs{} rt{}", binary_names[int(op.comparison)], ctx.rs, ctx.rt));
}
void RecordingGenerator::emit_branch_close() const { calls.push_back("close"); }
void RecordingGenerator::emit_switch(const Context&, const JumpTable& table, int reg) const {
    calls.push_back(fmt::format("switch {:08X} {}", table.vram, reg));
}
void RecordingGenerator::emit_case(int index, const std::string& label) const {
    calls.push_back(fmt::format("case {} {}", index, label));
}
void RecordingGenerator::emit_switch_error(uint32_t vram, uint32_t table_vram) const {
    calls.push_back(fmt::format("switch_error {:08X} {:08X}", vram, table_vram));
}
void RecordingGenerator::emit_switch_close() const { calls.push_back("switch_close"); }
void RecordingGenerator::emit_ran_off_end(const std::string& name, uint32_t vram) const {
    calls.push_back(fmt::format("ran_off {} {:08X}", name, vram));
}
void RecordingGenerator::emit_return(const Context&, size_t) const { calls.push_back("return"); }
void RecordingGenerator::emit_check_fr(int fpr) const { calls.push_back(fmt::format("check_fr {}", fpr)); }
// fmt prints the bool as true or false.
void RecordingGenerator::emit_check_nan(int fpr, bool is_double) const {
    calls.push_back(fmt::format("check_nan {} {}", fpr, is_double));
}
void RecordingGenerator::emit_cop0_status_read(int reg) const { calls.push_back(fmt::format("status_read {}", reg)); }
void RecordingGenerator::emit_cop0_status_write(int reg) const { calls.push_back(fmt::format("status_write {}", reg)); }
void RecordingGenerator::emit_cop1_cs_read(int reg) const { calls.push_back(fmt::format("fcsr_read {}", reg)); }
void RecordingGenerator::emit_cop1_cs_write(int reg) const { calls.push_back(fmt::format("fcsr_write {}", reg)); }
void RecordingGenerator::emit_muldiv(mips::InstrId id, int reg1, int reg2) const {
    calls.push_back(fmt::format("muldiv {} {} {}", mips::instr_name(id), reg1, reg2));
}
void RecordingGenerator::emit_syscall(uint32_t vram) const { calls.push_back(fmt::format("syscall {:08X}", vram)); }
void RecordingGenerator::emit_do_break(uint32_t vram) const { calls.push_back(fmt::format("break {:08X}", vram)); }
void RecordingGenerator::emit_pause_self() const { calls.push_back("pause_self"); }
void RecordingGenerator::emit_trigger_event(uint32_t index) const { calls.push_back(fmt::format("trigger {}", index)); }
// The "// " prefix keeps comment lines apart from the recorded calls.
void RecordingGenerator::emit_comment(const std::string& comment) const { calls.push_back("// " + comment); }

} // namespace n64morvex_test
