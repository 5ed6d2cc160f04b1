#pragma once
// The worker that ends the seven-frame wait screen.

#include <cstdint>

#include "game_common/call.h"

namespace quellmar::modes {

// A worker that ends the mode (and shows the picture again) on its seventh
// frame; 0 when the object pool is exhausted.
uint32_t start_wait_worker(uint8_t* rdram, morvex_context* ctx);

} // namespace quellmar::modes
