#pragma once
// Constants of the game heap's layout shared by its source files.

#include <cstdint>

namespace quellmar::kernel {

inline constexpr uint32_t chunk_free = 1;            // flags bit 0
inline constexpr uint32_t chunk_magic = 0xABCD6789u; // while the header is valid
inline constexpr uint32_t heap_span = 0x23E806;      // start + span, rounded down to 8, is the end
inline constexpr uint32_t slot_count = 256;

inline uint32_t heap_end_of(uint32_t start) { return (start + heap_span) & ~7u; }

} // namespace quellmar::kernel
