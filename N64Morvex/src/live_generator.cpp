// The native generator: batch set-up, function frames, labels, conditional
// blocks, switches, calls and runtime traps.

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "N64Morvex/recompiler.h"
#include "N64Morvex/traps.h"
#include "live_generator_state.h"
#include "morvex_abi/stop.h"

namespace N64Morvex {

using jit::Arg;
using jit::Cond;
using jit::Reg;

// Kind 0 reports a reference symbol slot by its id. Any other kind reports an import.
// emit_function_call_reference_symbol gives import stubs kind 1 with the symbol index as id. It
// gives reference stubs kind 0 with their position in reference_symbol_jumps as id.
void unfilled_slot_trap(uint64_t kind, uint64_t id) {
    if (kind == 0) {
        morvex::stop_with_line(stdout, EXIT_FAILURE, "Call through unfilled reference symbol slot %llu\n",
                               (unsigned long long)id);
    }
    morvex::stop_with_line(stdout, EXIT_FAILURE, "Call through unfilled slot of import %llu\n", (unsigned long long)id);
}

// The constructor installs this handler when the inputs carry no syscall handler. Emitted syscalls
// therefore always have a target; this one reports the guest vram and stops with EXIT_FAILURE.
void default_syscall_handler(uint8_t*, morvex_context*, uint32_t vram) {
    morvex::stop_with_line(stdout, EXIT_FAILURE, "Encountered syscall at original vram 0x%08X\n", vram);
}

// Returns a cell, not an address: the generated code loads the cell when it runs. With no index
// table, section n uses cell n. Otherwise the cell comes from the index table, and an index past
// its end uses cell 0. For example, with indices {3, 1}, section 0 gives cell 3, section 1 gives
// cell 1 and section 5 gives cell 0.
const int32_t* local_section_address(const LiveGeneratorInputs& inputs, size_t section_index) {
    const std::vector<size_t>& indices = inputs.section_address_indices;
    if (indices.empty()) {
        return inputs.local_section_addresses + section_index;
    }
    return inputs.local_section_addresses + (section_index < indices.size() ? indices[section_index] : 0);
}

// There is one label and one started flag per function of the batch. Both outlive each function,
// because a call may name any function of the batch before or after that function is emitted.
LiveGenerator::LiveGenerator(size_t num_funcs, const LiveGeneratorInputs& inputs)
    : inputs_(inputs), context_(std::make_unique<LiveGeneratorContext>()) {
    context_->func_labels.resize(num_funcs);
    context_->func_started.assign(num_funcs, false);
    if (inputs_.syscall_handler == nullptr) {
        inputs_.syscall_handler = default_syscall_handler;
    }
}

LiveGenerator::~LiveGenerator() = default;

// The plan is parked in next_plan before generation starts. emit_function_start takes it only when
// its index matches, and clears it either way.
bool recompile_function_live(LiveGenerator& generator, const Context& context, size_t function_index,
                             std::ostream& output, std::span<std::vector<uint32_t>> static_funcs_out,
                             bool tag_reference_relocs) {
    generator.context_->next_plan.emplace(function_index, plan_registers(context, function_index));
    return recompile_function_custom(generator, context, function_index, output, static_funcs_out,
                                     tag_reference_relocs);
}

namespace {

// The address in the driver's label of an instruction, "L_" and eight hex digits.
std::optional<uint32_t> instruction_label_address(const std::string& name) {
    // Only "L_" followed by exactly eight uppercase hex digits is accepted, the form emit_switch
    // writes with "L_{:08X}". For example, "L_80001234" gives 0x80001234, while "L_8000abcd" or
    // "L_1234" give nothing.
    if (name.size() != 10 || name.compare(0, 2, "L_") != 0) {
        return std::nullopt;
    }
    uint32_t address = 0;
    for (char c : name.substr(2)) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return std::nullopt;
        address = address << 4 | uint32_t(digit);
    }
    return address;
}

// Labels are created on first use, so a call site and the callee's start share one label. A call
// made before the callee is emitted becomes a forward jump that binding resolves later. The index
// must already be checked against func_labels.
jit::Label function_label(LiveGeneratorContext& state, size_t index) {
    if (!state.func_labels[index].valid()) {
        state.func_labels[index] = state.assembler.new_label();
    }
    return state.func_labels[index];
}

} // namespace

