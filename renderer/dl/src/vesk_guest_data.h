#pragma once
// Reading N64 data in RDRAM and the wrapping fixed-point arithmetic of the
// display-list formulas. RDRAM holds the N64's big-endian words in host word
// order: the byte at N64 address a lies at host offset a XOR 3, a halfword at
// a XOR 2, and a word is read whole. Callers check the range first.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Vesk::guest {

inline uint8_t byteAt(const uint8_t* rdram, uint32_t address) { return rdram[address ^ 3]; }

inline int16_t halfAt(const uint8_t* rdram, uint32_t address) {
    int16_t v;
    std::memcpy(&v, rdram + (address ^ 2), sizeof(v));
    return v;
}

inline uint32_t wordAt(const uint8_t* rdram, uint32_t address) {
    uint32_t v;
    std::memcpy(&v, rdram + address, sizeof(v));
    return v;
}

// Copies `bytes` N64 bytes from `address` to byte `offset` onward of a buffer
// kept in the same host word order, so that from a word boundary the buffer
// reads as the words those bytes make, whatever the source's alignment.
inline void copyBytes(uint8_t* to, uint32_t offset, const uint8_t* rdram, uint32_t address, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i++) to[(offset + i) ^ 3] = byteAt(rdram, address + i);
}

inline float floatAt(const uint8_t* rdram, uint32_t address) {
    float v;
    std::memcpy(&v, rdram + address, sizeof(v));
    return v;
}

// The formulas wrap in 32 bits as the hardware's registers do.
inline int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t wrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// Toward zero, saturating at the int32 range; NaN gives 0. Screen positions of
// degenerate vertices (w = 0) are infinite, so every float-to-fixed step
// goes through here.
inline int32_t truncToInt32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

// Ceiling as an int32, saturating like the truncation.
inline int32_t ceilToInt32(float v) {
    const int32_t t = truncToInt32(v);
    return float(t) < v ? wrapAdd(t, 1) : t;
}

} // namespace Vesk::guest
