#pragma once
// Where the native generator keeps guest values while a translated function
// runs. The general and float registers a function uses most live in host
// registers for the whole function; their homes, the slots of the register
// record, are brought up to date before anything can read the record (calls,
// returns, traps) and read back after anything that may have changed it. hi,
// lo and the float condition flag belong to the function alone: their homes
// are slots of its frame, and they too may live in host registers.

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "N64Morvex/context.h"
#include "N64Morvex/generator.h"
#include "jit/assembler.h"

namespace N64Morvex {

// Variables: the general registers 1..31 by number, hi, lo, the float
// condition flag, then the float registers f0..f31 (their 8-byte slots).
inline constexpr int var_hi = 32;
inline constexpr int var_lo = 33;
inline constexpr int var_cond = 34;
inline constexpr int var_f0 = 35;
inline constexpr int variable_count = var_f0 + 32;
using VariableSet = std::bitset<variable_count>;

inline bool is_float_variable(int var) { return var >= var_f0; }

// The frame slots of every translated function: the homes of hi, lo and the
// condition flag.
inline constexpr int frame_slots = 3;

// The host register that holds the register record throughout a function.
inline constexpr jit::Reg reg_ctx = jit::Reg::S1;

// The variable an operand names, or -1 (register 0, constants). A float view
// names its float register's variable, except the low word of an odd register
// (reached through f_odd, not its own slot).
int operand_variable(Operand operand, const InstructionContext& ctx);

// Which variables a function keeps in which host registers.
struct RegisterPlan {
    std::array<std::optional<jit::Reg>, var_f0> host{};
    std::array<std::optional<jit::FReg>, 32> float_host{};
    VariableSet written; // variables some instruction of the function writes

    // General registers a loop never writes, at the labels inside it: the
    // loop is entered only at its first instruction and makes no calls, so
    // what is known of them where the loop is entered holds throughout. At
    // the loop's first label it holds only when the code before falls in.
    struct LabelFacts {
        VariableSet always;
        VariableSet when_reached;
    };
    std::unordered_map<uint32_t, LabelFacts> invariant_at; // by label address
};

// Chooses the variables worth a host register: those used most, uses inside
// loops counting more, and only when their uses outweigh reading them back
// after every call; the delay slot another function lends it counts as its
// own. (register_plan.cpp)
RegisterPlan plan_registers(const Context& context, size_t function_index);

class RegisterCache {
public:
    explicit RegisterCache(jit::Assembler& assembler) : a_(assembler) {}

    // A function starts: its planned registers are read from the record.
    void begin(const RegisterPlan& plan);
    // A function ends: false when it wrote a held variable the plan said it
    // never writes, so that a label may have left the record stale.
    bool end() const { return !unplanned_write_; }

    static jit::Mem home(int var);
    std::optional<jit::Reg> held(int var) const;
    std::optional<jit::FReg> float_held(int var) const;
    // The register with var's value: its own, or `scratch` read from its home.
    jit::Reg read(int var, jit::Reg scratch);
    jit::FReg float_read(int var, jit::FloatType type, jit::FReg scratch);
    // How many low bits of a held variable's value its sign extends: 32 or
    // fewer mean the value is a sign-extended word (64: nothing known); and
    // its value when that is known. Known from the operations since the last
    // label or call (and across labels of loops that leave it alone).
    int bits(int var) const;
    std::optional<int64_t> known(int var) const;
    // Where an operation leaves var's new value: its own register or `scratch`;
    // written() then records it, with what is known of it.
    jit::Reg target(int var, jit::Reg scratch) const;
    void written(int var, jit::Reg reg, int bits = 64, std::optional<int64_t> value = std::nullopt);
    // The same for a float variable: the low 4 (single) or 8 bytes of `reg`.
    jit::FReg float_target(int var, jit::FReg scratch) const;
    void float_written(int var, jit::FloatType type, jit::FReg reg);
    // A held float variable's register was changed in place.
    void float_changed(int var);

    // An address computation left pending: var's value is its register
    // shifted left by 0 to 3 plus a displacement, until something needs the
    // value itself, so that the next addition or memory access can fold it
    // into its own address arithmetic.
    struct Pending {
        uint8_t shift = 0;
        int32_t displacement = 0;
        bool any() const { return shift != 0 || displacement != 0; }
    };
    void defer(int var, Pending pending);
    Pending pending(int var) const;
    // Emits every pending shift: before code other code may jump to or from.
    void settle();

    // Code may arrive here from elsewhere: every held variable the function
    // writes may be newer than its home, and only what holds on every path
    // in stays known (`address`: that of a label of an instruction).
    void label(std::optional<uint32_t> address = std::nullopt);
    // After an unconditional jump: nothing falls into the next label.
    void unreachable() { reachable_ = false; }
    // A conditional block (no other opens inside it): where it ends, the
    // state where it is skipped joins the state at its end, when code falls
    // out of it.
    void open_block();
    void close_block();

    // Before code that clobbers registers or reads the record: the variables
    // concerned are stored (when newer than their homes) and read from their
    // homes until reacquire() loads them back.
    enum class Release {
        Scratch,     // the partial loads and stores use R2 and R3
        FloatSlots,  // a word reached through f_odd may be any float slot
        CallerSaved, // a host helper that reads no guest state
        Observed,    // a call that may read or change the record
    };
    void release(Release what);
    void reacquire();
    // The record made current for a return.
    void store_dirty();
    // The same on a side path, leaving the state of the main path as it is;
    // nothing may be pending (settle).
    void emit_stores() const;

private:
    bool concerned(int var, Release what) const;
    bool planned(int var) const;
    void store_home(int var) const;
    void load_home(int var);
    void forget(int var);

    jit::Assembler& a_;
    RegisterPlan plan_;
    VariableSet dirty_;    // held variables whose home is older than their register
    VariableSet released_; // planned variables whose value is in their home for now
    std::array<uint8_t, variable_count> bits_{};
    std::array<std::optional<int64_t>, var_hi> known_{};
    std::array<Pending, var_f0> pending_{};
    bool reachable_ = true;
    bool unplanned_write_ = false;

    // The state where the open block is skipped.
    struct Facts {
        VariableSet dirty;
        std::array<uint8_t, variable_count> bits;
        std::array<std::optional<int64_t>, var_hi> known;
    } skipped_;
};

} // namespace N64Morvex
