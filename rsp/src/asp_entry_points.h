#pragma once
// IMEM addresses of the audio microcode: the handler entries the jump table
// names, the points where a handler resumes after its own DMA, and the fetch
// loop's own labels.

#include <cstdint>

namespace morvex::rsp::imem {

// Fetch loop.
inline constexpr uint16_t task_start = 0x0C0;  // clears segment 0, then as chunk_start
inline constexpr uint16_t chunk_start = 0x130; // command cursor back to the chunk's start
inline constexpr uint16_t after_fetch = 0x178; // continues at the resume register

// Handlers in opcode order, with their continuations.
inline constexpr uint16_t noop = 0x118;
inline constexpr uint16_t adpcm_decode = 0x470;
inline constexpr uint16_t adpcm_state_loaded = 0x4FC;
inline constexpr uint16_t adpcm_state_saved = 0x6F8;
inline constexpr uint16_t clear = 0x1DC;
inline constexpr uint16_t envelope_mix = 0xB38;
inline constexpr uint16_t envelope_state_loaded = 0xB8C;
inline constexpr uint16_t envelope_state_saved = 0xE10;
inline constexpr uint16_t load = 0x214;
inline constexpr uint16_t load_done = 0x240;
inline constexpr uint16_t resample = 0x87C;
inline constexpr uint16_t resample_state_loaded = 0x8C8;
inline constexpr uint16_t resample_state_saved = 0xB24;
inline constexpr uint16_t save = 0x254;
inline constexpr uint16_t save_done = 0x280;
inline constexpr uint16_t set_segment = 0x2D0;
inline constexpr uint16_t set_buffer = 0x2EC;
inline constexpr uint16_t set_volume = 0x328;
inline constexpr uint16_t dmem_move = 0x40C;
inline constexpr uint16_t load_book = 0x294;
inline constexpr uint16_t load_book_done = 0x2BC;
inline constexpr uint16_t mix = 0xE24;
inline constexpr uint16_t interleave = 0x38C;
inline constexpr uint16_t pole_filter = 0x70C;
inline constexpr uint16_t pole_filter_state_loaded = 0x790;
inline constexpr uint16_t pole_filter_state_saved = 0x868;
inline constexpr uint16_t set_loop = 0x44C;

} // namespace morvex::rsp::imem
