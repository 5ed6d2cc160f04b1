#pragma once
// The native back end: translates a batch of MIPS functions into one block of
// host machine code while mods load.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "N64Morvex/generator.h"
#include "morvex_abi/context.h"

namespace N64Morvex {

// What the generated code calls and reads; copied into the generator. The
// two address tables must stay alive and current while the code can run.
struct LiveGeneratorInputs {
    uint32_t base_event_index = 0;
    void (*cop0_status_write)(morvex_context* ctx, uint32_t value) = nullptr;
    uint32_t (*cop0_status_read)(morvex_context* ctx) = nullptr;
    // CTC1 / CFC1 on the FPU control/status register (the host rounding mode).
    void (*set_cop1_cs)(uint32_t value) = nullptr;
    uint32_t (*get_cop1_cs)() = nullptr;
    void (*switch_error)(const char* function, uint32_t vram, uint32_t jtbl) = nullptr;
    void (*do_break)(uint32_t vram) = nullptr;
    morvex_func_t* (*get_function)(int32_t vram) = nullptr;
    // Null: a syscall in translated code prints its address and ends the process.
    void (*syscall_handler)(uint8_t* rdram, morvex_context* ctx, uint32_t vram) = nullptr;
    void (*pause_self)(uint8_t* rdram) = nullptr;
    void (*trigger_event)(uint8_t* rdram, morvex_context* ctx, uint32_t event_index) = nullptr;
    const int32_t* reference_section_addresses = nullptr;
    const int32_t* local_section_addresses = nullptr;
    void (*run_hook)(uint8_t* rdram, morvex_context* ctx, size_t hook_slot) = nullptr;
    std::unordered_map<size_t, size_t> entry_func_hooks;  // function index -> hook slot
    std::unordered_map<size_t, size_t> return_func_hooks; // function index -> hook slot
    std::vector<size_t> section_address_indices;          // empty: identity
};

struct ReferenceJumpDetails {
    uint16_t section = 0;
    uint32_t section_offset = 0;
};

// A patchable call: generated code calls whatever *target holds when it runs.
// Until filled it holds a stub that names the slot and ends the process.
struct CallSlot {
    void* target = nullptr;
};

// The finished batch. Owns its code, switch tables, strings and slots.
class LiveGeneratorOutput {
public:
    LiveGeneratorOutput();
    LiveGeneratorOutput(LiveGeneratorOutput&& other) noexcept;
    LiveGeneratorOutput& operator=(LiveGeneratorOutput&& other) noexcept;
    LiveGeneratorOutput(const LiveGeneratorOutput&) = delete;
    LiveGeneratorOutput& operator=(const LiveGeneratorOutput&) = delete;
    ~LiveGeneratorOutput();

    size_t num_reference_symbol_jumps() const { return reference_symbol_jumps.size(); }
    ReferenceJumpDetails get_reference_symbol_jump_details(size_t slot) const;
    void set_reference_symbol_jump(size_t slot, morvex_func_t* function);
    void populate_import_symbol_jumps(size_t import_index, morvex_func_t* function);

    bool good = false;
    std::vector<std::unique_ptr<char[]>> string_literals;
    std::vector<std::unique_ptr<uintptr_t[]>> jump_tables;
    void* code = nullptr;
    size_t code_size = 0;
    std::vector<morvex_func_t*> functions; // by function index; null if never started
    std::vector<std::pair<ReferenceJumpDetails, CallSlot*>> reference_symbol_jumps;
    std::multimap<size_t, CallSlot*> import_jumps_by_index;
    // Slots are separate cells, so retargeting writes no code.
    ptrdiff_t executable_offset = 0;

private:
    friend class LiveGenerator;
    struct Storage;
    std::unique_ptr<Storage> storage_; // executable memory and slot cells
};

struct LiveGeneratorContext;

class LiveGenerator final : public Generator {
public:
    LiveGenerator(size_t num_funcs, const LiveGeneratorInputs& inputs);
    ~LiveGenerator() override;
    LiveGenerator(const LiveGenerator&) = delete;
    LiveGenerator& operator=(const LiveGenerator&) = delete;

    // Links the batch; called once after the last function.
    LiveGeneratorOutput finish();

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
    friend bool recompile_function_live(LiveGenerator& generator, const Context& context, size_t function_index,
                                        std::ostream& output, std::span<std::vector<uint32_t>> static_funcs_out,
                                        bool tag_reference_relocs);
    // A call that may read or change the register record (a function, the
    // runtime): the record is made current before and read back after.
    void call_observed(const std::function<void()>& call) const;
    // A call of a translated function with (rdram, ctx), which `emit_call`
    // makes either as a call or, in tail position, leaving the function for
    // the callee.
    void call_translated(const std::function<void(bool leave)>& emit_call) const;

    LiveGeneratorInputs inputs_;
    std::unique_ptr<LiveGeneratorContext> context_; // batch state, written by the translating thread
};

bool recompile_function_live(LiveGenerator& generator, const Context& context, size_t function_index,
                             std::ostream& output, std::span<std::vector<uint32_t>> static_funcs_out,
                             bool tag_reference_relocs);

// A translated function that calls function(rdram, ctx, value) with `value`
// fixed when the shim is made.
class ShimFunction {
public:
    ShimFunction(void (*function)(uint8_t* rdram, morvex_context* ctx, uint64_t value), uint64_t value);
    ~ShimFunction();
    ShimFunction(const ShimFunction&) = delete;
    ShimFunction& operator=(const ShimFunction&) = delete;

    morvex_func_t* get_func() const { return entry_; }

private:
    struct Code;
    std::unique_ptr<Code> code_;
    morvex_func_t* entry_ = nullptr;
};

// Conversions the generated code calls; results follow the recompiler's rule:
// NaN gives 0, out-of-range values saturate (the W forms of cvt and round keep
// the low 32 bits of the saturated 64-bit result).
int64_t do_cvt_w_s(float value);
int64_t do_cvt_l_s(float value);
int64_t do_cvt_w_d(double value);
int64_t do_cvt_l_d(double value);
int64_t do_round_w_s(float value);
int64_t do_round_l_s(float value);
int64_t do_round_w_d(double value);
int64_t do_round_l_d(double value);
int32_t do_ceil_w_s(float value);
int32_t do_ceil_w_d(double value);
int64_t do_ceil_l_s(float value);
int64_t do_ceil_l_d(double value);
int32_t do_floor_w_s(float value);
int32_t do_floor_w_d(double value);
int64_t do_floor_l_s(float value);
int64_t do_floor_l_d(double value);

} // namespace N64Morvex
