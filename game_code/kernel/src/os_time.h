#pragma once
// The OS clock as the game reads it: osGetTime's 64-bit count in v0 and v1.

#include <cstdint>

#include "game_common/call.h"
#include "tessavarine/sdk_entry_points.h"

namespace quellmar::kernel {

inline uint64_t os_time(uint8_t* rdram, morvex_context* ctx) {
    call_game(rdram, ctx, osGetTime_morvex);
    return (static_cast<uint64_t>(static_cast<uint32_t>(ctx->r2)) << 32) | static_cast<uint32_t>(ctx->r3);
}

} // namespace quellmar::kernel
