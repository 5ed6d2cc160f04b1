// Branches, jumps, calls and returns: each translates its delay slot inside
// itself, and calls classify their target against the context.

#include <fmt/format.h>

#include <cstdio>
#include <functional>

#include "N64Morvex/recompiler.h"
#include "translation.h"

namespace N64Morvex {

// Decides how a jal to target from section section_index is bound. If every call must use lookup,
// it returns Ambiguous at once. Otherwise the first function at target that has words (or an
// exempted address) and lies in the same section wins as Found. Functions in other relocatable
// sections are skipped, and the rest are collected as candidates. matched_function_index is
// written only on Found.
JalResolution resolve_jal(const Context& context, size_t section_index, uint32_t target,
                          size_t& matched_function_index) {
    if (context.use_lookup_for_all_function_calls) {
        return JalResolution::Ambiguous;
    }
    // Per thread, so that translations on different threads share nothing.
    thread_local std::vector<size_t> candidates;
    const Section* section = section_index < context.sections.size() ? &context.sections[section_index] : nullptr;
    // The end is summed in 64 bits so that a section reaching the top of the address space does
    // not wrap: ram_addr 0xFFFF0000 with size 0x10000 ends at 0x100000000, not at 0.
    bool in_section =
        section && target >= section->ram_addr && uint64_t(target) < uint64_t(section->ram_addr) + section->size;

    // The thread_local list outlives each call, so it is emptied before every use.
    candidates.clear();
    if (auto found = context.functions_by_vram.find(target); found != context.functions_by_vram.end()) {
        for (size_t index : found->second) {
            const Function& function = context.functions[index];
            // Functions without words are placeholders, except the port's fixed
            // patch symbols at 0x8F......
            if (function.words.empty() && (function.vram >> 24) != 0x8F) {
                continue;
            }
            if (function.section_index == section_index) {
                matched_function_index = index;
                return JalResolution::Found;
            }
            // Functions in other relocatable sections are never candidates, so only other fixed
            // sections can supply one.
            if (context.sections[function.section_index].relocatable) {
                continue;
            }
            candidates.push_back(index);
        }
    }
    // This is checked after the scan, so a same-section function still wins. An address inside the
    // caller's section with no function there becomes a static function, even if another fixed
    // section has one at that address.
    if (in_section) {
        return JalResolution::MakeStatic;
    }
    if (candidates.empty()) {
        return JalResolution::NotFound;
    }
    // Two or more fixed-section functions at one address cannot be told apart, so the call falls
    // back to lookup.
    if (candidates.size() > 1) {
        return JalResolution::Ambiguous;
    }
    matched_function_index = candidates[0];
    return JalResolution::Found;
}

namespace translation {
namespace {

using mips::InstrId;

constexpr int reg_ra = 31;

// Ties one control-transfer instruction to its translation state. Each public method translates
// the delay slot itself, at the point the transfer needs it, and then emits the transfer. call
// also records in the step whether the call returns.
class Transfer {
public:
    Transfer(const FunctionTranslation& tr, Step& step, const mips::Instruction& instruction,
             const InstructionReloc& reloc)
        : tr_(tr), step_(step), instruction_(instruction), reloc_(reloc), generator_(tr.generator) {}

    // Translates the next instruction through process_instruction with a fresh Step, so the slot
    // is emitted before the jump or call it belongs to. A false result propagates up and fails the
    // function.
    bool delay_slot(bool indent) {
        size_t next = step_.instruction_index + 1;
        // tr_.instructions may hold a slot appended past the function's own words, so this is
        // reached only when there is no such slot.
        if (next >= tr_.instructions.size()) {
            // The slot lies past the function, where no function starts.
            tr_.indent();
            generator_.emit_ran_off_end(function_symbol_name(tr_.context, tr_.function_index), instruction_.vram() + 4);
            return true;
        }
        const std::vector<Reloc>& relocs = tr_.context.sections[tr_.function.section_index].relocs;
        Step slot;
        slot.instruction_index = next;
        slot.indent = indent;
        // The slot must not place an after label: that label belongs behind the linear copy of the
        // slot, which is what link_goto jumps to.
        slot.emit_link_branch = false;
        slot.link_branch_index = step_.link_branch_index;
        slot.reloc_index = step_.reloc_index;
        // The cursor moves at most one entry. With the transfer and the current reloc both at
        // 0x80001000, the slot at 0x80001004 looks at the next reloc, and find_reloc matches it
        // only if its address is exactly 0x80001004.
        if (slot.reloc_index + 1 < relocs.size() && relocs[slot.reloc_index].address < instruction_.vram() + 4) {
            slot.reloc_index++;
        }
        // The slot's own flags are dropped: a branch in a delay slot gets no
        // skip or after label.
        return process_instruction(tr_, slot);
    }

