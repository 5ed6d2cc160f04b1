#pragma once
// Function analysis: one pass over a function's instructions that finds the
// indirect jumps dispatching through compiler-generated jump tables, and the
// code addresses those tables hold.

#include <cstdint>
#include <optional>
#include <vector>

#include "N64Morvex/context.h"
#include "mips_decoder/instruction.h"

namespace N64Morvex {

struct JumpTable {
    uint32_t vram = 0;       // address of the table's first word
    uint32_t addend_reg = 0; // register holding the scaled index
    uint32_t rom = 0;        // position of the first word in the code image
    uint32_t lw_vram = 0;    // the lw that loads the entry
    uint32_t addu_vram = 0;  // the addu that adds the index
    uint32_t jr_vram = 0;    // the jr that dispatches
    uint16_t section_index = 0;         // the section that holds the table
    std::optional<uint32_t> got_offset; // tables reached through the global offset table
    std::vector<uint32_t> entries;      // code addresses, in table order
};

struct FunctionStats {
    std::vector<JumpTable> jump_tables; // ordered by vram after a successful analysis
};

// `instructions` are the function's words decoded in order. Fills `stats` (empty
// on entry); false after a message when a stack access is malformed or a
// table has no entries.
bool analyze_function(const Context& context, const Function& function,
                      const std::vector<mips::Instruction>& instructions, FunctionStats& stats);

// How a register's (or stack word's) value came about, as far as jump-table
// dispatch sequences are concerned. All zero: nothing known.
struct RegState {
    uint32_t lui_value = 0;
    uint32_t addiu_offset = 0;
    uint32_t addu_vram = 0;
    uint8_t addend_reg = 0;
    uint32_t got_offset = 0;
    bool has_lui = false;
    bool has_addiu = false;
    bool has_addend = false;
    bool has_got_load = false;
    uint32_t table_lw_vram = 0;
    uint32_t table_addu_vram = 0;
    uint32_t table_address = 0;
    uint8_t table_addend_reg = 0;
    bool holds_table_entry = false;
    bool holds_got_table_entry = false;
};

// One step of the analysis: updates the states for `instruction` and may append
// a table to `stats`. False only for a malformed stack access.
bool analyze_instruction(const mips::Instruction& instruction, const Function& function, FunctionStats& stats,
                         RegState (&reg_states)[32], std::vector<RegState>& stack_states, bool section_has_got);

} // namespace N64Morvex
