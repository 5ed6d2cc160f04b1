#pragma once
// How host routines in translated form read their SDK arguments: a0..a3 as 32-bit
// values, further ones as words on the guest stack from sp + 0x10, and 32-bit
// results in v0 sign-extended.

#include <cstdint>

#include "morvex/context.h"
#include "morvex/memory.h"

namespace morvex {

inline uint32_t arg_a0(const morvex_context* ctx) { return static_cast<uint32_t>(ctx->r4); }
inline uint32_t arg_a1(const morvex_context* ctx) { return static_cast<uint32_t>(ctx->r5); }
inline uint32_t arg_a2(const morvex_context* ctx) { return static_cast<uint32_t>(ctx->r6); }
inline uint32_t arg_a3(const morvex_context* ctx) { return static_cast<uint32_t>(ctx->r7); }
// A 64-bit argument in a register pair, upper half in the first.
inline uint64_t pair_arg(uint64_t upper, uint64_t lower) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(upper)) << 32) | static_cast<uint32_t>(lower);
}
// Stack argument n (0 is the fifth argument, at sp + 0x10).
inline uint32_t stack_arg(uint8_t* rdram, const morvex_context* ctx, uint32_t n) {
    return load_u32(rdram, sign_extend_32(static_cast<uint32_t>(ctx->r29) + 0x10 + 4 * n));
}
inline void set_return(morvex_context* ctx, int32_t value) { ctx->r2 = sign_extend_32(static_cast<uint32_t>(value)); }
// Where the SDK returns an unsigned quantity the game reads as such, it is not
// sign-extended.
inline void set_return_unsigned(morvex_context* ctx, uint32_t value) { ctx->r2 = value; }

} // namespace morvex