void LiveGenerator::emit_function_start(const std::string& function_name, size_t func_index) const {
    LiveGeneratorContext& state = *context_;
    jit::Assembler& a = state.assembler;
    state.function_name = function_name;
    // An index out of range, or a second start of the same function, would rebind a bound label,
    // so generation is marked failed instead.
    if (func_index >= state.func_labels.size() || state.func_started[func_index]) {
        state.failed = true;
        return;
    }
    a.bind(function_label(state, func_index));
    state.func_started[func_index] = true;
    a.enter(frame_slots);
    a.move_arg(reg_ctx, 1);
    a.move_arg(reg_membase, 0);
    // Guest addresses are held sign-extended, so the base is biased by 0x80000000. For example,
    // guest 0x80000400 is held as -0x7FFFFC00 and lands 0x400 past the first argument.
    a.alu(jit::Alu::Add, reg_membase, reg_membase, int64_t(0x80000000));
    // The check label is not bound here; its record in stack_checks carries it and the function
    // name. The resume label is bound immediately, so the slow path returns straight into the
    // body.
    StackCheck check{state.string_literal(function_name), a.new_label(), a.new_label()};
    a.jump_if_stack_below(host_stack_limit_cell(), check.check);
    a.bind(check.resume);
    state.stack_checks.push_back(check);
    // The entry hook runs before cache.begin, while no guest register is yet kept in a host
    // register.
    if (auto hook = inputs_.entry_func_hooks.find(func_index); hook != inputs_.entry_func_hooks.end()) {
        state.load_rdram(Reg::R0);
        a.call(required(state, inputs_.run_hook), {Arg::of(Reg::R0), Arg::of(reg_ctx), Arg::of(int64_t(hook->second))});
    }
    // Without a plan made from this function's instructions (a function
    // started directly) nothing is kept in host registers.
    RegisterPlan plan;
    // The plan is used only when it was made for this very function. It is cleared regardless, so
    // a stale plan cannot leak into a later start.
    if (state.next_plan && state.next_plan->first == func_index) {
        plan = state.next_plan->second;
    }
    state.next_plan.reset();
    state.cache.begin(plan);
}

// The emitted call must fall between the Observed release and reacquire. Cached guest values are
// handed over before the call and taken up again after it, whatever the callee changed.
void LiveGenerator::call_observed(const std::function<void()>& call) const {
    LiveGeneratorContext& state = *context_;
    state.cache.release(RegisterCache::Release::Observed);
    call();
    state.cache.reacquire();
}

// Outside tail position, the call is an ordinary call wrapped in call_observed. In tail position,
// dirty values are stored first because the callee reads the record and this frame is gone. The
// cache becomes unreachable, and Made tells emit_return that the return is already done.
void LiveGenerator::call_translated(const std::function<void(bool leave)>& emit_call) const {
    LiveGeneratorContext& state = *context_;
    if (state.tail_call != TailCall::Next) {
        call_observed([&] { emit_call(false); });
        return;
    }
    // The callee finds the record current, and nothing of this function runs
    // after it.
    state.cache.store_dirty();
    state.cache.unreachable();
    emit_call(true);
    state.tail_call = TailCall::Made;
}

// When a function has a return hook, tail_call stays as it was. The hook then runs after a normal
// call, before leave.
void LiveGenerator::emit_tail_position(const Context&, size_t func_index) const {
    LiveGeneratorContext& state = *context_;
    // A return hook runs after the callee, so its function keeps its frame.
    if (!inputs_.return_func_hooks.contains(func_index)) {
        state.tail_call = TailCall::Next;
    }
}