    // In linear order, the instruction after a call is its delay slot, which the call has already
    // translated. The driver puts after_N behind that copy, so this goto skips a second run of the
    // slot.
    void link_goto() {
        if (step_.needs_link_branch) {
            tr_.indent();
            generator_.emit_goto(fmt::format("after_{}", step_.link_branch_index));
        }
    }

    // Everything that can fail is settled into make_call before anything is emitted for the call.
    // Then come, in order: the delay slot, the tail marker if any, the call, and the goto to the
    // after label.
    bool call(uint32_t target, bool tail_call, bool indent) {
        const Context& context = tr_.context;
        const std::string& name = tr_.function.name;
        std::function<void()> make_call;
        // An event has no target function and takes its id from reference_symbol. The delay slot
        // still runs before the trigger.
        if (reloc_.target_section == EVENT_SECTION_INDEX && reloc_.has_relocation) {
            step_.needs_link_branch = !tail_call;
            if (indent) tr_.indent();
            if (!delay_slot(false)) return false;
            tr_.indent();
            generator_.emit_trigger_event(uint32_t(reloc_.reference_symbol.value_or(0)));
            link_goto();
            return true;
        }
        if (reloc_.reference_symbol) {
            if (reloc_.type != R_MIPS_26) {
                fmt::print(stderr, "Unsupported reloc type {} on jal instruction in {}\n", reloc_.type, name);
                return false;
            }
            // An addend shows up as a target offset that differs from the symbol's own offset. An
            // index past the symbol list leaves offset empty, which never equals a value, so it is
            // rejected as well.
            if (!context.skip_r26_addend_check) {
                size_t index = *reloc_.reference_symbol;
                std::optional<uint32_t> offset;
                if (reloc_.target_section == IMPORT_SECTION_INDEX) {
                    if (index < context.import_symbols.size()) offset = context.import_symbols[index].section_offset;
                } else if (index < context.reference_symbols.size()) {
                    offset = context.reference_symbols[index].section_offset;
                }
                if (offset != reloc_.target_section_offset) {
                    fmt::print(stderr, "Function {} uses a MIPS_R_26 addend, which is not supported yet\n", name);
                    return false;
                }
            }
            uint16_t section = reloc_.target_section;
            size_t symbol = *reloc_.reference_symbol;
            uint32_t offset = reloc_.target_section_offset;
            make_call = [this, section, symbol, offset] {
                generator_.emit_function_call_reference_symbol(tr_.context, section, symbol, offset);
            };
        } else {
            // For example, a jal with no relocation in section 2 resolves against section 2, so a
            // target inside section 2 is either found there or made static there.
            size_t section = reloc_.has_relocation && reloc_.target_section < 0xFFDC ? reloc_.target_section
                                                                                     : tr_.function.section_index;
            size_t matched = 0;
            switch (resolve_jal(context, section, target, matched)) {
            case JalResolution::NotFound:
                fmt::print(stderr, "No function found for jal target: 0x{:08X}\n", target);
                return false;
            case JalResolution::Found:
                make_call = [this, matched] { generator_.emit_function_call(tr_.context, matched); };
                break;
            case JalResolution::MakeStatic: {
                uint16_t own = tr_.function.section_index;
                // For section 3 and target 0x80012340, this gives static_3_80012340.
                std::string static_name = fmt::format("static_{}_{:08X}", own, target);
                if (own >= tr_.static_funcs_out.size()) {
                    // The native path has no way to create functions on the fly.
                    fmt::print(stderr, "Cannot create {} in {}: no static function list for section {}\n", static_name,
                               name, own);
                    return false;
                }
                // The target is recorded per section so that the static function can be emitted
                // later.
                tr_.static_funcs_out[own].push_back(target);
                make_call = [this, static_name] { generator_.emit_named_function_call(static_name); };
                break;
            }
            case JalResolution::Ambiguous:
                if (!context.use_lookup_for_all_function_calls) {
                    fmt::print(stderr,
                               "[Info] Ambiguous jal target 0x{:08X} in function {}, falling back to function "
                               "lookup\n",
                               target, name);
                }
                make_call = [this, target] { generator_.emit_function_call_lookup(target); };
                break;
            }
        }
        // This is set on the transfer's own Step, which is separate from the slot's, so it
        // survives the slot's translation. The driver reads it to place after_N; a tail call never
        // returns here.
        step_.needs_link_branch = !tail_call;
        if (indent) tr_.indent();
        if (!delay_slot(false)) return false;
        tr_.indent();
        if (tail_call) generator_.emit_tail_position(tr_.context, tr_.function_index);
        make_call();
        link_goto();
        return true;
    }

