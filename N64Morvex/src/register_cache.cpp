/*
 * Keeps guest variables in the host registers a RegisterPlan assigns, falling back to their homes
 * elsewhere. Record registers sit below var_hi and live in the context record; the other non-float
 * variables (hi, lo, condition flag) sit from var_hi up and live in frame slots; float registers
 * start at var_f0. begin() loads the planned record and float variables at function entry.
 * Operations then go through read/written and their float forms. release() spills dirty variables
 * before host registers are clobbered, and reacquire() reloads them. open_block/close_block and
 * label() merge per-variable facts (dirty, width, known constant, deferred add or shift) where
 * control flow joins.
 */
#include "register_cache.h"

#include <algorithm>
#include <cstddef>

#include "morvex_abi/context.h"

namespace N64Morvex {
namespace {

using jit::FloatType;
using jit::Reg;

// Relies on the order of the Reg enumeration: every register up to R5 counts as clobbered by
// calls.
bool caller_saved(Reg reg) { return reg <= Reg::R5; }

int float_register(Operand operand, const InstructionContext& ctx) {
    switch (operand) {
    case Operand::FdFl:
    case Operand::FdD:
    case Operand::FdU64: return ctx.fd;
    case Operand::FsFl:
    case Operand::FsD:
    case Operand::FsU64: return ctx.fs;
    case Operand::FtFl:
    case Operand::FtD:
    case Operand::FtU64: return ctx.ft;
    // A 32-bit operand names a variable only for an even register: FsU32l with fs 4 gives 4, and
    // with fs 3 gives -1.
    case Operand::FdU32l: return ctx.fd % 2 == 0 ? ctx.fd : -1;
    case Operand::FsU32l: return ctx.fs % 2 == 0 ? ctx.fs : -1;
    case Operand::FtU32l: return ctx.ft % 2 == 0 ? ctx.ft : -1;
    default: return -1;
    }
}

} // namespace

// Register 0 gives -1, meaning no variable, as does an odd register for the 32-bit float operands.
// FtD with ft 6 gives var_f0 + 6.
int operand_variable(Operand operand, const InstructionContext& ctx) {
    switch (operand) {
    case Operand::Rd: return ctx.rd == 0 ? -1 : ctx.rd;
    case Operand::Rs: return ctx.rs == 0 ? -1 : ctx.rs;
    case Operand::Rt: return ctx.rt == 0 ? -1 : ctx.rt;
    case Operand::Hi: return var_hi;
    case Operand::Lo: return var_lo;
    case Operand::C1cs: return var_cond;
    default: {
        int fpr = float_register(operand, ctx);
        return fpr < 0 ? -1 : var_f0 + fpr;
    }
    }
}

// Float variable k lives at f0 + 8k in the record, record variable n at r0 + 8n, and variable
// var_hi + k in frame slot k.
jit::Mem RegisterCache::home(int var) {
    if (is_float_variable(var)) {
        return jit::mem(reg_ctx, int32_t(offsetof(morvex_context, f0) + 8 * (var - var_f0)));
    }
    if (var >= var_hi) {
        return jit::frame_slot(var - var_hi);
    }
    return jit::mem(reg_ctx, int32_t(offsetof(morvex_context, r0) + 8 * var));
}

bool RegisterCache::planned(int var) const {
    return is_float_variable(var) ? plan_.float_host[var - var_f0].has_value() : plan_.host[var].has_value();
}

void RegisterCache::store_home(int var) const {
    if (is_float_variable(var)) {
        a_.fstore(FloatType::F64, home(var), *plan_.float_host[var - var_f0]);
    } else {
        a_.store(jit::Width::B64, home(var), *plan_.host[var]);
    }
}

void RegisterCache::load_home(int var) {
    if (is_float_variable(var)) {
        a_.fload(FloatType::F64, *plan_.float_host[var - var_f0], home(var));
    } else {
        a_.load(jit::Width::B64, false, *plan_.host[var], home(var));
        forget(var);
    }
}

void RegisterCache::forget(int var) {
    bits_[var] = 64;
    if (var < var_hi) known_[var].reset();
}

void RegisterCache::begin(const RegisterPlan& plan) {
    plan_ = plan;
    dirty_.reset();
    released_.reset();
    bits_.fill(64);
    known_.fill(std::nullopt);
    pending_.fill(Pending{});
    reachable_ = true;
    unplanned_write_ = false;
    // hi, lo and the condition flag start undefined, as on entry to any function.
    for (int var = 1; var < variable_count; var++) {
        if ((var < var_hi || is_float_variable(var)) && planned(var)) {
            load_home(var);
        }
    }
}

std::optional<Reg> RegisterCache::held(int var) const {
    if (var < 0 || is_float_variable(var) || released_[var]) {
        return std::nullopt;
    }
    return plan_.host[var];
}

std::optional<jit::FReg> RegisterCache::float_held(int var) const {
    if (var < 0 || !is_float_variable(var) || released_[var]) {
        return std::nullopt;
    }
    return plan_.float_host[var - var_f0];
}

// For a held variable, the deferred shift and displacement are applied to its register in place
// and then cleared, so the register holds the full value. An unheld variable is loaded into
// scratch on every read.
Reg RegisterCache::read(int var, Reg scratch) {
    if (auto reg = held(var)) {
        Pending& pending = pending_[var];
        if (pending.displacement != 0) {
            a_.add_scaled(true, *reg, pending.displacement, *reg, pending.shift);
        } else if (pending.shift != 0) {
            a_.alu(jit::Alu::Shl, *reg, *reg, int64_t(pending.shift));
        }
        pending = Pending{};
        return *reg;
    }
    a_.load(jit::Width::B64, false, scratch, home(var));
    return scratch;
}

jit::FReg RegisterCache::float_read(int var, FloatType type, jit::FReg scratch) {
    if (auto reg = float_held(var)) {
        return *reg;
    }
    a_.fload(type, scratch, home(var));
    return scratch;
}

int RegisterCache::bits(int var) const { return held(var) ? bits_[var] : 64; }

std::optional<int64_t> RegisterCache::known(int var) const {
    return held(var) && var < var_hi ? known_[var] : std::nullopt;
}

Reg RegisterCache::target(int var, Reg scratch) const { return held(var).value_or(scratch); }

// A held variable takes on the value's width and constant, drops any deferred change and becomes
// dirty. A write the plan did not list as written sets unplanned_write_. An unheld variable is
// stored to its home at once, and nothing about it is tracked.
void RegisterCache::written(int var, Reg reg, int bits, std::optional<int64_t> value) {
    if (auto own = held(var)) {
        a_.mov(*own, reg);
        bits_[var] = uint8_t(bits);
        if (var < var_hi) known_[var] = value;
        if (var < var_f0) pending_[var] = Pending{};
        dirty_[var] = true;
        if (!plan_.written[var]) {
            unplanned_write_ = true;
        }
        return;
    }
    a_.store(jit::Width::B64, home(var), reg);
}

jit::FReg RegisterCache::float_target(int var, jit::FReg scratch) const { return float_held(var).value_or(scratch); }

void RegisterCache::float_written(int var, FloatType type, jit::FReg reg) {
    if (auto own = float_held(var)) {
        a_.fmov(type, *own, reg);
        float_changed(var);
        return;
    }
    a_.fstore(type, home(var), reg);
}

void RegisterCache::float_changed(int var) {
    dirty_[var] = true;
    if (!plan_.written[var]) {
        unplanned_write_ = true;
    }
}

// Records the facts of the path that skips the block, for close_block to merge.
void RegisterCache::open_block() {
    settle();
    skipped_ = Facts{dirty_, bits_, known_};
}

// Joins the block's end with the path that skipped it. A width of 32 on one path and 64 on the
// other gives 64, and a constant known on only one path, or different on the two, is forgotten. If
// the block's end is unreachable, the skipping path's facts are taken whole.
void RegisterCache::close_block() {
    settle();
    if (reachable_) {
        // Only what holds on both paths stays known.
        for (int var = 0; var < variable_count; var++) {
            bits_[var] = std::max(bits_[var], skipped_.bits[var]);
            if (var < var_hi && known_[var] != skipped_.known[var]) known_[var].reset();
        }
        dirty_ |= skipped_.dirty;
    } else {
        dirty_ = skipped_.dirty;
        bits_ = skipped_.bits;
        known_ = skipped_.known;
    }
    reachable_ = true;
}

void RegisterCache::defer(int var, Pending pending) { pending_[var] = pending; }

RegisterCache::Pending RegisterCache::pending(int var) const {
    return held(var) ? pending_[var] : Pending{};
}

// Applies every deferred change, so blocks, labels, spills and stores see full values.
void RegisterCache::settle() {
    for (int var = 1; var < var_f0; var++) {
        if (pending_[var].any()) {
            read(var, Reg::R0);
        }
    }
}

// Control may arrive here from elsewhere, so every planned written variable counts as dirty. All
// widths and constants are forgotten except those the plan lists as invariant at this address,
// plus the when_reached ones if the code before the label can reach it.
void RegisterCache::label(std::optional<uint32_t> address) {
    settle();
    VariableSet held_set;
    for (int var = 1; var < variable_count; var++) {
        held_set[var] = planned(var);
    }
    dirty_ = held_set & plan_.written;
    VariableSet keep;
    if (address) {
        if (auto facts = plan_.invariant_at.find(*address); facts != plan_.invariant_at.end()) {
            keep = facts->second.always;
            if (reachable_) keep |= facts->second.when_reached;
        }
    }
    for (int var = 1; var < variable_count; var++) {
        if (!keep[var]) forget(var);
    }
    reachable_ = true;
}

bool RegisterCache::concerned(int var, Release what) const {
    if (!planned(var)) {
        return false;
    }
    if (is_float_variable(var)) {
        // Every float register is clobbered by calls.
        return what != Release::Scratch;
    }
    Reg reg = *plan_.host[var];
    // Scratch concerns variables held in R2 or R3, CallerSaved those in caller-saved registers,
    // and Observed every record variable plus the caller-saved ones. Float variables count for
    // every kind except Scratch.
    switch (what) {
    case Release::Scratch: return reg == Reg::R2 || reg == Reg::R3;
    case Release::FloatSlots: return false;
    case Release::CallerSaved: return caller_saved(reg);
    case Release::Observed: return var < var_hi || caller_saved(reg);
    }
    return false;
}

// Released variables read as not held, so their reads and writes go to the home until reacquire().
// Variables already released are not stored a second time.
void RegisterCache::release(Release what) {
    settle();
    for (int var = 1; var < variable_count; var++) {
        if (!concerned(var, what) || released_[var]) {
            continue;
        }
        if (dirty_[var]) {
            store_home(var);
            dirty_[var] = false;
        }
        released_[var] = true;
    }
}

void RegisterCache::reacquire() {
    for (int var = 1; var < variable_count; var++) {
        if (released_[var]) {
            load_home(var);
        }
    }
    released_.reset();
}

void RegisterCache::store_dirty() {
    settle();
    emit_stores();
    for (int var = 1; var < variable_count; var++) {
        // Only record and float variables are written back, so hi, lo and the condition flag keep
        // their dirty marks.
        if (var < var_hi || is_float_variable(var)) dirty_[var] = false;
    }
}

void RegisterCache::emit_stores() const {
    // The record's registers; hi, lo and the condition flag are the function's own.
    for (int var = 1; var < variable_count; var++) {
        if ((var < var_hi || is_float_variable(var)) && dirty_[var] && !released_[var]) {
            store_home(var);
        }
    }
}

} // namespace N64Morvex
