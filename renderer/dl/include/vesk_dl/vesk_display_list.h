#pragma once
// One 64-bit display-list command as it lies in RDRAM: two N64 words, each a
// host-order 32-bit integer, read in place without swapping.

#include <cstdint>

namespace Vesk {

class State;

struct DisplayList {
    uint32_t w0 = 0;
    uint32_t w1 = 0;

    // Bits [shift, shift + bits) of w0 / w1; bits a to b of a word is p(a, b - a + 1).
    uint32_t p0(uint8_t shift, uint8_t bits) const { return (w0 >> shift) & ((1u << bits) - 1u); }
    uint32_t p1(uint8_t shift, uint8_t bits) const { return (w1 >> shift) & ((1u << bits) - 1u); }
    uint8_t commandByte() const { return uint8_t(w0 >> 24); }
};

static_assert(sizeof(DisplayList) == 8);

// A command handler. It may read the following commands through the pointer,
// point it at another command (the walk continues one command after it) or set
// it to null to end the walk.
using GBIFunction = void (*)(State* state, DisplayList** dl);

} // namespace Vesk
