// Linking a finished batch into executable code, and the slots through which
// the code reaches functions outside the batch.

#include <cstring>
#include <utility>

#include "N64Morvex/traps.h"
#include "jit/executable_code.h"
#include "live_generator_state.h"

namespace N64Morvex {

// finish() keeps the linked code and the CallSlot objects here. The CallSlot pointers in
// reference_symbol_jumps and import_jumps_by_index point at these slots, which keep their
// addresses because only their unique_ptrs move.
struct LiveGeneratorOutput::Storage {
    jit::ExecutableCode code;
    std::vector<std::unique_ptr<CallSlot>> slots;
};

LiveGeneratorOutput::LiveGeneratorOutput() = default;

LiveGeneratorOutput::LiveGeneratorOutput(LiveGeneratorOutput&& other) noexcept { *this = std::move(other); }

LiveGeneratorOutput& LiveGeneratorOutput::operator=(LiveGeneratorOutput&& other) noexcept {
    // Without this check, moving an output onto itself would move its containers onto themselves,
    // and lines below would then clear its own functions and jump maps.
    if (this != &other) {
        good = std::exchange(other.good, false);
        string_literals = std::move(other.string_literals);
        jump_tables = std::move(other.jump_tables);
        code = std::exchange(other.code, nullptr);
        code_size = std::exchange(other.code_size, 0);
        functions = std::move(other.functions);
        reference_symbol_jumps = std::move(other.reference_symbol_jumps);
        import_jumps_by_index = std::move(other.import_jumps_by_index);
        executable_offset = std::exchange(other.executable_offset, 0);
        storage_ = std::move(other.storage_);
        // Other ends up not good, with a null code pointer and zero sizes. Its three jump
        // containers are cleared explicitly because a moved-from standard container is only valid,
        // not necessarily empty.
        other.functions.clear();
        other.reference_symbol_jumps.clear();
        other.import_jumps_by_index.clear();
    }
    return *this;
}

// The code is freed first, then the tables and strings it pointed to.
LiveGeneratorOutput::~LiveGeneratorOutput() { storage_.reset(); }

// Slot must be below the size of reference_symbol_jumps; operator[] does not check it.
ReferenceJumpDetails LiveGeneratorOutput::get_reference_symbol_jump_details(size_t slot) const {
    return reference_symbol_jumps[slot].first;
}

void LiveGeneratorOutput::set_reference_symbol_jump(size_t slot, morvex_func_t* function) {
    // Replaces the stub address that finish() stored in this slot with function.
    reference_symbol_jumps[slot].second->target = reinterpret_cast<void*>(function);
}

// Several calls to one import share its index in the multimap, so every slot found under
// import_index gets function. An index with no slots changes nothing.
void LiveGeneratorOutput::populate_import_symbol_jumps(size_t import_index, morvex_func_t* function) {
    auto [begin, end] = import_jumps_by_index.equal_range(import_index);
    for (auto it = begin; it != end; ++it) {
        it->second->target = reinterpret_cast<void*>(function);
    }
}

// The first request for a text copies it, with its terminating zero, into a buffer owned by
// string_literals. Later equal texts get the same pointer, which stays valid as the vector grows.
const char* LiveGeneratorContext::string_literal(const std::string& text) {
    auto [found, added] = string_literals_by_text.try_emplace(text, nullptr);
    if (added) {
        auto copy = std::make_unique<char[]>(text.size() + 1);
        std::memcpy(copy.get(), text.c_str(), text.size() + 1);
        found->second = copy.get();
        string_literals.push_back(std::move(copy));
    }
    return found->second;
}

// Appends the out-of-line paths (switch errors, stack checks, slot stubs), assembles, then turns
// labels into addresses. A failed assembler, or a call to a batch function that was never started,
// returns the default output without setting good.
LiveGeneratorOutput LiveGenerator::finish() {
    LiveGeneratorContext& state = *context_;
    jit::Assembler& a = state.assembler;
    LiveGeneratorOutput output;
    if (state.failed || !a.ok()) {
        return output;
    }
    for (size_t target : state.inner_calls) {
        if (!state.func_started[target]) {
            return output;
        }
    }

    // Out-of-range switch exits: report, and leave the function should the
    // report return.
    if (!state.switch_error_jumps.empty()) {
        jit::Label tail = a.new_label();
        for (const SwitchErrorJump& exit : state.switch_error_jumps) {
            const char* name = state.string_literal(exit.function_name);
            a.bind(exit.label);
            // The arguments are the interned function name, the instruction's address and the jump
            // table's address.
            a.call(required(state, inputs_.switch_error),
                   {jit::Arg::of(int64_t(reinterpret_cast<uintptr_t>(name))), jit::Arg::of(int64_t(exit.instr_vram)),
                    jit::Arg::of(int64_t(exit.table_vram))});
            a.jump(tail);
        }
        a.bind(tail);
        a.leave();
        state.switch_error_jumps.clear();
    }

    // Each check calls check_host_stack with the function's name and, should that return, jumps
    // back into the function after the check.
    for (const StackCheck& check : state.stack_checks) {
        a.bind(check.check);
        a.call(reinterpret_cast<const void*>(&check_host_stack),
               {jit::Arg::of(int64_t(reinterpret_cast<uintptr_t>(check.function_name)))});
        a.jump(check.resume);
    }
    state.stack_checks.clear();

    // A stub per slot that names the slot, until the slot is filled.
    for (const SlotStub& stub : state.slot_stubs) {
        a.bind(stub.stub);
        // The stub is reached in place of the callee, so it builds its own frame before the call.
        // unfilled_slot_trap is declared noreturn, so the leave after it is not reached at run
        // time.
        a.enter();
        a.call(reinterpret_cast<const void*>(&unfilled_slot_trap),
               {jit::Arg::of(int64_t(stub.kind)), jit::Arg::of(int64_t(stub.id))});
        a.leave();
    }

    // Label addresses exist only in the finished code, so all the linking below comes after this
    // step. If it yields nothing, a fresh default output is returned.
    std::optional<jit::ExecutableCode> code = a.finish();
    if (!code) {
        return LiveGeneratorOutput();
    }
    output.storage_ = std::make_unique<LiveGeneratorOutput::Storage>();
    output.code = code->data();
    output.code_size = code->size();
    // Entries for functions that were never started stay null.
    output.functions.resize(state.func_labels.size(), nullptr);
    for (size_t i = 0; i < state.func_labels.size(); i++) {
        if (state.func_started[i]) {
            output.functions[i] =
                reinterpret_cast<morvex_func_t*>(jit::Assembler::label_address(*code, state.func_labels[i]));
        }
    }
    for (const SlotStub& stub : state.slot_stubs) {
        // Each slot starts out pointing at its own stub.
        stub.slot->target = jit::Assembler::label_address(*code, stub.stub);
    }
    for (UnlinkedJumpTable& table : state.unlinked_jump_tables) {
        for (size_t i = 0; i < table.targets.size(); i++) {
            // Each entry becomes the absolute address of its target label. The filled buffer then
            // moves to the output without changing its address.
            table.memory[i] = reinterpret_cast<uintptr_t>(jit::Assembler::label_address(*code, table.targets[i]));
        }
        output.jump_tables.push_back(std::move(table.memory));
    }
    output.string_literals = std::move(state.string_literals);
    output.reference_symbol_jumps = std::move(state.reference_symbol_jumps);
    output.import_jumps_by_index = std::move(state.import_jumps_by_index);
    output.storage_->slots = std::move(state.slots);
    output.storage_->code = std::move(*code);
    output.executable_offset = 0;
    state.failed = false;
    output.good = true;
    return output;
}

struct ShimFunction::Code {
    jit::ExecutableCode code;
};

// Builds a small function that tail-calls function with value as its third argument. If assembly
// yields nothing, entry_ and code_ are not assigned here.
ShimFunction::ShimFunction(void (*function)(uint8_t* rdram, morvex_context* ctx, uint64_t value), uint64_t value) {
    jit::Assembler a;
    jit::Label entry = a.new_label();
    a.bind(entry);
    a.tail_call_with_third_arg(reinterpret_cast<const void*>(function), int64_t(value));
    if (std::optional<jit::ExecutableCode> code = a.finish()) {
        entry_ = reinterpret_cast<morvex_func_t*>(jit::Assembler::label_address(*code, entry));
        code_ = std::make_unique<Code>(Code{std::move(*code)});
    }
}

ShimFunction::~ShimFunction() = default;

} // namespace N64Morvex