void LiveGenerator::emit_return(const Context&, size_t func_index) const {
    LiveGeneratorContext& state = *context_;
    // A tail call has already left the frame, so nothing is emitted. The state returns to None for
    // the next return.
    if (state.tail_call == TailCall::Made) {
        state.tail_call = TailCall::None;
        return;
    }
    // Dirty values are stored before the frame is left, so the caller sees every guest register
    // write.
    state.cache.store_dirty();
    state.cache.unreachable();
    if (auto hook = inputs_.return_func_hooks.find(func_index); hook != inputs_.return_func_hooks.end()) {
        state.load_rdram(Reg::R0);
        state.assembler.call(required(state, inputs_.run_hook),
                             {Arg::of(Reg::R0), Arg::of(reg_ctx), Arg::of(int64_t(hook->second))});
    }
    state.assembler.leave();
}

void LiveGenerator::emit_function_end() const {
    LiveGeneratorContext& state = *context_;
    // All four checks leave the function unlinkable; the state is still cleared below so the next
    // function starts clean.
    if (!state.pending_jumps.empty() || state.current_branch_jump || !state.cache.end() ||
        state.tail_call != TailCall::None) {
        // A goto to a label never placed, an open block, a plan at fault, or a
        // tail call without its return.
        state.failed = true;
    }
    // Tables resolve here rather than in emit_switch because their targets may be labels placed
    // after the switch. A missing name marks failure and stops adding targets to that table.
    for (PendingJumpTable& table : state.pending_jump_tables) {
        UnlinkedJumpTable linked;
        linked.count = table.target_names.size();
        for (const std::string& name : table.target_names) {
            auto found = state.labels.find(name);
            if (found == state.labels.end()) {
                state.failed = true;
                break;
            }
            linked.targets.push_back(found->second);
        }
        // Moving the unique_ptr keeps the heap address, so the table pointer emit_switch baked
        // into the code stays valid.
        linked.memory = std::move(table.memory);
        state.unlinked_jump_tables.push_back(std::move(linked));
    }
    state.pending_jump_tables.clear();
    // Labels, pending jumps, the open block and the tail-call state are per function. func_labels
    // and func_started are kept for the rest of the batch.
    state.labels.clear();
    state.pending_jumps.clear();
    state.current_branch_jump.reset();
    state.tail_call = TailCall::None;
}

void LiveGenerator::emit_label(const std::string& label_name) const {
    LiveGeneratorContext& state = *context_;
    jit::Assembler& a = state.assembler;
    // The cache learns of every label, with its address when the name is an instruction label,
    // before code at the label is bound.
    state.cache.label(instruction_label_address(label_name));
    // Forward gotos to this name already jump to one shared label, so that label is bound here
    // instead of a new one.
    if (auto pending = state.pending_jumps.find(label_name); pending != state.pending_jumps.end()) {
        a.bind(pending->second);
        state.labels.emplace(label_name, pending->second);
        state.pending_jumps.erase(pending);
        return;
    }
    jit::Label label = a.new_label();
    a.bind(label);
    // A second placement of one name keeps the first.
    state.labels.emplace(label_name, label);
}

void LiveGenerator::emit_goto(const std::string& target) const {
    LiveGeneratorContext& state = *context_;
    jit::Assembler& a = state.assembler;
    // The cache is settled so register contents agree with what code at the target expects. It is
    // then unreachable, since nothing falls through a jump.
    state.cache.settle();
    state.cache.unreachable();
    if (auto placed = state.labels.find(target); placed != state.labels.end()) {
        a.jump(placed->second);
        return;
    }
    // try_emplace gives every forward goto to one name the same label, which emit_label binds
    // once.
    auto [pending, added] = state.pending_jumps.try_emplace(target);
    if (added) {
        pending->second = a.new_label();
    }
    a.jump(pending->second);
}

namespace {

bool is_low_word_view(Operand operand) {
    return operand == Operand::FdU32l || operand == Operand::FsU32l || operand == Operand::FtU32l;
}

} // namespace

