/*
 * Every override declared here appends one formatted line to calls and returns nothing, so a
 * driver run against it leaves a readable transcript of the order of its requests. The hooks are
 * const overrides, so the transcript lives in a mutable member. The line formats are defined with
 * the implementations.
 */
#pragma once
// A generator that writes down every call it receives as one line of text, so
// that tests can compare what the driver asked for.

#include <string>
#include <vector>

#include "N64Morvex/generator.h"

namespace n64morvex_test {

// Declared final, so the overrides cannot be changed by a further subclass.
class RecordingGenerator final : public N64Morvex::Generator {
public:
    // One entry per callback, in the order the calls arrived. The overrides only append to it, so
    // a test that reuses one generator for several runs must clear it itself.
    mutable std::vector<std::string> calls;

    void process_binary_op(const N64Morvex::BinaryOp& op, const N64Morvex::InstructionContext& ctx) const override;
    void process_unary_op(const N64Morvex::UnaryOp& op, const N64Morvex::InstructionContext& ctx) const override;
    void process_store_op(const N64Morvex::StoreOp& op, const N64Morvex::InstructionContext& ctx) const override;
    void emit_function_start(const std::string& name, size_t index) const override;
    void emit_function_end() const override;
    void emit_function_call_lookup(uint32_t addr) const override;
    void emit_function_call_by_register(int reg) const override;
    void emit_function_call_reference_symbol(const N64Morvex::Context&, uint16_t section, size_t symbol,
                                             uint32_t offset) const override;
    void emit_function_call(const N64Morvex::Context&, size_t index) const override;
    void emit_named_function_call(const std::string& name) const override;
    // The context and index are accepted but not recorded; only the word "tail" is written.
    void emit_tail_position(const N64Morvex::Context& context, size_t index) const override;
    void emit_goto(const std::string& target) const override;
    void emit_label(const std::string& name) const override;
    void emit_jtbl_addend_declaration(const N64Morvex::JumpTable& table, int reg) const override;
    void emit_branch_condition(const N64Morvex::ConditionalBranchOp& op,
                               const N64Morvex::InstructionContext& ctx) const override;
    void emit_branch_close() const override;
    void emit_switch(const N64Morvex::Context&, const N64Morvex::JumpTable& table, int reg) const override;
    void emit_case(int index, const std::string& label) const override;
    void emit_switch_error(uint32_t vram, uint32_t table_vram) const override;
    void emit_switch_close() const override;
    void emit_ran_off_end(const std::string& name, uint32_t vram) const override;
    void emit_return(const N64Morvex::Context&, size_t index) const override;
    void emit_check_fr(int fpr) const override;
    void emit_check_nan(int fpr, bool is_double) const override;
    void emit_cop0_status_read(int reg) const override;
    void emit_cop0_status_write(int reg) const override;
    void emit_cop1_cs_read(int reg) const override;
    void emit_cop1_cs_write(int reg) const override;
    void emit_muldiv(mips::InstrId id, int reg1, int reg2) const override;
    void emit_syscall(uint32_t vram) const override;
    void emit_do_break(uint32_t vram) const override;
    void emit_pause_self() const override;
    void emit_trigger_event(uint32_t index) const override;
    void emit_comment(const std::string& comment) const override;
};

} // namespace n64morvex_test
