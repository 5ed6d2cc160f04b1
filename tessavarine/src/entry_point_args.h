#pragma once
// How the SDK entry points read their arguments from the MIPS registers and
// the guest stack and leave their results.

#include <cstdint>
#include <cstring>

#include "guest_words.h"
#include "morvex/context.h"

namespace tessavarine {

// a0..a3, low 32 bits.
inline uint32_t arg0(const morvex_context* ctx) { return static_cast<uint32_t>(ctx->r4); }
inline uint32_t arg1(const morvex_context* ctx) { return static_cast<uint32_t>(ctx->r5); }
inline uint32_t arg2(const morvex_context* ctx) { return static_cast<uint32_t>(ctx->r6); }
inline uint32_t arg3(const morvex_context* ctx) { return static_cast<uint32_t>(ctx->r7); }

// A 64-bit argument in a register pair, upper half in the first.
inline uint64_t pair_arg(uint64_t upper, uint64_t lower) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(upper)) << 32) | static_cast<uint32_t>(lower);
}

// Stack word n: the fifth argument is word 0, at sp + 0x10.
inline uint32_t stack_word(uint8_t* rdram, const morvex_context* ctx, uint32_t n) {
    return read_word(rdram, static_cast<uint32_t>(ctx->r29) + 0x10 + 4 * n);
}

// 32-bit results are kept sign-extended, except where the SDK returns an
// unsigned quantity the game reads as such.
inline void return_signed(morvex_context* ctx, int32_t value) {
    ctx->r2 = extend_address(static_cast<uint32_t>(value));
}
inline void return_unsigned(morvex_context* ctx, uint32_t value) {
    ctx->r2 = value;
}

} // namespace tessavarine
