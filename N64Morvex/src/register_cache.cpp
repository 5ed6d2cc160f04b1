#include "register_cache.h"

#include <cstddef>

#include "morvex_abi/context.h"

namespace N64Morvex {
namespace {

using jit::Reg;

constexpr uint64_t bit(int var) { return uint64_t(1) << var; }

bool caller_saved(Reg reg) { return reg <= Reg::R5; }

} // namespace

int operand_variable(Operand operand, const InstructionContext& ctx) {
    switch (operand) {
    case Operand::Rd: return ctx.rd == 0 ? -1 : ctx.rd;
    case Operand::Rs: return ctx.rs == 0 ? -1 : ctx.rs;
    case Operand::Rt: return ctx.rt == 0 ? -1 : ctx.rt;
    case Operand::Hi: return var_hi;
    case Operand::Lo: return var_lo;
    case Operand::C1cs: return var_cond;
    default: return -1;
    }
}

jit::Mem RegisterCache::home(int var) {
    if (var >= var_hi) {
        return jit::frame_slot(var - var_hi);
    }
    return jit::mem(reg_ctx, int32_t(offsetof(morvex_context, r0) + 8 * var));
}

void RegisterCache::begin(const RegisterPlan& plan) {
    plan_ = plan;
    dirty_ = 0;
    released_ = 0;
    bits_.fill(64);
    unplanned_write_ = false;
    // hi, lo and the condition flag start undefined, as on entry to any function.
    for (int var = 1; var < var_hi; var++) {
        if (plan_.host[var]) {
            a_.load(jit::Width::B64, false, *plan_.host[var], home(var));
        }
    }
}

std::optional<Reg> RegisterCache::held(int var) const {
    if (var < 0 || (released_ & bit(var))) {
        return std::nullopt;
    }
    return plan_.host[var];
}

Reg RegisterCache::read(int var, Reg scratch) {
    if (auto reg = held(var)) {
        return *reg;
    }
    a_.load(jit::Width::B64, false, scratch, home(var));
    return scratch;
}

int RegisterCache::bits(int var) const { return held(var) ? bits_[var] : 64; }

Reg RegisterCache::target(int var, Reg scratch) const { return held(var).value_or(scratch); }

void RegisterCache::written(int var, Reg reg, int bits) {
    if (auto own = held(var)) {
        a_.mov(*own, reg);
        bits_[var] = uint8_t(bits);
        dirty_ |= bit(var);
        if (!(plan_.written & bit(var))) {
            unplanned_write_ = true;
        }
        return;
    }
    a_.store(jit::Width::B64, home(var), reg);
}

void RegisterCache::label() {
    uint64_t held_mask = 0;
    for (int var = 1; var < variable_count; var++) {
        if (plan_.host[var]) held_mask |= bit(var);
    }
    dirty_ = held_mask & plan_.written;
    bits_.fill(64);
}

bool RegisterCache::concerned(int var, Release what) const {
    if (!plan_.host[var]) {
        return false;
    }
    Reg reg = *plan_.host[var];
    switch (what) {
    case Release::Scratch: return reg == Reg::R2 || reg == Reg::R3;
    case Release::CallerSaved: return caller_saved(reg);
    case Release::Observed: return var < var_hi || caller_saved(reg);
    }
    return false;
}

void RegisterCache::release(Release what) {
    for (int var = 1; var < variable_count; var++) {
        if (!concerned(var, what) || (released_ & bit(var))) {
            continue;
        }
        if (dirty_ & bit(var)) {
            a_.store(jit::Width::B64, home(var), *plan_.host[var]);
            dirty_ &= ~bit(var);
        }
        released_ |= bit(var);
    }
}

void RegisterCache::reacquire() {
    for (int var = 1; var < variable_count; var++) {
        if (released_ & bit(var)) {
            a_.load(jit::Width::B64, false, *plan_.host[var], home(var));
            bits_[var] = 64;
        }
    }
    released_ = 0;
}

void RegisterCache::store_dirty() {
    emit_stores();
    dirty_ &= ~((bit(var_hi) - 1));
}

void RegisterCache::emit_stores() const {
    for (int var = 1; var < var_hi; var++) {
        if ((dirty_ & bit(var)) && !(released_ & bit(var))) {
            a_.store(jit::Width::B64, home(var), *plan_.host[var]);
        }
    }
}

} // namespace N64Morvex