    // Emits the taken path inside the block that process_conditional_branch opened. A target
    // outside the function that starts a function becomes a tail call plus a return. Any other
    // target ends in a goto to its L_ label.
    bool branch(uint32_t target) {
        const std::string& name = tr_.function.name;
        if (!tr_.inside(target)) {
            if (tr_.context.functions_by_vram.contains(target)) {
                fmt::print("Tail call in {} to 0x{:08X}\n", name, target);
                if (!call(target, true, true)) return false;
                tr_.indent();
                generator_.emit_return(tr_.context, tr_.function_index);
                return true;
            }
            fmt::print(stderr, "[Warn] Function {} is branching outside of the function (to 0x{:08X})\n", name, target);
        }
        // The slot gets extra indent because it sits inside the condition block, and it is emitted
        // before the goto.
        if (!delay_slot(true)) return false;
        tr_.indent();
        tr_.indent();
        generator_.emit_goto(fmt::format("L_{:08X}", target));
        return true;
    }

    // This does not set needs_link_branch: jalr sets it in process_control_transfer, and jr leaves
    // it false as process_instruction reset it.
    bool call_by_register(int reg, bool tail_call) {
        if (!delay_slot(false)) return false;
        tr_.indent();
        if (tail_call) generator_.emit_tail_position(tr_.context, tr_.function_index);
        generator_.emit_function_call_by_register(reg);
        link_goto();
        return true;
    }

    // A jump to itself pauses without translating its slot. A target inside the function becomes
    // the slot plus a goto, and a function start becomes a tail call plus a return. Anything else
    // fails the translation.
    bool jump(uint32_t target) {
        const std::string& name = tr_.function.name;
        if (target == instruction_.vram()) {
            tr_.indent();
            generator_.emit_pause_self();
            return true;
        }
        if (tr_.inside(target)) {
            if (!delay_slot(false)) return false;
            tr_.indent();
            generator_.emit_goto(fmt::format("L_{:08X}", target));
            return true;
        }
        if (tr_.context.functions_by_vram.contains(target)) {
            fmt::print("[Info] Tail call in {} to 0x{:08X}\n", name, target);
            if (!call(target, true, false)) return false;
            tr_.indent();
            generator_.emit_return(tr_.context, tr_.function_index);
            return true;
        }
        fmt::print(stderr, "Unhandled branch in {} at 0x{:08X} to 0x{:08X}\n", name, instruction_.vram(), target);
        return false;
    }

