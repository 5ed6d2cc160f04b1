// Which variables of a function get host registers: a pass over its
// instructions that weighs every use by how deeply it sits in loops.

#include <algorithm>

#include "N64Morvex/operations.h"
#include "N64Morvex/recompiler.h"
#include "register_cache.h"

namespace N64Morvex {
namespace {

using mips::InstrId;
using jit::Reg;

constexpr int reg_ra = 31;

// Callee-saved first: values there survive host helper calls. hi, lo and the
// condition flag go only there, so calls need not save them.
constexpr Reg pool[] = {Reg::S2, Reg::S3, Reg::S4, Reg::S5, Reg::R2, Reg::R3, Reg::R4, Reg::R5};
constexpr size_t callee_saved_in_pool = 4;
constexpr jit::FReg float_pool[] = {jit::FReg::F2, jit::FReg::F3, jit::FReg::F4,
                                    jit::FReg::F5, jit::FReg::F6, jit::FReg::F7};

bool is_muldiv(InstrId id) {
    switch (id) {
    case InstrId::cpu_mult:
    case InstrId::cpu_multu:
    case InstrId::cpu_dmult:
    case InstrId::cpu_dmultu:
    case InstrId::cpu_div:
    case InstrId::cpu_divu:
    case InstrId::cpu_ddiv:
    case InstrId::cpu_ddivu: return true;
    default: return false;
    }
}

// Calls each variable an instruction reads or writes with (var, is_write).
template <typename Visit>
void visit_variables(const mips::Instruction& instruction, Visit visit) {
    InstructionContext ictx;
    ictx.rd = instruction.rd();
    ictx.rs = instruction.rs();
    ictx.rt = instruction.rt();
    ictx.fd = instruction.fd();
    ictx.fs = instruction.fs();
    ictx.ft = instruction.ft();
    auto operand = [&](Operand o, bool write) {
        if (int var = operand_variable(o, ictx); var > 0) visit(var, write);
    };
    InstrId id = instruction.id();
    if (auto found = binary_ops.find(id); found != binary_ops.end()) {
        operand(found->second.operands.operands[0], false);
        operand(found->second.operands.operands[1], false);
        operand(found->second.output, false); // the partial loads merge into it
        operand(found->second.output, true);
    }
    if (auto found = unary_ops.find(id); found != unary_ops.end()) {
        operand(found->second.input, false);
        operand(found->second.output, true);
    }
    if (auto found = store_ops.find(id); found != store_ops.end()) {
        operand(Operand::Rs, false);
        operand(found->second.value, false);
    }
    if (auto found = conditional_branch_ops.find(id); found != conditional_branch_ops.end()) {
        operand(found->second.operands.operands[0], false);
        operand(found->second.operands.operands[1], false);
        if (found->second.link) visit(reg_ra, true);
    }
    if (is_muldiv(id)) {
        operand(Operand::Rs, false);
        operand(Operand::Rt, false);
        visit(var_hi, true);
        visit(var_lo, true);
    }
    switch (id) {
    case InstrId::cpu_jr: operand(Operand::Rs, false); break;
    case InstrId::cpu_jalr:
        operand(Operand::Rs, false);
        operand(Operand::Rd, true);
        break;
    case InstrId::cpu_mfc0:
    case InstrId::cpu_cfc1: operand(Operand::Rt, true); break;
    case InstrId::cpu_mtc0:
    case InstrId::cpu_ctc1: operand(Operand::Rt, false); break;
    default: break;
    }
}

// Instructions after which the float registers are read back from the
// record: host helpers clobber them, and a low word reached through f_odd may
// lie in any float slot.
bool reloads_float_registers(const mips::Instruction& instruction) {
    auto touches_odd_low_word = [&](Operand o) {
        int reg = o == Operand::FdU32l ? instruction.fd() : o == Operand::FsU32l ? instruction.fs()
                : o == Operand::FtU32l ? instruction.ft() : 0;
        return reg % 2 == 1;
    };
    InstrId id = instruction.id();
    if (auto found = unary_ops.find(id); found != unary_ops.end()) {
        const UnaryOp& op = found->second;
        using enum UnaryOpType;
        bool helper = op.type == SqrtF32 || op.type == SqrtF64 || op.type == CvtWS || op.type == CvtWD ||
                      op.type == CvtLS || op.type == CvtLD || (op.type >= RoundWS && op.type <= FloorLD);
        return helper || touches_odd_low_word(op.input) || touches_odd_low_word(op.output);
    }
    if (auto found = binary_ops.find(id); found != binary_ops.end()) {
        return touches_odd_low_word(found->second.output);
    }
    if (auto found = store_ops.find(id); found != store_ops.end()) {
        return touches_odd_low_word(found->second.value);
    }
    return id == InstrId::cpu_cfc1 || id == InstrId::cpu_ctc1;
}

// Instructions after which every general register is read back from the
// record: calls and traps.
bool observes_the_record(const mips::Instruction& instruction, uint32_t start, uint32_t end) {
    switch (instruction.id()) {
    case InstrId::cpu_jal:
    case InstrId::cpu_jalr:
    case InstrId::cpu_syscall:
    case InstrId::cpu_break:
    case InstrId::cpu_mfc0:
    case InstrId::cpu_mtc0:
    case InstrId::cpu_bltzal:
    case InstrId::cpu_bgezal:
    case InstrId::cpu_bltzall:
    case InstrId::cpu_bgezall: return true;
    case InstrId::cpu_jr: return instruction.rs() != reg_ra;
    case InstrId::cpu_j: return instruction.jump_target() < start || instruction.jump_target() >= end;
    default: return false;
    }
}

// The general registers an instruction writes, by the translation's
// reading of it and by the decoder's.
VariableSet general_registers_written(const mips::Instruction& instruction) {
    VariableSet written;
    visit_variables(instruction, [&](int var, bool write) {
        if (write && var < var_hi) written[var] = true;
    });
    if (instruction.writes_rd() && instruction.rd() != 0) written[instruction.rd()] = true;
    if (instruction.writes_rt() && instruction.rt() != 0) written[instruction.rt()] = true;
    return written;
}

// What stays known across the labels of loops (RegisterPlan::LabelFacts). A
// loop: a label every jump to which comes from it or after it, up to the
// delay slot of the last such jump; it counts when nothing else jumps into it
// and it makes no calls.
std::unordered_map<uint32_t, RegisterPlan::LabelFacts> loop_invariants(
    const std::vector<mips::Instruction>& instructions, uint32_t start, uint32_t end) {
    std::unordered_map<uint32_t, RegisterPlan::LabelFacts> facts;
    size_t count = instructions.size();
    struct Jump {
        size_t source;
        size_t target;
    };
    std::vector<Jump> jumps;
    std::vector<bool> calls(count);
    std::vector<VariableSet> writes(count);
    for (size_t i = 0; i < count; i++) {
        const mips::Instruction& instruction = instructions[i];
        if (instruction.id() == InstrId::cpu_jr && instruction.rs() != reg_ra) {
            return facts; // a switch or an indirect jump may land anywhere
        }
        calls[i] = observes_the_record(instruction, start, end);
        writes[i] = general_registers_written(instruction);
        if (instruction.is_branch() || instruction.id() == InstrId::cpu_j) {
            uint32_t target = instruction.is_branch() ? instruction.branch_target() : instruction.jump_target();
            if (target >= start && target < end && (target & 3) == 0) {
                jumps.push_back({i, (target - start) / 4});
            }
        }
    }

    struct Loop {
        size_t first, last;
        VariableSet invariant;
    };
    std::vector<Loop> loops;
    std::vector<size_t> labels;
    for (const Jump& jump : jumps) labels.push_back(jump.target);
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    for (size_t first : labels) {
        bool from_inside = true;
        size_t last = first;
        for (const Jump& jump : jumps) {
            if (jump.target != first) continue;
            from_inside = from_inside && jump.source >= first;
            last = std::max(last, std::min(jump.source + 1, count - 1));
        }
        if (!from_inside) continue;
        bool counts = true;
        for (const Jump& jump : jumps) {
            bool outside = jump.source < first || jump.source > last;
            if (outside && jump.target > first && jump.target <= last) counts = false;
        }
        VariableSet written;
        for (size_t k = first; k <= last && counts; k++) {
            counts = !calls[k];
            written |= writes[k];
        }
        if (!counts) continue;
        VariableSet invariant;
        for (int var = 1; var < var_hi; var++) invariant[var] = !written[var];
        loops.push_back({first, last, invariant});
    }

    for (size_t label : labels) {
        RegisterPlan::LabelFacts label_facts;
        for (const Loop& loop : loops) {
            if (label < loop.first || label > loop.last) continue;
            bool all_inside = true;
            for (const Jump& jump : jumps) {
                if (jump.target == label && (jump.source < loop.first || jump.source > loop.last)) all_inside = false;
            }
            if (!all_inside) continue;
            (label == loop.first ? label_facts.when_reached : label_facts.always) |= loop.invariant;
        }
        if (label_facts.always.any() || label_facts.when_reached.any()) {
            facts[start + 4 * uint32_t(label)] = label_facts;
        }
    }
    return facts;
}

} // namespace

RegisterPlan plan_registers(const Context& context, size_t function_index) {
    RegisterPlan plan;
    const Function& function = context.functions[function_index];
    std::vector<mips::Instruction> instructions = decode_function(function);
    uint32_t start = function.vram;
    uint32_t end = function.vram + 4 * uint32_t(instructions.size());
    // The slot the next function lends is translated as this function's code.
    if (std::optional<mips::Instruction> slot = lent_delay_slot(context, function_index)) {
        instructions.push_back(*slot);
    }
    size_t count = instructions.size();

    // Loop depth: a backward branch or jump spans a loop from its target to
    // its delay slot.
    std::vector<int> depth_change(count + 1, 0);
    for (size_t i = 0; i < count; i++) {
        const mips::Instruction& instruction = instructions[i];
        bool jumps = instruction.is_branch() || instruction.id() == InstrId::cpu_j;
        if (!jumps) continue;
        uint32_t target = instruction.is_branch() ? instruction.branch_target() : instruction.jump_target();
        if (target >= start && target <= instruction.vram()) {
            depth_change[(target - start) / 4]++;
            depth_change[std::min(i + 2, count)]--;
        }
    }

    std::array<uint64_t, variable_count> uses{};
    uint64_t calls = 0;
    uint64_t float_reloads = 0;
    int depth = 0;
    for (size_t i = 0; i < count; i++) {
        depth += depth_change[i];
        const mips::Instruction& instruction = instructions[i];
        uint64_t weight = uint64_t(1) << (3 * std::min(depth, 4));
        visit_variables(instruction, [&](int var, bool write) {
            uses[var] += weight;
            if (write) plan.written[var] = true;
        });
        plan.written |= general_registers_written(instruction);
        if (observes_the_record(instruction, start, end)) calls += weight;
        if (reloads_float_registers(instruction)) float_reloads += weight;
    }

    // A held register costs a load at the start and after each call (float
    // registers after host helpers too).
    struct Candidate {
        int var;
        int64_t score;
    };
    std::vector<Candidate> candidates;
    for (int var = 1; var < variable_count; var++) {
        int64_t cost = is_float_variable(var) ? int64_t(calls + float_reloads) + 1
                       : var < var_hi         ? int64_t(calls) + 1
                                              : 0;
        int64_t score = int64_t(uses[var]) - cost;
        if (uses[var] > 0 && score > 0) candidates.push_back({var, score});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    plan.invariant_at = loop_invariants(instructions, start, end);
    size_t callee_saved_used = 0;
    size_t caller_saved_used = 0;
    size_t float_used = 0;
    for (const Candidate& candidate : candidates) {
        if (is_float_variable(candidate.var)) {
            if (float_used < std::size(float_pool)) {
                plan.float_host[candidate.var - var_f0] = float_pool[float_used++];
            }
        } else if (callee_saved_used < callee_saved_in_pool) {
            plan.host[candidate.var] = pool[callee_saved_used++];
        } else if (candidate.var < var_hi && caller_saved_used < std::size(pool) - callee_saved_in_pool) {
            plan.host[candidate.var] = pool[callee_saved_in_pool + caller_saved_used++];
        }
    }
    return plan;
}

} // namespace N64Morvex
