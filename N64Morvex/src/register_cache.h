#pragma once
// Where the native generator keeps guest values while a translated function
// runs. The general registers a function uses most live in host registers for
// the whole function; their homes, the slots of the register record, are
// brought up to date before anything can read the record (calls, returns,
// traps) and read back after anything that may have changed it. hi, lo and
// the float condition flag belong to the function alone: their homes are
// slots of its frame, and they too may live in host registers.

#include <array>
#include <cstdint>
#include <optional>

#include "N64Morvex/context.h"
#include "N64Morvex/generator.h"
#include "jit/assembler.h"

namespace N64Morvex {

// Variables: the general registers 1..31 by number, then hi, lo and the float
// condition flag.
inline constexpr int var_hi = 32;
inline constexpr int var_lo = 33;
inline constexpr int var_cond = 34;
inline constexpr int variable_count = 35;

// The frame slots of every translated function: the homes of hi, lo and the
// condition flag.
inline constexpr int frame_slots = 3;

// The host register that holds the register record throughout a function.
inline constexpr jit::Reg reg_ctx = jit::Reg::S1;

// The variable an operand names, or -1 (register 0, constants, float views).
int operand_variable(Operand operand, const InstructionContext& ctx);

// Which variables a function keeps in which host registers.
struct RegisterPlan {
    std::array<std::optional<jit::Reg>, variable_count> host{};
    uint64_t written = 0; // a bit per variable that some instruction of the function writes
};

// Chooses the variables worth a host register: those used most, uses inside
// loops counting more, general registers only when their uses outweigh
// reading them back after every call. (register_plan.cpp)
RegisterPlan plan_registers(const Function& function);

class RegisterCache {
public:
    explicit RegisterCache(jit::Assembler& assembler) : a_(assembler) {}

    // A function starts: its planned general registers are read from the record.
    void begin(const RegisterPlan& plan);
    // A function ends: false when it wrote a held variable the plan said it
    // never writes, so that a label may have left the record stale.
    bool end() const { return !unplanned_write_; }

    static jit::Mem home(int var);
    std::optional<jit::Reg> held(int var) const;
    // The register with var's value: its own, or `scratch` read from its home.
    jit::Reg read(int var, jit::Reg scratch);
    // How many low bits of a held variable's value its sign extends: 32 or
    // fewer mean the value is a sign-extended word (64: nothing known). Known
    // from the operations since the last label or call.
    int bits(int var) const;
    // Where an operation leaves var's new value: its own register or `scratch`;
    // written() then records it, with what is known of its bits.
    jit::Reg target(int var, jit::Reg scratch) const;
    void written(int var, jit::Reg reg, int bits = 64);

    // Code may arrive here from elsewhere: every held variable the function
    // writes may be newer than its home.
    void label();
    // A conditional block: the state where the block is skipped joins the
    // state at its end.
    uint64_t dirty() const { return dirty_; }
    void merge_dirty(uint64_t mask) { dirty_ |= mask; }

    // Before code that clobbers registers or reads the record: the variables
    // concerned are stored (when newer than their homes) and read from their
    // homes until reacquire() loads them back.
    enum class Release {
        Scratch,     // the partial loads and stores use R2 and R3
        CallerSaved, // a host helper that reads no guest state
        Observed,    // a call that may read or change the record
    };
    void release(Release what);
    void reacquire();
    // The record made current for a return.
    void store_dirty();
    // The same on a side path, leaving the state of the main path as it is.
    void emit_stores() const;

private:
    bool concerned(int var, Release what) const;

    jit::Assembler& a_;
    RegisterPlan plan_;
    uint64_t dirty_ = 0;    // held variables whose home is older than their register
    uint64_t released_ = 0; // planned variables whose value is in their home for now
    std::array<uint8_t, variable_count> bits_{};
    bool unplanned_write_ = false;
};

} // namespace N64Morvex