void LiveGenerator::emit_branch_condition(const ConditionalBranchOp& op, const InstructionContext& ctx) const {
    LiveGeneratorContext& state = *context_;
    jit::Assembler& a = state.assembler;
    const BinaryOperands& in = op.operands;
    UnaryOpType c0 = in.conversions[0];
    // Only one block may be open at a time. The left side may only be sign-converted, the right
    // side not at all, and neither may be a low-word view or relocated.
    if (state.current_branch_jump || (c0 != UnaryOpType::Identity && c0 != UnaryOpType::Signed64) ||
        in.conversions[1] != UnaryOpType::Identity || is_low_word_view(in.operands[0]) ||
        is_low_word_view(in.operands[1]) || ctx.reloc_type != 0) {
        state.failed = true;
        return;
    }
    bool is_signed = c0 == UnaryOpType::Signed64;
    // Jump past the block when the condition does not hold.
    Cond skip;
    // The skip condition is the inverse of the comparison. For example, a signed Lt skips on GeS,
    // so the block runs only when left < right.
    switch (op.comparison) {
    case BinaryOpType::Eq: skip = Cond::Ne; break;
    case BinaryOpType::Ne: skip = Cond::Eq; break;
    case BinaryOpType::Lt: skip = is_signed ? Cond::GeS : Cond::GeU; break;
    case BinaryOpType::Le: skip = is_signed ? Cond::GtS : Cond::GtU; break;
    case BinaryOpType::Gt: skip = is_signed ? Cond::LeS : Cond::LeU; break;
    case BinaryOpType::Ge: skip = is_signed ? Cond::LtS : Cond::LtU; break;
    default: state.failed = true; return;
    }
    // Both operands are read before the block opens, so any loads they need run on both paths. A
    // constant right side stays an immediate of the compare.
    Input left = read_input(state, in.operands[0], ctx, Reg::R0);
    Input right = read_input(state, in.operands[1], ctx, Reg::R1);
    Reg left_reg = in_register(state, left, Reg::R0);
    // open_block comes before the skip jump, and close_block before its label is bound. The cache
    // state is therefore the same on both paths at the join.
    state.cache.open_block();
    jit::Label label = a.new_label();
    right.constant ? a.cmp_jump(skip, left_reg, right.value, label) : a.cmp_jump(skip, left_reg, right.reg, label);
    state.current_branch_jump = label;
}

void LiveGenerator::emit_branch_close() const {
    LiveGeneratorContext& state = *context_;
    // A close with no open block marks failure rather than binding nothing.
    if (!state.current_branch_jump) {
        state.failed = true;
        return;
    }
    state.cache.close_block();
    state.assembler.bind(*state.current_branch_jump);
    state.current_branch_jump.reset();
}

void LiveGenerator::emit_switch(const Context& context, const JumpTable& jtbl, int reg) const {
    LiveGeneratorContext& state = *context_;
    jit::Assembler& a = state.assembler;
    PendingJumpTable pending;
    for (uint32_t entry : jtbl.entries) {
        pending.target_names.push_back(fmt::format("L_{:08X}", entry));
    }
    size_t count = jtbl.entries.size();
    // The table has at least one entry, so even an empty table has a distinct address to bake into
    // the code.
    pending.memory = std::make_unique<uintptr_t[]>(count == 0 ? 1 : count);
    const uintptr_t* table = pending.memory.get();
    state.pending_jump_tables.push_back(std::move(pending));

    // The guest register is copied into R0 before settling, because the index arithmetic below
    // overwrites R0.
    a.mov(Reg::R0, in_register(state, read_input(state, Operand::Rs, InstructionContext{.rs = reg}, Reg::R0), Reg::R0));
    state.cache.settle();
    const Section* section =
        jtbl.section_index < context.sections.size() ? &context.sections[jtbl.section_index] : nullptr;
    required(state, inputs_.switch_error);
    // The section's load address is read when the code runs and sign-extended from 32 bits. The
    // table's offset in the section is subtracted next, leaving the byte offset into the table.
    if (section && section->relocatable) {
        required(state, inputs_.local_section_addresses);
        // The section's current address, read when the code runs.
        a.mov(Reg::R1, int64_t(reinterpret_cast<uintptr_t>(local_section_address(inputs_, jtbl.section_index))));
        a.load(jit::Width::B32, true, Reg::R1, jit::mem(Reg::R1));
        a.alu(jit::Alu::Sub, Reg::R0, Reg::R0, Reg::R1);
        uint32_t offset = jtbl.vram - section->ram_addr;
        if (offset != 0) {
            a.alu(jit::Alu::Sub, Reg::R0, Reg::R0, int64_t(offset));
        }
    } else {
        // Addresses are held sign-extended.
        a.alu(jit::Alu::Sub, Reg::R0, Reg::R0, int64_t(int32_t(jtbl.vram)));
    }
    jit::Label out_of_range = a.new_label();
    // One unsigned compare catches values on both sides, since values below the table wrap to
    // large ones. For example, with 3 entries and a table at 0x80010000, 0x80010008 gives offset 8
    // < 12, then 16, which is host entry 2.
    a.cmp_jump(Cond::GeU, Reg::R0, int64_t(4 * count), out_of_range);
    // 4-byte MIPS entries become 8-byte host entries.
    a.alu(jit::Alu::Shl, Reg::R0, Reg::R0, int64_t(1));
    a.jump_through_table(table, Reg::R0);
    // Out of range: the record made current, then the report (finish()).
    jit::Label report = a.new_label();
    // The out-of-range path makes the record current before it leaves for the report label. That
    // label is listed in switch_error_jumps with the function name, the jr vram and the table
    // vram.
    a.bind(out_of_range);
    state.cache.emit_stores();
    a.jump(report);
    state.cache.unreachable();
    state.switch_error_jumps.push_back(SwitchErrorJump{state.function_name, jtbl.jr_vram, jtbl.vram, report});
}

