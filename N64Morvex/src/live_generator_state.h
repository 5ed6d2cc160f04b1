#pragma once
// Batch state of the native generator and the helpers its operations share.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "N64Morvex/live_generator.h"
#include "jit/assembler.h"
#include "register_cache.h"

namespace N64Morvex {

// Fixed roles of two saved registers in every generated function (the record
// is reg_ctx, register_cache.h); R0 and R1 are the operations' scratch
// registers, the other registers hold variables (RegisterPlan).
inline constexpr jit::Reg reg_membase = jit::Reg::S0; // rdram + 0x80000000

struct SwitchErrorJump {
    std::string function_name;
    uint32_t instr_vram = 0;
    uint32_t table_vram = 0;
    jit::Label label;
};

struct PendingJumpTable {
    std::vector<std::string> target_names;
    std::unique_ptr<uintptr_t[]> memory;
};

struct UnlinkedJumpTable {
    std::vector<jit::Label> targets;
    size_t count = 0;
    std::unique_ptr<uintptr_t[]> memory;
};

// A function's entry found the stack pointer below the thread's limit: the
// check (finish()) measures the stack or stops, and the function goes on
// should it return.
struct StackCheck {
    const char* function_name = nullptr;
    jit::Label check;
    jit::Label resume;
};

// A call in tail position: announced for the next call (emit_tail_position),
// then made, leaving the function, so that the return after it has nothing
// to do.
enum class TailCall { None, Next, Made };

// A patchable call's slot and the stub it holds until it is filled.
struct SlotStub {
    CallSlot* slot = nullptr;
    jit::Label stub;
    uint64_t kind = 0; // 0 reference symbol, 1 import
    uint64_t id = 0;   // slot index or import index
};

struct LiveGeneratorContext {
    jit::Assembler assembler;
    RegisterCache cache{assembler};
    // The plan for the function about to start, made from its instructions.
    std::optional<std::pair<size_t, RegisterPlan>> next_plan;
    std::string function_name;
    // Per function: placed labels, and labels jumped to before placement.
    std::unordered_map<std::string, jit::Label> labels;
    std::unordered_map<std::string, jit::Label> pending_jumps;
    std::vector<jit::Label> func_labels;
    std::vector<bool> func_started;
    std::vector<size_t> inner_calls; // target function indices
    std::vector<PendingJumpTable> pending_jump_tables;
    std::vector<UnlinkedJumpTable> unlinked_jump_tables;
    std::vector<std::unique_ptr<CallSlot>> slots;
    std::vector<SlotStub> slot_stubs;
    std::vector<std::pair<ReferenceJumpDetails, CallSlot*>> reference_symbol_jumps;
    std::multimap<size_t, CallSlot*> import_jumps_by_index;
    std::vector<SwitchErrorJump> switch_error_jumps;
    std::vector<StackCheck> stack_checks;
    TailCall tail_call = TailCall::None;
    std::optional<jit::Label> current_branch_jump;
    bool failed = false;
    // Text the code passes to the runtime, one copy of each, kept by the output.
    std::vector<std::unique_ptr<char[]>> string_literals;
    std::unordered_map<std::string, const char*> string_literals_by_text;

    const char* string_literal(const std::string& text);

    // rdram for calls out of generated code.
    void load_rdram(jit::Reg dst) { assembler.alu(jit::Alu::Add, dst, reg_membase, -int64_t(0x80000000)); }
};

// A host function the inputs supply. A missing one fails the batch rather
// than producing a call to address 0.
template <typename Function>
const void* required(LiveGeneratorContext& state, Function* function) {
    if (function == nullptr) {
        state.failed = true;
    }
    return reinterpret_cast<const void*>(function);
}

// The cell holding a local section's current address. Rebuilt game code
// reads the runtime's table, which counts the game's sections, not the batch's.
const int32_t* local_section_address(const LiveGeneratorInputs& inputs, size_t section_index);

// Offsets in morvex_context.
inline int32_t fpr_offset(int reg) { return int32_t(offsetof(morvex_context, f0) + 8 * reg); }
inline constexpr int32_t f_odd_offset = int32_t(offsetof(morvex_context, f_odd));

// An operand's value as an operation reads it: a register, or a constant
// known when the code is generated.
struct Input {
    bool constant = false;
    jit::Reg reg = jit::Reg::R0;
    int64_t value = 0;
    // The value is its low `bits` bits sign-extended (RegisterCache::bits).
    int bits = 64;
    // A constant that `reg` holds too (a held register of known value).
    bool held = false;
};

// The fewest low bits whose sign extension gives `value`.
int value_bits(int64_t value);

// The integer (or raw bit) value of an operand; register 0 reads as the
// constant 0. A value kept nowhere else is loaded into `scratch`.
Input read_input(LiveGeneratorContext& state, Operand operand, const InstructionContext& ctx, jit::Reg scratch);
// The input in a register: a constant is loaded into `scratch`.
jit::Reg in_register(LiveGeneratorContext& state, const Input& input, jit::Reg scratch);

[[noreturn]] void unfilled_slot_trap(uint64_t kind, uint64_t id);
[[noreturn]] void default_syscall_handler(uint8_t* rdram, morvex_context* ctx, uint32_t vram);

} // namespace N64Morvex
