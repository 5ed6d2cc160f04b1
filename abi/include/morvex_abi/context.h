#pragma once
// The MIPS register record handed to every translated function. Its layout is a
// binary interface shared with code built apart from the program (native mod
// libraries and code generated at run time): fields, order, widths and offsets
// are fixed and checked below.

#include <cstddef>
#include <cstdint>

union fpr {
    double d;
    struct {
        float fl;
        float fl_hi;
    };
    struct {
        uint32_t u32l;
        uint32_t u32h;
    };
    uint64_t u64;
};

struct morvex_context {
    // General registers; results of 32-bit operations are stored sign-extended.
    uint64_t r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15, r16, r17, r18, r19, r20, r21, r22,
        r23, r24, r25, r26, r27, r28, r29, r30, r31;
    fpr f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
        f24, f25, f26, f27, f28, f29, f30, f31;
    // Reserved: translated functions keep HI and LO as locals and never touch these.
    uint64_t hi, lo;
    // Odd FPU register fN is the 32-bit element f_odd[(N - 1) * 2]: the upper half
    // of f(N - 1) with Status.FR clear, its own register with FR set.
    uint32_t* f_odd;
    uint32_t status_reg;
    uint8_t mips3_float_mode;
    uint8_t reserved[3];
};

static_assert(offsetof(morvex_context, r0) == 0);
static_assert(offsetof(morvex_context, r31) == 248);
static_assert(offsetof(morvex_context, f0) == 256);
static_assert(offsetof(morvex_context, f31) == 504);
static_assert(offsetof(morvex_context, hi) == 512);
static_assert(offsetof(morvex_context, lo) == 520);
static_assert(offsetof(morvex_context, f_odd) == 528);
static_assert(offsetof(morvex_context, status_reg) == 536);
static_assert(offsetof(morvex_context, mips3_float_mode) == 540);
static_assert(sizeof(morvex_context) == 544);

// The form of every translated function and every host routine that stands in
// for one.
using morvex_func_t = void(uint8_t* rdram, morvex_context* ctx);

namespace morvex {

// A 32-bit value as the register record keeps it.
constexpr uint64_t sign_extend_32(uint32_t value) {
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
}

} // namespace morvex
