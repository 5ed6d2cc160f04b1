// The translation driver: decodes a function, runs the jump-table analysis,
// works out the labels, and walks the instructions through the per-instruction
// procedure, keeping the delay-slot protocol (skip and after labels).

#include <fmt/format.h>

#include <bit>
#include <cstdio>
#include <set>
#include <sstream>

#include "N64Morvex/cgenerator.h"
#include "N64Morvex/recompiler.h"
#include "translation.h"

namespace N64Morvex {

mips::Instruction decode_instruction(const Function& function, size_t index) {
    // Words are kept in image byte order: big-endian.
    uint32_t word = function.words[index];
    if constexpr (std::endian::native == std::endian::little) {
        word = __builtin_bswap32(word);
    }
    return mips::Instruction(word, function.vram + 4 * uint32_t(index));
}

std::vector<mips::Instruction> decode_function(const Function& function) {
    std::vector<mips::Instruction> instructions;
    instructions.reserve(function.words.size());
    for (size_t i = 0; i < function.words.size(); i++) {
        instructions.push_back(decode_instruction(function, i));
    }
    return instructions;
}

namespace {

// j, b (not to itself: that pauses and runs on) and jr never run on to the
// instruction after their delay slot; jal and jalr come back only through
// their after label.
bool never_runs_on(const mips::Instruction& instruction, bool calls_count) {
    switch (instruction.id()) {
    case mips::InstrId::cpu_j: return instruction.jump_target() != instruction.vram();
    case mips::InstrId::cpu_b: return instruction.branch_target() != instruction.vram();
    case mips::InstrId::cpu_jr: return true;
    case mips::InstrId::cpu_jal:
    case mips::InstrId::cpu_jalr: return calls_count;
    default: return false;
    }
}

// Whether control can pass the function's last instruction without a
// transfer. Not when the last instruction is a jump or call, nor when it is
// the delay slot of a jump that no branch targets; a jump that is itself a
// delay slot may be skipped (likely branches) or returned past (calls).
bool can_run_past_end(const std::vector<mips::Instruction>& instructions, size_t count,
                      const std::set<uint32_t>& branch_labels) {
    auto in_delay_slot = [&](size_t index) {
        return index > 0 && (instructions[index - 1].is_branch() || instructions[index - 1].is_jump());
    };
    if (count == 0) {
        return true;
    }
    const mips::Instruction& last = instructions[count - 1];
    if (never_runs_on(last, true) && !in_delay_slot(count - 1)) {
        return false;
    }
    return count < 2 || !never_runs_on(instructions[count - 2], false) || in_delay_slot(count - 2) ||
           branch_labels.contains(last.vram());
}

} // namespace

bool recompile_function_custom(const Generator& generator, const Context& context, size_t function_index,
                               std::ostream& output, std::span<std::vector<uint32_t>> static_funcs_out,
                               bool tag_reference_relocs) {
    const Function& function = context.functions[function_index];
    generator.emit_function_start(function.name, function_index);
    if (context.trace_mode) {
        output << "    TRACE_ENTRY()\n";
    }
    if (function.stubbed) {
        generator.emit_function_end();
        return true;
    }
    if (auto hook = function.function_hooks.find(-1); hook != function.function_hooks.end()) {
        output << fmt::format("    {}\n", hook->second);
    }

    std::vector<mips::Instruction> instructions = decode_function(function);
    uint32_t end = function.vram + 4 * uint32_t(instructions.size());
    // Only targets that are instructions of this function get labels; anything
    // else would land a label on the wrong instruction.
    std::set<uint32_t> branch_labels;
    auto add_label = [&](uint32_t target) {
        if (target >= function.vram && target < end && (target & 3) == 0) {
            branch_labels.insert(target);
        }
    };
    for (const mips::Instruction& instruction : instructions) {
        if (instruction.is_branch()) {
            add_label(instruction.branch_target());
        } else if (instruction.id() == mips::InstrId::cpu_j) {
            add_label(instruction.jump_target());
        }
    }

    FunctionStats stats;
    if (!analyze_function(context, function, instructions, stats)) {
        fmt::print(stderr, "Failed to analyze {}\n", function.name);
        output.clear();
        return false;
    }
    std::unordered_set<uint32_t> table_loads;
    for (const JumpTable& table : stats.jump_tables) {
        table_loads.insert(table.lw_vram);
        for (uint32_t entry : table.entries) {
            add_label(entry);
        }
    }

    size_t own_count = instructions.size();
    if (std::optional<mips::Instruction> slot = lent_delay_slot(context, function_index)) {
        instructions.push_back(*slot);
    }
    translation::FunctionTranslation tr{generator,   context,      function, function_index,       stats,
                                        table_loads, instructions, output,   tag_reference_relocs, static_funcs_out};
    const std::vector<Reloc>& relocs = context.sections[function.section_index].relocs;
    int link_branch_index = 0;
    int skip_counter = 0;
    size_t reloc_index = 0;
    bool previous_likely = false;
    bool previous_needs_link = false;
    auto label = branch_labels.begin();
    for (size_t i = 0; i < own_count; i++) {
        uint32_t address = function.vram + 4 * uint32_t(i);
        if (previous_likely) {
            generator.emit_goto(fmt::format("skip_{}", skip_counter));
        }
        if (label != branch_labels.end() && *label == address) {
            generator.emit_label(fmt::format("L_{:08X}", address));
            ++label;
        }
        while (!relocs.empty() && reloc_index < relocs.size() - 1 && relocs[reloc_index].address < address) {
            reloc_index++;
        }

        translation::Step step;
        step.instruction_index = i;
        step.indent = false;
        step.emit_link_branch = previous_needs_link;
        step.link_branch_index = link_branch_index;
        step.reloc_index = reloc_index;
        if (!translation::process_instruction(tr, step)) {
            fmt::print(stderr, "Error in recompiling {}, clearing output file\n", function.name);
            output.clear();
            return false;
        }
        if (previous_likely) {
            output << "    ";
            generator.emit_label(fmt::format("skip_{}", skip_counter));
            skip_counter++;
        }
        if (previous_needs_link) {
            link_branch_index++;
        }
        previous_likely = step.is_branch_likely;
        previous_needs_link = step.needs_link_branch;
    }

    // Past the last instruction: a likely branch not taken skips the delay
    // slot the next function lent it, and a call that returns comes back past
    // that slot.
    if (can_run_past_end(instructions, own_count, branch_labels)) {
        translation::continue_at(tr, previous_likely ? end + 4 : end);
    }
    if (previous_needs_link) {
        generator.emit_label(fmt::format("after_{}", link_branch_index));
        translation::continue_at(tr, end + 4);
    }
    generator.emit_function_end();
    return true;
}

bool recompile_function(const Context& context, size_t function_index, std::ostream& output,
                        std::span<std::vector<uint32_t>> static_funcs_out, bool tag_reference_relocs) {
    CGenerator generator(output);
    return recompile_function_custom(generator, context, function_index, output, static_funcs_out,
                                     tag_reference_relocs);
}

std::string function_symbol_name(const Context& context, size_t function_index) {
    const std::string& name = context.functions[function_index].name;
    return name.empty() ? fmt::format("mod_func_{}", function_index) : name;
}

std::string_view ctx_gpr_prefix(int reg) { return reg == 0 ? std::string_view() : std::string_view("ctx->r"); }

} // namespace N64Morvex
