#pragma once
// A small register-machine code generator for translated code: six scratch
// and six saved integer registers, eight float registers, a frame with
// local slots, labels bound late, calls to host functions, patchable call
// cells and switch tables. The interface names no host instruction set; the
// x86-64 implementation lives in src/ beside its stem, so an arm64 one can
// follow.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "jit/executable_code.h"

namespace jit {

// R* are clobbered by calls; S* keep their values across calls and belong to
// the function that saved them in enter(). Frame is the base of the local
// slots and appears only in memory operands (frame_slot).
enum class Reg : uint8_t { R0, R1, R2, R3, R4, R5, S0, S1, S2, S3, S4, S5, Frame };
inline constexpr int register_count = 12;
// Float registers, clobbered by calls. An operation on single (double)
// values changes only the low 32 (64) bits of its destination, so a register
// can hold an 8-byte float slot whose halves are used apart.
enum class FReg : uint8_t { F0, F1, F2, F3, F4, F5, F6, F7 };

struct Label {
    uint32_t id = UINT32_MAX;
    bool valid() const { return id != UINT32_MAX; }
};

// 64-bit integer comparisons, signed (S) or unsigned (U).
enum class Cond : uint8_t { Eq, Ne, LtS, LeS, GtS, GeS, LtU, LeU, GtU, GeU };
// Ordered float comparisons: false when either input is NaN.
enum class FCond : uint8_t { Eq, Lt, Le };
enum class Width : uint8_t { B8, B16, B32, B64 };
enum class FloatType : uint8_t { F32, F64 };
enum class Alu : uint8_t { Add, Sub, And, Or, Xor, Shl, Shr, Sar };
enum class FAlu : uint8_t { Add, Sub, Mul, Div };

// [base + (index << shift) + disp], shift 0 to 3
struct Mem {
    Reg base;
    std::optional<Reg> index;
    int32_t disp = 0;
    uint8_t shift = 0;
};
inline Mem mem(Reg base, int32_t disp = 0) { return Mem{base, std::nullopt, disp}; }
inline Mem mem(Reg base, Reg index, int32_t disp = 0, int shift = 0) {
    return Mem{base, index, disp, uint8_t(shift)};
}
// The 8-byte local slot `index` of the current function's frame.
inline Mem frame_slot(int index) { return Mem{Reg::Frame, std::nullopt, 8 * index}; }

// One argument of a host call: an integer register, a 64-bit constant or a
// float register. Integer and float arguments are numbered separately, in the
// host calling convention's order.
struct Arg {
    enum class Kind : uint8_t { Int, Imm, Float32, Float64 } kind;
    Reg reg = Reg::R0;
    FReg freg = FReg::F0;
    int64_t imm = 0;

    static Arg of(Reg r) { return Arg{Kind::Int, r, FReg::F0, 0}; }
    static Arg of(int64_t value) { return Arg{Kind::Imm, Reg::R0, FReg::F0, value}; }
    static Arg f32(FReg r) { return Arg{Kind::Float32, Reg::R0, r, 0}; }
    static Arg f64(FReg r) { return Arg{Kind::Float64, Reg::R0, r, 0}; }
};

// Where a call's result goes.
struct Result {
    enum class Kind : uint8_t { None, Int, Float32, Float64 } kind = Kind::None;
    Reg reg = Reg::R0;
    FReg freg = FReg::F0;

    static Result none() { return {}; }
    static Result of(Reg r) { return Result{Kind::Int, r, FReg::F0}; }
    static Result f32(FReg r) { return Result{Kind::Float32, Reg::R0, r}; }
    static Result f64(FReg r) { return Result{Kind::Float64, Reg::R0, r}; }
};

class Assembler {
public:
    Assembler();
    ~Assembler();
    Assembler(const Assembler&) = delete;
    Assembler& operator=(const Assembler&) = delete;

    // False once any instruction could not be encoded.
    bool ok() const;

    Label new_label();
    void bind(Label label);

    // Function frame for void(pointer, pointer): saves S0..S5 and makes
    // `local_slots` 8-byte slots (frame_slot). Every function of one
    // assembler must use the same count. The arguments are readable with
    // move_arg until the first call.
    void enter(int local_slots = 0);
    void move_arg(Reg dst, int index);
    // Frees the slots, restores S0..S5 and returns.
    void leave();

