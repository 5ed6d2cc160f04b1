#pragma once
// The one interface through which the translation driver says what to
// produce. The native generator and the C-source back end implement it; the
// driver never knows which one it drives.

#include <cstdint>
#include <string>

#include "N64Morvex/analysis.h"
#include "N64Morvex/context.h"
#include "N64Morvex/operations.h"
#include "mips_decoder/instruction.h"

namespace N64Morvex {

// The decoded fields of the current instruction and its relocation.
struct InstructionContext {
    int rd = 0;
    int rs = 0;
    int rt = 0;
    int sa = 0;
    int fd = 0;
    int fs = 0;
    int ft = 0;
    int cop1_cs = 0; // the float control register of cfc1/ctc1
    uint16_t imm16 = 0;
    bool reloc_tag_as_reference = false; // the relocation points into a reference section
    uint8_t reloc_type = 0;              // 0 none, R_MIPS_HI16 or R_MIPS_LO16
    uint32_t reloc_section_index = 0;
    uint32_t reloc_target_section_offset = 0;
};

// Registers are MIPS numbers (0 reads as the constant 0), addresses 32-bit N64
// virtual addresses, labels and names plain text. Operations report nothing;
// each back end keeps its own failure state.
class Generator {
public:
    virtual ~Generator() = default;

    virtual void process_binary_op(const BinaryOp& op, const InstructionContext& ctx) const = 0;
    virtual void process_unary_op(const UnaryOp& op, const InstructionContext& ctx) const = 0;
    virtual void process_store_op(const StoreOp& op, const InstructionContext& ctx) const = 0;
    virtual void emit_function_start(const std::string& function_name, size_t func_index) const = 0;
    virtual void emit_function_end() const = 0;
    virtual void emit_function_call_lookup(uint32_t addr) const = 0;
    virtual void emit_function_call_by_register(int reg) const = 0;
    virtual void emit_function_call_reference_symbol(const Context& context, uint16_t section_index,
                                                     size_t symbol_index, uint32_t target_section_offset) const = 0;
    virtual void emit_function_call(const Context& context, size_t function_index) const = 0;
    virtual void emit_named_function_call(const std::string& function_name) const = 0;
    // The call operation that comes next is in tail position: `emit_return`
    // follows it at once, so nothing of the function runs after the callee.
    // A back end may leave the function for the callee there, so that the
    // callee returns to this function's caller and control that goes on from
    // function to function (a jump to another function's start, running on
    // into the next one) does not nest; the return then has nothing to do.
    virtual void emit_tail_position(const Context& context, size_t func_index) const = 0;
    virtual void emit_goto(const std::string& target) const = 0;
    virtual void emit_label(const std::string& label_name) const = 0;
    virtual void emit_jtbl_addend_declaration(const JumpTable& jtbl, int reg) const = 0;
    virtual void emit_branch_condition(const ConditionalBranchOp& op, const InstructionContext& ctx) const = 0;
    virtual void emit_branch_close() const = 0;
    virtual void emit_switch(const Context& context, const JumpTable& jtbl, int reg) const = 0;
    virtual void emit_case(int case_index, const std::string& target_label) const = 0;
    virtual void emit_switch_error(uint32_t instr_vram, uint32_t jtbl_vram) const = 0;
    virtual void emit_switch_close() const = 0;
    // Control left `function_name` past its end for `vram`, where no function
    // starts: the program stops with one line naming both.
    virtual void emit_ran_off_end(const std::string& function_name, uint32_t vram) const = 0;
    virtual void emit_return(const Context& context, size_t func_index) const = 0;
    virtual void emit_check_fr(int fpr) const = 0;
    virtual void emit_check_nan(int fpr, bool is_double) const = 0;
    virtual void emit_cop0_status_read(int reg) const = 0;
    virtual void emit_cop0_status_write(int reg) const = 0;
    virtual void emit_cop1_cs_read(int reg) const = 0;
    virtual void emit_cop1_cs_write(int reg) const = 0;
    virtual void emit_muldiv(mips::InstrId instr_id, int reg1, int reg2) const = 0;
    virtual void emit_syscall(uint32_t instr_vram) const = 0;
    virtual void emit_do_break(uint32_t instr_vram) const = 0;
    virtual void emit_pause_self() const = 0;
    virtual void emit_trigger_event(uint32_t event_index) const = 0;
    virtual void emit_comment(const std::string& comment) const = 0;
};

} // namespace N64Morvex
