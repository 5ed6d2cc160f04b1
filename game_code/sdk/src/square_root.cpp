// The game's sqrtf: one single-precision square root, which the host computes
// with the same correct rounding in the FPU's current rounding mode.

#include <cmath>

#include "game_sdk/functions.h"

// sqrtf(f12) -> f0.
extern "C" void sqrtf_morvex(uint8_t*, morvex_context* ctx) { ctx->f0.fl = std::sqrt(ctx->f12.fl); }
