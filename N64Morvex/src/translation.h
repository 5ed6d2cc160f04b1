#pragma once
// State shared by the translation of one function: the driver, the
// per-instruction procedure and the control-transfer steps.

#include <optional>
#include <ostream>
#include <span>
#include <unordered_set>
#include <vector>

#include "N64Morvex/analysis.h"
#include "N64Morvex/generator.h"

namespace N64Morvex::translation {

struct FunctionTranslation {
    const Generator& generator;
    const Context& context;
    const Function& function;
    size_t function_index;
    const FunctionStats& stats;
    const std::unordered_set<uint32_t>& table_loads; // lw_vram of every jump table
    // The function's own, then the delay slot the next function lends a
    // transfer at the end (lent_delay_slot), if there is one.
    const std::vector<mips::Instruction>& instructions;
    std::ostream& output;
    bool tag_reference_relocs;
    std::span<std::vector<uint32_t>> static_funcs_out;

    void indent() const { output << "    "; }
    uint32_t end() const { return function.vram + 4 * uint32_t(function.words.size()); }
    bool inside(uint32_t address) const { return address >= function.vram && address < end(); }
};

// Where the instruction stands in the walk, and the flags it reports back.
struct Step {
    size_t instruction_index = 0;
    bool indent = false;
    bool emit_link_branch = false;
    int link_branch_index = 0;
    size_t reloc_index = 0;
    bool needs_link_branch = false; // out
    bool is_branch_likely = false;  // out
};

// The relocation that applies to one instruction, after the rules for
// dropping relocations whose target has a fixed address.
struct InstructionReloc {
    uint8_t type = 0;
    uint16_t target_section = 0;
    uint32_t target_section_offset = 0;
    std::optional<size_t> reference_symbol;
    bool has_relocation = false;
};

bool process_instruction(const FunctionTranslation& tr, Step& step);

// Control transfer: j, b, jal, jr, jalr and the conditional branches.
bool process_control_transfer(const FunctionTranslation& tr, Step& step, const mips::Instruction& instruction,
                              const InstructionReloc& reloc, const InstructionContext& ictx);
// Control that leaves the function for `address`, past its last instruction
// (run_off.cpp).
void continue_at(const FunctionTranslation& tr, uint32_t address);

bool process_conditional_branch(const FunctionTranslation& tr, Step& step, const mips::Instruction& instruction,
                                const InstructionReloc& reloc, const InstructionContext& ictx,
                                const ConditionalBranchOp& op);

} // namespace N64Morvex::translation
