// Text output, quitting, time, maths, overlays, the debug page's requests and
// two SDK replacements for the patch code.
#include <cmath>
#include <cstdio>

#include "morvex/overlays.h"
#include "morvex_abi/o32.h"
#include "morvex_abi/rdram.h"
#include "pellnor/debug_requests.h"
#include "pellnor/patch_functions.h"
#include "tessavarine/runtime_state.h"
#include "tessavarine/timers.h"

namespace {

// Whether [address, address + length) lies in the committed part of RDRAM;
// computed in 64 bits, so no length wraps around.
bool in_committed_rdram(uint32_t address, uint32_t length) {
    const uint64_t offset = morvex::sign_extend_32(address) - morvex::guest_address_bias;
    return offset <= morvex::rdram_committed_size && length <= morvex::rdram_committed_size - offset;
}

} // namespace

extern "C" {

// Exactly a1 bytes from a0, no terminator. A range that leaves the usable
// RDRAM (a wild length from a mod) is refused rather than read.
void morvex_puts(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t text = morvex::a0(ctx);
    const uint32_t length = morvex::a1(ctx);
    if (!in_committed_rdram(text, length)) {
        std::fprintf(stderr, "[WARN] morvex_puts: %u bytes at 0x%08X reach outside RDRAM; nothing written\n", length,
                     text);
        return;
    }
    for (uint32_t i = 0; i < length; i++) {
        std::putchar(morvex::read_u8(rdram, text + i));
    }
}

// The process ends later, through the runtime's shutdown.
void morvex_exit(uint8_t*, morvex_context*) { tessavarine::quit(); }

void morvex_time_us(uint8_t*, morvex_context* ctx) {
    const auto microseconds = static_cast<uint64_t>(tessavarine::time_since_start().count() / 1000);
    morvex::return_u32(ctx, static_cast<uint32_t>(microseconds));
}

void morvex_powf(uint8_t*, morvex_context* ctx) { morvex::return_f32(ctx, std::pow(ctx->f12.fl, ctx->f14.fl)); }

void morvex_load_overlays(uint8_t*, morvex_context* ctx) {
    load_overlays(morvex::a0(ctx), morvex::a1(ctx), morvex::a2(ctx));
}

void morvex_get_pending_warp(uint8_t*, morvex_context* ctx) {
    morvex::return_u32_zero_extended(ctx, pellnor::take_pending_warp());
}

void morvex_get_pending_set_time(uint8_t*, morvex_context* ctx) {
    morvex::return_u32(ctx, pellnor::take_pending_time());
}

void __osGetCause_morvex(uint8_t*, morvex_context* ctx) { ctx->r2 = 0; }

void __ll_rshift_morvex(uint8_t* rdram, morvex_context* ctx) {
    const auto value = static_cast<int64_t>(morvex::arg_u64(rdram, ctx, 0));
    const uint64_t count = morvex::arg_u64(rdram, ctx, 2) & 63;
    morvex::return_u64(ctx, static_cast<uint64_t>(value >> count));
}

} // extern "C"
