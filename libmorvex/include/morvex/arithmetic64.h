#pragma once
// Host versions of the compiler's 64-bit integer routines, in translated form.
// Operands: X = a0:a1, Y = a2:a3 (low 32 bits of each register, upper half in the
// lower-numbered one). Integer results go to v0:v1, each half sign-extended; float
// results to the low word of f0, double results to all of f0; the float operand
// comes from the low word of f12. Division by zero gives 0, remainder by zero the
// dividend, and INT64_MIN / -1 gives INT64_MIN, where the host would trap.

#include <cstdint>

#include "morvex_abi/context.h"

extern "C" {
void __udivdi3_morvex(uint8_t* rdram, morvex_context* ctx);
void __divdi3_morvex(uint8_t* rdram, morvex_context* ctx);
void __umoddi3_morvex(uint8_t* rdram, morvex_context* ctx);
void __ull_div_morvex(uint8_t* rdram, morvex_context* ctx);
void __ll_div_morvex(uint8_t* rdram, morvex_context* ctx);
void __ull_rem_morvex(uint8_t* rdram, morvex_context* ctx);
void __ll_mul_morvex(uint8_t* rdram, morvex_context* ctx);
void __ull_rshift_morvex(uint8_t* rdram, morvex_context* ctx);
void __ll_lshift_morvex(uint8_t* rdram, morvex_context* ctx);
void __ull_to_d_morvex(uint8_t* rdram, morvex_context* ctx);
void __ull_to_f_morvex(uint8_t* rdram, morvex_context* ctx);
void __ll_to_f_morvex(uint8_t* rdram, morvex_context* ctx);
void __f_to_ll_morvex(uint8_t* rdram, morvex_context* ctx);
}
