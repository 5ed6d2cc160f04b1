#pragma once
// The C-source back end: prints one C function per MIPS function, in the
// style of the ahead-of-time translated game code (MEM_W, S32, LOOKUP_FUNC and
// the other macros of the runtime that compiles it).

#include <ostream>
#include <stdexcept>

#include "N64Morvex/generator.h"

namespace N64Morvex {

// What the C back end cannot print, thrown from its operations and so from
// recompile_function: a relocation type on an immediate that is no address
// half, a store it has no form for, or a call of a symbol or function index
// that the context does not name. Any other exception is a fault of the back
// end itself.
class CGeneratorRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CGenerator final : public Generator {
public:
    explicit CGenerator(std::ostream& output) : output_(output) {}

    void process_binary_op(const BinaryOp& op, const InstructionContext& ctx) const override;
    void process_unary_op(const UnaryOp& op, const InstructionContext& ctx) const override;
    void process_store_op(const StoreOp& op, const InstructionContext& ctx) const override;
    void emit_function_start(const std::string& function_name, size_t func_index) const override;
    void emit_function_end() const override;
    void emit_function_call_lookup(uint32_t addr) const override;
    void emit_function_call_by_register(int reg) const override;
    void emit_function_call_reference_symbol(const Context& context, uint16_t section_index, size_t symbol_index,
                                             uint32_t target_section_offset) const override;
    void emit_function_call(const Context& context, size_t function_index) const override;
    void emit_named_function_call(const std::string& function_name) const override;
    void emit_tail_position(const Context& context, size_t func_index) const override;
    void emit_goto(const std::string& target) const override;
    void emit_label(const std::string& label_name) const override;
    void emit_jtbl_addend_declaration(const JumpTable& jtbl, int reg) const override;
    void emit_branch_condition(const ConditionalBranchOp& op, const InstructionContext& ctx) const override;
    void emit_branch_close() const override;
    void emit_switch(const Context& context, const JumpTable& jtbl, int reg) const override;
    void emit_case(int case_index, const std::string& target_label) const override;
    void emit_switch_error(uint32_t instr_vram, uint32_t jtbl_vram) const override;
    void emit_switch_close() const override;
    void emit_ran_off_end(const std::string& function_name, uint32_t vram) const override;
    void emit_return(const Context& context, size_t func_index) const override;
    void emit_check_fr(int fpr) const override;
    void emit_check_nan(int fpr, bool is_double) const override;
    void emit_cop0_status_read(int reg) const override;
    void emit_cop0_status_write(int reg) const override;
    void emit_cop1_cs_read(int reg) const override;
    void emit_cop1_cs_write(int reg) const override;
    void emit_muldiv(mips::InstrId instr_id, int reg1, int reg2) const override;
    void emit_syscall(uint32_t instr_vram) const override;
    void emit_do_break(uint32_t instr_vram) const override;
    void emit_pause_self() const override;
    void emit_trigger_event(uint32_t event_index) const override;
    void emit_comment(const std::string& comment) const override;

private:
    std::ostream& output_;
};

} // namespace N64Morvex
