#pragma once
// The sizes of the LZHUF model: 314 symbols (256 literals and match lengths 3
// to 60), 627 tree nodes, the root at 626.

#include <cstdint>

namespace quellmar::models::lzhuf {

inline constexpr int32_t symbols = 314;
inline constexpr int32_t nodes = 2 * symbols - 1;
inline constexpr int32_t root = nodes - 1;
inline constexpr uint32_t max_frequency = 0x8000;
inline constexpr uint32_t window = 4096;
inline constexpr uint32_t window_mask = window - 1;
inline constexpr uint32_t longest_match = 60;
// Codes above the literals are match lengths: code - 253.
inline constexpr int32_t length_bias = 253;

} // namespace quellmar::models::lzhuf