    // jr through ra is a return. A jr whose address matches a table's jr_vram becomes a switch on
    // rs, where case i goes to the label of entries[i]. Any other jr is an indirect tail call.
    bool jr() {
        int rs = instruction_.rs();
        if (rs == reg_ra) {
            if (!delay_slot(false)) return false;
            tr_.indent();
            generator_.emit_return(tr_.context, tr_.function_index);
            return true;
        }
        for (const JumpTable& table : tr_.stats.jump_tables) {
            if (table.jr_vram != instruction_.vram()) continue;
            if (!delay_slot(false)) return false;
            tr_.indent();
            generator_.emit_switch(tr_.context, table, rs);
            for (size_t i = 0; i < table.entries.size(); i++) {
                tr_.indent();
                tr_.indent();
                generator_.emit_case(int(i), fmt::format("L_{:08X}", table.entries[i]));
            }
            tr_.indent();
            tr_.indent();
            generator_.emit_switch_error(instruction_.vram(), table.vram);
            tr_.indent();
            generator_.emit_switch_close();
            return true;
        }
        fmt::print("[Info] Indirect tail call in {}\n", tr_.function.name);
        if (!call_by_register(rs, true)) return false;
        tr_.indent();
        generator_.emit_return(tr_.context, tr_.function_index);
        return true;
    }

private:
    const FunctionTranslation& tr_;
    Step& step_;
    const mips::Instruction& instruction_;
    const InstructionReloc& reloc_;
    const Generator& generator_;
};

} // namespace

// b uses its branch target but is translated like j. Any id not listed returns false.
bool process_control_transfer(const FunctionTranslation& tr, Step& step, const mips::Instruction& instruction,
                              const InstructionReloc& reloc, const InstructionContext&) {
    Transfer transfer(tr, step, instruction, reloc);
    switch (instruction.id()) {
    case InstrId::cpu_j: return transfer.jump(instruction.jump_target());
    case InstrId::cpu_b: return transfer.jump(instruction.branch_target());
    case InstrId::cpu_jal: return transfer.call(instruction.jump_target(), false, false);
    case InstrId::cpu_jr: return transfer.jr();
    case InstrId::cpu_jalr:
        if (instruction.rd() != reg_ra) {
            fmt::print(stderr, "Invalid return address reg for jalr: f{}\n", instruction.rd());
            return false;
        }
        // This is set here because call_by_register does not set it, so the driver places after_N
        // behind the delay slot.
        step.needs_link_branch = true;
        return transfer.call_by_register(instruction.rs(), false);
    default: return false;
    }
}

namespace {

// ra = the address after the delay slot, through the lui and addiu records, so
// both back ends express it with operations they already have. In a section
// placed at load time that address moves with the code, as jal and la targets
// do, so it is relocated against the function's own section.
void write_link_address(const FunctionTranslation& tr, uint32_t branch_vram) {
    // For example, a branch at 0x80001234 links to 0x8000123C, the address just past its slot.
    uint32_t link = branch_vram + 8;
    const Section& section = tr.context.sections[tr.function.section_index];
    InstructionContext ictx;
    ictx.rs = reg_ra;
    ictx.rt = reg_ra;
    ictx.reloc_section_index = tr.function.section_index;
    ictx.reloc_target_section_offset = link - section.ram_addr;
    // addiu adds its immediate sign-extended: the upper half is rounded up
    // for a lower half at or above 0x8000.
    ictx.imm16 = uint16_t((link + 0x8000) >> 16);
    // In a relocatable section, the pair is tagged HI16/LO16 at reloc_target_section_offset.
    // Otherwise, type 0 keeps the plain immediates.
    ictx.reloc_type = section.relocatable ? R_MIPS_HI16 : 0;
    tr.indent();
    tr.generator.process_unary_op(unary_ops.at(InstrId::cpu_lui), ictx);
    ictx.imm16 = uint16_t(link);
    ictx.reloc_type = section.relocatable ? R_MIPS_LO16 : 0;
    tr.indent();
    tr.generator.process_binary_op(binary_ops.at(InstrId::cpu_addiu), ictx);
}

} // namespace

// The condition opens a block holding the taken path; after the block closes, the not-taken path
// runs on. A linking branch to a label of this function writes ra on both paths, a linking branch
// elsewhere is a call, and any other branch is a branch. is_branch_likely makes the driver skip
// the linear copy of the slot when the branch is not taken.
bool process_conditional_branch(const FunctionTranslation& tr, Step& step, const mips::Instruction& instruction,
                                const InstructionReloc& reloc, const InstructionContext& ictx,
                                const ConditionalBranchOp& op) {
    Transfer transfer(tr, step, instruction, reloc);
    uint32_t target = instruction.branch_target();
    // bltzal, bgezal and their likely forms to a label of this function are
    // branches that also write ra, taken or not (code reads its own address
    // this way), not calls of a function start.
    bool link_inside = op.link && tr.inside(target);
    tr.indent();
    tr.generator.emit_branch_condition(op, ictx);
    tr.indent();
    if (link_inside) {
        // This is written before the taken path's delay slot and goto.
        write_link_address(tr, instruction.vram());
    }
    if (!(op.link && !link_inside ? transfer.call(target, false, false) : transfer.branch(target))) {
        return false;
    }
    tr.indent();
    tr.generator.emit_branch_close();
    if (link_inside) {
        // This is written again for the not-taken path, because the block above runs only when the
        // branch is taken.
        write_link_address(tr, instruction.vram());
    }
    step.is_branch_likely = op.likely;
    return true;
}

} // namespace translation
} // namespace N64Morvex
