// Translation of one instruction: its relocation, the hand-translated
// instructions (multiply and divide, coprocessor moves, traps) and the
// operation tables; control transfer continues in control_transfer.cpp.

#include <fmt/format.h>

#include <cstdio>

#include "translation.h"

namespace N64Morvex::translation {
namespace {

using mips::InstrId;

// This is the only cop0 register that mfc0 and mtc0 accept; any other stops the translation.
constexpr int cop0_status_register = 12;
// This is the only control register that cfc1 and ctc1 accept.
constexpr int fcsr_register = 31;

// Disassembles for the emitted comment, naming branch and j targets by the same L_ labels the
// driver emits, and jal targets by hex address.
std::string comment_text(const mips::Instruction& instruction) {
    if (instruction.is_branch()) {
        return instruction.disassemble(fmt::format("L_{:08X}", instruction.branch_target()));
    }
    if (instruction.id() == InstrId::cpu_j) {
        return instruction.disassemble(fmt::format("L_{:08X}", instruction.jump_target()));
    }
    if (instruction.id() == InstrId::cpu_jal) {
        return instruction.disassemble(fmt::format("0x{:08X}", instruction.jump_target()));
    }
    return instruction.disassemble();
}

// Examines only the relocation at reloc_index, and only when its address equals vram exactly;
// otherwise it returns an empty result with has_relocation false. Callers keep the index in step
// with the instruction addresses.
InstructionReloc find_reloc(const FunctionTranslation& tr, uint32_t vram, size_t reloc_index) {
    InstructionReloc result;
    const Context& context = tr.context;
    const std::vector<Reloc>& relocs = context.sections[tr.function.section_index].relocs;
    if (reloc_index >= relocs.size() || relocs[reloc_index].address != vram) {
        return result;
    }
    const Reloc& reloc = relocs[reloc_index];
    result.has_relocation = true;
    result.target_section = reloc.target_section;
    bool dropped_fixed_local = false;
    if (reloc.reference_symbol) {
        result.type = reloc.type;
        result.target_section_offset = reloc.target_section_offset;
        // The symbol index is kept only for these three types; other types keep their type and
        // offset but no symbol.
        if (reloc.type == R_MIPS_26 || reloc.type == R_MIPS_HI16 || reloc.type == R_MIPS_LO16) {
            result.reference_symbol = reloc.symbol_index;
        }
        if (reloc.type == R_MIPS_HI16 || reloc.type == R_MIPS_LO16) {
            uint16_t target = reloc.target_section;
            // The absolute index is ruled out, and the size is checked, before reference_sections
            // is indexed.
            bool relocatable_reference = target != ABSOLUTE_SECTION_INDEX &&
                                         target < context.reference_sections.size() &&
                                         context.reference_sections[target].relocatable;
            bool keep = target == EVENT_SECTION_INDEX || target == IMPORT_SECTION_INDEX ||
                        context.all_reference_sections_relocatable || relocatable_reference;
            // An HI16 or LO16 against a fixed reference section becomes a plain immediate.
            if (!keep) {
                result.type = 0;
                result.reference_symbol.reset();
            }
        }
    } else {
        uint16_t target = reloc.target_section;
        // An index beyond the section list counts as relocatable and keeps its relocation.
        bool fixed = target == ABSOLUTE_SECTION_INDEX ||
                     (target < context.sections.size() && !context.sections[target].relocatable);
        if (fixed) {
            // The target has a fixed address: the plain immediate is right.
            result.type = 0;
            result.target_section_offset = 0;
            dropped_fixed_local = true;
        } else {
            result.type = reloc.type;
            result.target_section_offset = reloc.target_section_offset;
        }
    }
    // Redirects apply to every relocation except a dropped local one, whose section no longer
    // matters.
    if (!dropped_fixed_local) {
        if (auto redirect = context.section_redirects.find(result.target_section);
            redirect != context.section_redirects.end()) {
            result.target_section = redirect->second;
        }
    }
    return result;
}

// An import may be a host function and an event is no function at all:
// neither has an address that code could compute and that either back end
// could read from its section-address table.
bool takes_symbol_address(const InstructionReloc& reloc) {
    // find_reloc keeps HI16 and LO16 against events and imports, so they reach this check and are
    // refused for everything except jal.
    return (reloc.type == R_MIPS_HI16 || reloc.type == R_MIPS_LO16) &&
           (reloc.target_section == EVENT_SECTION_INDEX || reloc.target_section == IMPORT_SECTION_INDEX);
}

// The float register an operand names, if it is a float view.
std::optional<int> float_register(Operand operand, const InstructionContext& ictx) {
    // Each of the four views of fd, fs or ft maps to that register; integer operands map to none.
    switch (operand) {
    case Operand::FdFl:
    case Operand::FdD:
    case Operand::FdU32l:
    case Operand::FdU64: return ictx.fd;
    case Operand::FsFl:
    case Operand::FsD:
    case Operand::FsU32l:
    case Operand::FsU64: return ictx.fs;
    case Operand::FtFl:
    case Operand::FtD:
    case Operand::FtU32l:
    case Operand::FtU64: return ictx.ft;
    default: return std::nullopt;
    }
}

// Emits a register-mode check for a float operand; any other operand emits nothing.
void check_fr(const FunctionTranslation& tr, Operand operand, const InstructionContext& ictx) {
    if (auto reg = float_register(operand, ictx)) {
        tr.generator.emit_check_fr(*reg);
    }
}

// Only the float and double views are NaN-checked, with the flag telling double from single; the
// U32l and U64 views are not. The dereference always finds a register, because float_register
// covers each of these cases.
void check_nan(const FunctionTranslation& tr, Operand operand, const InstructionContext& ictx) {
    switch (operand) {
    case Operand::FdFl:
    case Operand::FsFl:
    case Operand::FtFl: tr.generator.emit_check_nan(*float_register(operand, ictx), false); break;
    case Operand::FdD:
    case Operand::FsD:
    case Operand::FtD: tr.generator.emit_check_nan(*float_register(operand, ictx), true); break;
    default: break;
    }
}

// Returns the first table whose addu sits at vram, or null.
const JumpTable* table_with_addu(const FunctionStats& stats, uint32_t vram) {
    for (const JumpTable& table : stats.jump_tables) {
        if (table.addu_vram == vram) {
            return &table;
        }
    }
    return nullptr;
}

} // namespace

// Runs in order: hook, comment, relocation check, the hand-translated cases, then every operation
// table. handled starts true; cases left to the tables set it false, and any table match sets it
// true again. An instruction therefore fails only if nothing takes it.
bool process_instruction(const FunctionTranslation& tr, Step& step) {
    // These are reset on every call, so only a transfer or a conditional branch in this step sets
    // them for the driver to read.
    step.needs_link_branch = false;
    step.is_branch_likely = false;
    const mips::Instruction& instruction = tr.instructions[step.instruction_index];
    const Generator& generator = tr.generator;
    uint32_t vram = instruction.vram();

    // The slot another function lends is not this function's to hook.
    if (auto hook = tr.function.function_hooks.find(int32_t(step.instruction_index));
        step.instruction_index < tr.function.words.size() && hook != tr.function.function_hooks.end()) {
        tr.output << fmt::format("    {}\n", hook->second);
        if (step.indent) tr.indent();
    }
    tr.indent();
    generator.emit_comment(fmt::format("0x{:08X}: {}", vram, comment_text(instruction)));

    // The lw of a jump-table dispatch yields the entry's address, not the entry.
    InstrId id = tr.table_loads.contains(vram) ? InstrId::cpu_addiu : instruction.id();
    InstructionReloc reloc = find_reloc(tr, vram, step.reloc_index);
    // A call judges its own relocation (control_transfer.cpp).
    if (id != InstrId::cpu_jal && takes_symbol_address(reloc)) {
        fmt::print(stderr, "Unsupported reloc type {} at 0x{:08X}: the address of an {}\n", reloc.type, vram,
                   reloc.target_section == EVENT_SECTION_INDEX ? "event" : "import");
        return false;
    }
    if (step.indent) tr.indent();

    InstructionContext ictx;
    ictx.rd = instruction.rd();
    ictx.rs = instruction.rs();
    ictx.rt = instruction.rt();
    ictx.sa = instruction.sa();
    ictx.fd = instruction.fd();
    ictx.fs = instruction.fs();
    ictx.ft = instruction.ft();
    ictx.cop1_cs = instruction.fcr();
    ictx.imm16 = instruction.imm16();
    // Tagging requires both a symbol and the caller's request.
    ictx.reloc_tag_as_reference = reloc.reference_symbol.has_value() && tr.tag_reference_relocs;
    ictx.reloc_type = reloc.type;
    ictx.reloc_section_index = reloc.target_section;
    ictx.reloc_target_section_offset = reloc.target_section_offset;

    bool handled = true;
    switch (id) {
    case InstrId::cpu_mult:
    case InstrId::cpu_multu:
    case InstrId::cpu_dmult:
    case InstrId::cpu_dmultu:
    case InstrId::cpu_div:
    case InstrId::cpu_divu:
    case InstrId::cpu_ddiv:
    case InstrId::cpu_ddivu:
        tr.indent();
        generator.emit_muldiv(id, ictx.rs, ictx.rt);
        break;
    case InstrId::cpu_add:
    case InstrId::cpu_addu:
        // A jump-table addu first declares the table's addend, then falls through to binary_ops
        // for the addition itself.
        if (const JumpTable* table = table_with_addu(tr.stats, vram)) {
            tr.indent();
            generator.emit_jtbl_addend_declaration(*table, int(table->addend_reg));
        }
        handled = false;
        break;
    case InstrId::cpu_mfc0:
    case InstrId::cpu_mtc0: {
        bool read = id == InstrId::cpu_mfc0;
        if (instruction.cop0_reg() != cop0_status_register) {
            fmt::print(stderr, "Unhandled cop0 register in {}: {}\n", read ? "mfc0" : "mtc0", instruction.cop0_reg());
            return false;
        }
        tr.indent();
        read ? generator.emit_cop0_status_read(ictx.rt) : generator.emit_cop0_status_write(ictx.rt);
        break;
    }
    case InstrId::cpu_cfc1:
    case InstrId::cpu_ctc1: {
        bool read = id == InstrId::cpu_cfc1;
        if (ictx.cop1_cs != fcsr_register) {
            fmt::print(stderr, "Invalid FP control register for {}: {}\n", read ? "cfc1" : "ctc1", ictx.cop1_cs);
            return false;
        }
        tr.indent();
        read ? generator.emit_cop1_cs_read(ictx.rt) : generator.emit_cop1_cs_write(ictx.rt);
        break;
    }
    // The generated function returns right after the syscall.
    case InstrId::cpu_syscall:
        tr.indent();
        generator.emit_syscall(vram);
        tr.indent();
        generator.emit_return(tr.context, tr.function_index);
        break;
    case InstrId::cpu_break:
        tr.indent();
        generator.emit_do_break(vram);
        break;
    case InstrId::cpu_nop:
    // The VR4300 executes loads and stores in order, so a memory barrier has
    // nothing to wait for.
    case InstrId::cpu_sync: tr.output << "\n"; break;
    // Each of these translates its own delay slot and may set needs_link_branch.
    case InstrId::cpu_j:
    case InstrId::cpu_b:
    case InstrId::cpu_jal:
    case InstrId::cpu_jr:
    case InstrId::cpu_jalr:
        if (!process_control_transfer(tr, step, instruction, reloc, ictx)) {
            return false;
        }
        break;
    // Not hand-translated here; the tables below may still take it.
    default: handled = false; break;
    }

    if (auto found = binary_ops.find(id); found != binary_ops.end()) {
        const BinaryOp& op = found->second;
        tr.indent();
        // The register-mode checks for the output and both operands come before the NaN checks,
        // and a blank line separates the checks from the operation.
        if (op.check_fr) {
            check_fr(tr, op.output, ictx);
            check_fr(tr, op.operands.operands[0], ictx);
            check_fr(tr, op.operands.operands[1], ictx);
        }
        if (op.check_nan) {
            check_nan(tr, op.operands.operands[0], ictx);
            check_nan(tr, op.operands.operands[1], ictx);
            tr.output << "\n";
            tr.indent();
        }
        generator.process_binary_op(op, ictx);
        handled = true;
    }
    // Unary ops get the same checks, applied to their output and input.
    if (auto found = unary_ops.find(id); found != unary_ops.end()) {
        const UnaryOp& op = found->second;
        tr.indent();
        if (op.check_fr) {
            check_fr(tr, op.output, ictx);
            check_fr(tr, op.input, ictx);
        }
        if (op.check_nan) {
            check_nan(tr, op.input, ictx);
            tr.output << "\n";
            tr.indent();
        }
        generator.process_unary_op(op, ictx);
        handled = true;
    }
    // Conditional branches emit their own indentation and delay slot.
    if (auto found = conditional_branch_ops.find(id); found != conditional_branch_ops.end()) {
        if (!process_conditional_branch(tr, step, instruction, reloc, ictx, found->second)) {
            return false;
        }
        handled = true;
    }
    if (auto found = store_ops.find(id); found != store_ops.end()) {
        const StoreOp& op = found->second;
        tr.indent();
        // Only StoreDC1 stores check the register mode, and only on the stored value.
        if (op.type == StoreOpType::StoreDC1) {
            check_fr(tr, op.value, ictx);
        }
        generator.process_store_op(op, ictx);
        handled = true;
    }
    // Reached when neither the switch nor any table took the id.
    if (!handled) {
        fmt::print(stderr, "Unhandled instruction: {}\n", mips::instr_name(id));
        return false;
    }

    // The driver sets this on the instruction after a returning call, which in linear order is
    // that call's delay slot. The after label lands behind it, where link_goto jumps; slots
    // translated inside a transfer never set it.
    if (step.emit_link_branch) {
        tr.indent();
        generator.emit_label(fmt::format("after_{}", step.link_branch_index));
    }
    return true;
}

} // namespace N64Morvex::translation
