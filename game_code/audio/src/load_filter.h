#pragma once
// Shared by the load filter's two pulls: bringing wave bytes into DMEM through
// the synthesizer's DMA callback.

#include <cstdint>

#include "morvex_abi/context.h"

namespace quellmar::audio {

struct WaveFetch {
    uint32_t cmd;          // behind the two commands
    uint32_t misalignment; // where the wanted bytes start in the DMEM buffer
};

// Fetches `bytes` bytes from the loader's memin into DMEM `operand`: the
// callback copies them and says where they landed; the load starts at the
// 8-byte boundary below and always takes 8 bytes more. `count_mask` is the
// mask the calling pull applies to the byte count.
WaveFetch fetch_wave(uint8_t* rdram, morvex_context* ctx, uint32_t filter, uint32_t cmd, int32_t bytes, int32_t operand,
                     uint32_t count_mask);

} // namespace quellmar::audio
