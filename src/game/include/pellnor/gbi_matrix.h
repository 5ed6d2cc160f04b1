#pragma once
// The N64's fixed-point matrix (Mtx, 64 bytes) as the display-list adapters
// write it: sixteen signed 16.16 values row after row, the integer halves in
// the first 32 bytes and the fraction halves in the last 32, two elements per
// 32-bit word with the lower-indexed element in the upper half.

#include <cstdint>

namespace quellmar {

// Writes `m` at the byte offset `address` of RDRAM (its two low bits
// cleared); each element v becomes v × 65536 rounded half away from zero and
// truncated toward zero to 32 bits.
void write_mtx(uint32_t* rdram, uint32_t address, const double (&m)[4][4]);

// The same through RDRAM's byte pointer.
void write_mtx(uint8_t* rdram, uint32_t address, const double (&m)[4][4]);

// The identity, as every adapter loads it.
inline constexpr double identity_matrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

} // namespace quellmar
