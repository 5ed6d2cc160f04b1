#pragma once
// The game's 32-bit integer arithmetic where C++ would overflow: products
// that wrap, and magnitudes of values that may be the most negative one.

#include <cstdint>

namespace quellmar::models {

inline int32_t wrapping_product(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

inline uint32_t magnitude(int32_t value) {
    return value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
}

} // namespace quellmar::models