void LiveGenerator::emit_ran_off_end(const std::string& function_name, uint32_t vram) const {
    LiveGeneratorContext& state = *context_;
    // The name's pointer is embedded in the code as an immediate, so it comes from string_literal
    // rather than from function_name.
    const char* name = state.string_literal(function_name);
    call_observed([&] {
        state.assembler.call(reinterpret_cast<const void*>(&ran_off_end),
                             {Arg::of(int64_t(reinterpret_cast<uintptr_t>(name))), Arg::of(int64_t(vram))});
    });
}

// These hooks emit nothing. emit_switch already emits the whole dispatch and its out-of-range
// path, and comments and the float checks add no code in this generator.
void LiveGenerator::emit_jtbl_addend_declaration(const JumpTable&, int) const {}
void LiveGenerator::emit_case(int, const std::string&) const {}
void LiveGenerator::emit_switch_error(uint32_t, uint32_t) const {}
void LiveGenerator::emit_switch_close() const {}
void LiveGenerator::emit_comment(const std::string&) const {}
void LiveGenerator::emit_check_fr(int) const {}
void LiveGenerator::emit_check_nan(int, bool) const {}

void LiveGenerator::emit_function_call(const Context&, size_t function_index) const {
    LiveGeneratorContext& state = *context_;
    // An index past the batch has no label to call, so generation fails.
    if (function_index >= state.func_labels.size()) {
        state.failed = true;
        return;
    }
    jit::Label callee = function_label(state, function_index);
    call_translated([&](bool leave) {
        state.load_rdram(Reg::R0);
        leave ? state.assembler.tail_call_label(callee, {Arg::of(Reg::R0), Arg::of(reg_ctx)})
              : state.assembler.call_label(callee, {Arg::of(Reg::R0), Arg::of(reg_ctx)});
    });
    // The callee is recorded even when the call was a tail call.
    state.inner_calls.push_back(function_index);
}

void LiveGenerator::emit_function_call_reference_symbol(const Context&, uint16_t section_index, size_t symbol_index,
                                                        uint32_t target_section_offset) const {
    LiveGeneratorContext& state = *context_;
    // Each call site gets its own slot, held through a unique_ptr. The cell's address embedded in
    // the code then survives the vector growing. The call reads slot->target when it runs.
    CallSlot* slot = state.slots.emplace_back(std::make_unique<CallSlot>()).get();
    SlotStub stub{slot, state.assembler.new_label(), 0, 0};
    if (section_index == IMPORT_SECTION_INDEX) {
        stub.kind = 1;
        stub.id = symbol_index;
        state.import_jumps_by_index.emplace(symbol_index, slot);
    } else {
        // The id is the slot's position in reference_symbol_jumps, taken before the entry is
        // added.
        stub.id = state.reference_symbol_jumps.size();
        state.reference_symbol_jumps.emplace_back(ReferenceJumpDetails{section_index, target_section_offset}, slot);
    }
    state.slot_stubs.push_back(stub);
    call_translated([&](bool leave) {
        state.load_rdram(Reg::R0);
        leave ? state.assembler.tail_call_cell(&slot->target, {Arg::of(Reg::R0), Arg::of(reg_ctx)})
              : state.assembler.call_cell(&slot->target, {Arg::of(Reg::R0), Arg::of(reg_ctx)});
    });
}

