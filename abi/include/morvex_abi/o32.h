#pragma once
// The MIPS o32 calling convention as host code in translated form uses it:
// reading the arguments of the function being run, leaving results, placing the
// arguments of a call, a guest stack frame for locals whose addresses are handed
// to other translated functions, and the callee-saved registers a caller relies
// on.
//
// Argument words: word i (i < 4) is register a0 + i, word i >= 4 lies on the
// guest stack at the caller's sp + 4 * i (sp + 0x10 onward; the first 16 bytes
// are the home area of a0..a3). Floating-point arguments travel in f12 and f14
// only while every argument before them is floating too; any other float goes
// as its bit pattern in the next word. 64-bit values (integers and doubles in
// words) take an even-aligned pair of words, the more significant one first.

#include <bit>
#include <cstdint>

#include "morvex_abi/context.h"
#include "morvex_abi/guest_memory.h"

namespace morvex {
// Its own namespace, so code of other namespaces can take in the convention and
// nothing else.
inline namespace o32 {

inline uint64_t& argument_register(morvex_context* ctx, uint32_t index) {
    uint64_t* registers[4] = {&ctx->r4, &ctx->r5, &ctx->r6, &ctx->r7};
    return *registers[index];
}

inline uint32_t stack_pointer(const morvex_context* ctx) { return static_cast<uint32_t>(ctx->r29); }

inline uint32_t a0(const morvex_context* ctx) { return static_cast<uint32_t>(ctx->r4); }
inline uint32_t a1(const morvex_context* ctx) { return static_cast<uint32_t>(ctx->r5); }
inline uint32_t a2(const morvex_context* ctx) { return static_cast<uint32_t>(ctx->r6); }
inline uint32_t a3(const morvex_context* ctx) { return static_cast<uint32_t>(ctx->r7); }

// Argument word `index` of the running function (low 32 bits of a register, or
// the stack word).
inline uint32_t arg_u32(uint8_t* rdram, const morvex_context* ctx, uint32_t index) {
    const uint64_t registers[4] = {ctx->r4, ctx->r5, ctx->r6, ctx->r7};
    if (index < 4) {
        return static_cast<uint32_t>(registers[index]);
    }
    return read_u32(rdram, stack_pointer(ctx) + 4 * index);
}
inline int32_t arg_s32(uint8_t* rdram, const morvex_context* ctx, uint32_t index) {
    return static_cast<int32_t>(arg_u32(rdram, ctx, index));
}
// A 64-bit argument in the pair of words from `index` (even), the more
// significant word first.
inline uint64_t arg_u64(uint8_t* rdram, const morvex_context* ctx, uint32_t index) {
    return (static_cast<uint64_t>(arg_u32(rdram, ctx, index)) << 32) | arg_u32(rdram, ctx, index + 1);
}
// A float passed as a bit pattern in an argument word.
inline float arg_f32_bits(uint8_t* rdram, const morvex_context* ctx, uint32_t index) {
    return std::bit_cast<float>(arg_u32(rdram, ctx, index));
}

// Results: 32-bit values sign-extended into v0, 64-bit values split over v0
// (upper half) and v1, floats in f0.
inline void return_u32(morvex_context* ctx, uint32_t value) { ctx->r2 = sign_extend_32(value); }
inline void return_s32(morvex_context* ctx, int32_t value) { return_u32(ctx, static_cast<uint32_t>(value)); }
// Where the SDK returns an unsigned quantity the game reads as such, v0 holds
// it zero-extended.
inline void return_u32_zero_extended(morvex_context* ctx, uint32_t value) { ctx->r2 = value; }
inline void return_u64(morvex_context* ctx, uint64_t value) {
    ctx->r2 = sign_extend_32(static_cast<uint32_t>(value >> 32));
    ctx->r3 = sign_extend_32(static_cast<uint32_t>(value));
}
inline void return_f32(morvex_context* ctx, float value) { ctx->f0.fl = value; }
inline uint32_t result_u32(const morvex_context* ctx) { return static_cast<uint32_t>(ctx->r2); }
inline int32_t result_s32(const morvex_context* ctx) { return static_cast<int32_t>(ctx->r2); }
inline float result_f32(const morvex_context* ctx) { return ctx->f0.fl; }

// Places the arguments of one call in order, by the rules above. Stack words
// go to the current sp, so a caller that passes more than four words does it
// inside a GuestFrame large enough for them.
class CallArguments {
public:
    CallArguments(uint8_t* rdram, morvex_context* ctx) : rdram_(rdram), ctx_(ctx) {}

    CallArguments& u32(uint32_t value) {
        put_word(value);
        all_floating_ = false;
        return *this;
    }
    CallArguments& s32(int32_t value) { return u32(static_cast<uint32_t>(value)); }
    CallArguments& u64(uint64_t value) {
        align_pair();
        put_word(static_cast<uint32_t>(value >> 32));
        put_word(static_cast<uint32_t>(value));
        all_floating_ = false;
        return *this;
    }
    CallArguments& f32(float value) {
        if (all_floating_ && float_registers_ < 2) {
            float_register()->fl = value;
            float_registers_++;
            word_++;
        } else {
            put_word(std::bit_cast<uint32_t>(value));
        }
        return *this;
    }
    CallArguments& f64(double value) {
        align_pair();
        if (all_floating_ && float_registers_ < 2) {
            float_register()->d = value;
            float_registers_++;
            word_ += 2;
        } else {
            const uint64_t bits = std::bit_cast<uint64_t>(value);
            put_word(static_cast<uint32_t>(bits >> 32));
            put_word(static_cast<uint32_t>(bits));
        }
        return *this;
    }

private:
    void put_word(uint32_t value) {
        if (word_ < 4) {
            argument_register(ctx_, word_) = sign_extend_32(value);
        } else {
            write_u32(rdram_, stack_pointer(ctx_) + 4 * word_, value);
        }
        word_++;
    }
    void align_pair() { word_ = (word_ + 1) & ~1u; }
    fpr* float_register() { return float_registers_ == 0 ? &ctx_->f12 : &ctx_->f14; }

    uint8_t* rdram_;
    morvex_context* ctx_;
    uint32_t word_ = 0;
    uint32_t float_registers_ = 0;
    bool all_floating_ = true;
};

// A direct call of another translated function with integer or address
// arguments; returns v0's low word.
template <typename... Words>
uint32_t call_game(uint8_t* rdram, morvex_context* ctx, morvex_func_t* function, Words... words) {
    CallArguments arguments(rdram, ctx);
    (arguments.u32(static_cast<uint32_t>(words)), ...);
    function(rdram, ctx);
    return result_u32(ctx);
}

// A stack frame on the guest stack for the lifetime of the object: sp moves
// down by `size` (rounded up to 8, as the game's frames are) and is put back on
// destruction, whatever the callees did with it.
class GuestFrame {
public:
    GuestFrame(morvex_context* ctx, uint32_t size)
        : ctx_(ctx), saved_sp_(ctx->r29), sp_(stack_pointer(ctx) - ((size + 7u) & ~7u)) {
        ctx_->r29 = sign_extend_32(sp_);
    }
    ~GuestFrame() { ctx_->r29 = saved_sp_; }
    GuestFrame(const GuestFrame&) = delete;
    GuestFrame& operator=(const GuestFrame&) = delete;

    uint32_t sp() const { return sp_; }
    // N64 address of the local at `offset` from the frame's sp.
    uint32_t local(uint32_t offset) const { return sp_ + offset; }

private:
    morvex_context* ctx_;
    uint64_t saved_sp_;
    uint32_t sp_;
};

// The registers a called function must give back unchanged: s0..s7, sp, fp, ra
// and the even FPU registers f20..f30 (all 64 bits, so their odd halves too
// while Status.FR is clear).
struct CalleeSaved {
    uint64_t s[8];
    uint64_t sp, fp, ra;
    uint64_t f[6];

    static CalleeSaved capture(const morvex_context* ctx) {
        return {{ctx->r16, ctx->r17, ctx->r18, ctx->r19, ctx->r20, ctx->r21, ctx->r22, ctx->r23},
                ctx->r29,
                ctx->r30,
                ctx->r31,
                {ctx->f20.u64, ctx->f22.u64, ctx->f24.u64, ctx->f26.u64, ctx->f28.u64, ctx->f30.u64}};
    }
    void restore(morvex_context* ctx) const {
        uint64_t* saved[8] = {&ctx->r16, &ctx->r17, &ctx->r18, &ctx->r19, &ctx->r20, &ctx->r21, &ctx->r22, &ctx->r23};
        for (int i = 0; i < 8; i++) {
            *saved[i] = s[i];
        }
        ctx->r29 = sp;
        ctx->r30 = fp;
        ctx->r31 = ra;
        fpr* floats[6] = {&ctx->f20, &ctx->f22, &ctx->f24, &ctx->f26, &ctx->f28, &ctx->f30};
        for (int i = 0; i < 6; i++) {
            floats[i]->u64 = f[i];
        }
    }
    bool operator==(const CalleeSaved&) const = default;
};

// For a translated function that uses callee-saved registers as its own
// scratch: they are given back when it returns.
class PreserveCalleeSaved {
public:
    explicit PreserveCalleeSaved(morvex_context* ctx) : ctx_(ctx), saved_(CalleeSaved::capture(ctx)) {}
    ~PreserveCalleeSaved() { saved_.restore(ctx_); }
    PreserveCalleeSaved(const PreserveCalleeSaved&) = delete;
    PreserveCalleeSaved& operator=(const PreserveCalleeSaved&) = delete;

private:
    morvex_context* ctx_;
    CalleeSaved saved_;
};

} // namespace o32
} // namespace morvex