    // Integer operations on 64 bits. Any register may be both an input and
    // the output; constants are folded into the instructions.
    void mov(Reg dst, Reg src);
    void mov(Reg dst, int64_t imm);
    void alu(Alu op, Reg dst, Reg a, Reg b);
    void alu(Alu op, Reg dst, Reg a, int64_t imm);
    // The same on the low 32 bits; the 32-bit result is sign-extended.
    void alu32(Alu op, Reg dst, Reg a, Reg b);
    void alu32(Alu op, Reg dst, Reg a, int64_t imm);
    // The same on the low 32 bits; the 32-bit result is zero-extended.
    void alu32_zero_extended(Alu op, Reg dst, Reg a, int64_t imm);
    // dst = NOT (a OR b), on 64 bits.
    void nor(Reg dst, Reg a, Reg b);
    // dst = a + (b << shift), shift 0 to 3, on 64 bits or on the low 32 bits
    // sign-extended.
    void add_scaled(bool bits64, Reg dst, Reg a, Reg b, int shift);
    void add_scaled(bool bits64, Reg dst, int32_t a, Reg b, int shift);
    // dst = value shifted by `amount` (Shl, Shr or Sar), on 64 or 32 bits.
    void shift_constant(Alu op, bool bits64, Reg dst, int64_t value, Reg amount);
    void sext32(Reg dst, Reg src);
    void zext32(Reg dst, Reg src);
    void rotate_right(Reg dst, Reg src, int amount);

    void load(Width width, bool sign_extend, Reg dst, const Mem& address);
    void store(Width width, const Mem& address, Reg src);

    // lo, hi = the 128-bit product of a and b.
    void mul_wide(bool is_signed, Reg lo, Reg hi, Reg a, Reg b);
    // quotient, remainder of a / b on 64 or 32 bits (32-bit results are
    // sign-extended). b must be non-zero and the signed quotient must fit.
    void div(bool is_signed, bool bits64, Reg quotient, Reg remainder, Reg a, Reg b);

    void cmp_jump(Cond cond, Reg a, Reg b, Label target);
    void cmp_jump(Cond cond, Reg a, int64_t imm, Label target);
    void set_if(Cond cond, Reg dst, Reg a, Reg b);
    void set_if(Cond cond, Reg dst, Reg a, int64_t imm);
    void jump(Label target);
    // Jumps to the address in the 8-byte entry at table + byte_offset.
    void jump_through_table(const uintptr_t* table, Reg byte_offset);

    // Floats.
    void fload(FloatType type, FReg dst, const Mem& address);
    void fstore(FloatType type, const Mem& address, FReg src);
    void fmov(FloatType type, FReg dst, FReg src);
    // The low 32 (bits64 false, the rest of dst kept) or 64 bits of a float
    // register from or to an integer register (32 bits zero-extended).
    void move_to_float(bool bits64, FReg dst, Reg src);
    void move_from_float(bool bits64, Reg dst, FReg src);
    void falu(FAlu op, FloatType type, FReg dst, FReg a, FReg b);
    void fneg(FloatType type, FReg dst, FReg src);
    void fabs(FloatType type, FReg dst, FReg src);
    void fconvert(FloatType to, FReg dst, FloatType from, FReg src);
    // Signed 32-bit (bits64 false) or 64-bit integer to float.
    void int_to_float(FloatType to, FReg dst, Reg src, bool bits64);
    // Toward zero, with NaN giving 0 and out-of-range values saturating at the
    // limits of the 32-bit or 64-bit result.
    void float_to_int_trunc(Reg dst, FloatType from, FReg src, bool bits64);
    void fset_if(FCond cond, FloatType type, Reg dst, FReg a, FReg b);

    // Calls. Scratch registers do not survive them. An integer argument may
    // not be R4 or R5, which carry arguments on some hosts.
    void call(const void* function, std::initializer_list<Arg> args, Result result = Result::none());
    void call_reg(Reg function, std::initializer_list<Arg> args, Result result = Result::none());
    void call_label(Label function, std::initializer_list<Arg> args);
    // Calls the function whose address is in *cell when the code runs, so the
    // cell can be retargeted after generation.
    void call_cell(void* const* cell, std::initializer_list<Arg> args);
    // Leaves for `function` without a frame of its own: the callee returns to
    // this code's caller. The first two arguments pass through unchanged.
    void tail_call_with_third_arg(const void* function, int64_t third);
    // Leave the function as leave() does, but for another function instead
    // of the caller: the arguments are loaded, the frame freed and S0..S5
    // restored, and the callee returns to this function's caller, so a chain
    // of such calls does not grow the stack.
    void tail_call_label(Label function, std::initializer_list<Arg> args);
    void tail_call_cell(void* const* cell, std::initializer_list<Arg> args);
    void tail_call_reg(Reg function, std::initializer_list<Arg> args);

    // Jumps to `target` when the stack pointer lies below the value of a
    // thread-local variable. `cell` is the generating thread's instance of a
    // variable in the program's static thread-local storage, which every
    // thread keeps at one offset from its thread pointer: the code reads the
    // instance of whichever thread runs it.
    void jump_if_stack_below(const uintptr_t* cell, Label target);

    // Generates the code into executable memory.
    std::optional<ExecutableCode> finish();
    // The address of a bound label in code returned by finish().
    static void* label_address(const ExecutableCode& code, Label label);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace jit