void LiveGenerator::emit_function_call_lookup(uint32_t addr) const {
    LiveGeneratorContext& state = *context_;
    jit::Assembler& a = state.assembler;
    call_translated([&](bool leave) {
        // The lookup gets the address sign-extended, the form guest addresses are held in. Its
        // result goes to R1, and R0 is loaded only after the lookup call.
        a.call(required(state, inputs_.get_function), {Arg::of(int64_t(int32_t(addr)))}, jit::Result::of(Reg::R1));
        state.load_rdram(Reg::R0);
        leave ? a.tail_call_reg(Reg::R1, {Arg::of(Reg::R0), Arg::of(reg_ctx)})
              : a.call_reg(Reg::R1, {Arg::of(Reg::R0), Arg::of(reg_ctx)});
    });
}

void LiveGenerator::emit_function_call_by_register(int reg) const {
    LiveGeneratorContext& state = *context_;
    jit::Assembler& a = state.assembler;
    call_translated([&](bool leave) {
        // The target is read inside the call sequence and sign-extended to 32 bits, so a register
        // holding a wider value still looks up a word address.
        Input target = read_input(state, Operand::Rs, InstructionContext{.rs = reg}, Reg::R0);
        a.sext32(Reg::R0, in_register(state, target, Reg::R0));
        a.call(required(state, inputs_.get_function), {Arg::of(Reg::R0)}, jit::Result::of(Reg::R1));
        state.load_rdram(Reg::R0);
        leave ? a.tail_call_reg(Reg::R1, {Arg::of(Reg::R0), Arg::of(reg_ctx)})
              : a.call_reg(Reg::R1, {Arg::of(Reg::R0), Arg::of(reg_ctx)});
    });
}

void LiveGenerator::emit_named_function_call(const std::string&) const {
    // A batch resolves calls only by index or address, so a call by name cannot be emitted.
    context_->failed = true; // a batch has no functions by name
}

void LiveGenerator::emit_syscall(uint32_t instr_vram) const {
    LiveGeneratorContext& state = *context_;
    call_observed([&] {
        state.load_rdram(Reg::R0);
        // The handler gets the memory base, the context and the syscall's own vram. The default
        // set by the constructor reports that vram.
        state.assembler.call(required(state, inputs_.syscall_handler),
                             {Arg::of(Reg::R0), Arg::of(reg_ctx), Arg::of(int64_t(instr_vram))});
    });
}

void LiveGenerator::emit_do_break(uint32_t instr_vram) const {
    LiveGeneratorContext& state = *context_;
    // Only the vram is passed, but the call is still wrapped in call_observed so the record is
    // current around it.
    call_observed([&] { state.assembler.call(required(state, inputs_.do_break), {Arg::of(int64_t(instr_vram))}); });
}

void LiveGenerator::emit_pause_self() const {
    LiveGeneratorContext& state = *context_;
    call_observed([&] {
        state.load_rdram(Reg::R0);
        state.assembler.call(required(state, inputs_.pause_self), {Arg::of(Reg::R0)});
    });
}

void LiveGenerator::emit_trigger_event(uint32_t event_index) const {
    LiveGeneratorContext& state = *context_;
    call_observed([&] {
        state.load_rdram(Reg::R0);
        state.assembler.call(
            required(state, inputs_.trigger_event),
            {Arg::of(Reg::R0), Arg::of(reg_ctx), Arg::of(int64_t(inputs_.base_event_index + event_index))});
    });
}

} // namespace N64Morvex
