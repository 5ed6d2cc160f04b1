#pragma once
// RDRAM as the host holds it: the N64's big-endian 32-bit words stored in host
// order, so the N64 byte at address A lies at host offset A XOR 3. The GPU
// programs work on the N64 byte sequence; these copies turn one into the
// other byte by byte at the edges of a range, so a range that starts or ends
// inside a word neither loses its own bytes nor touches its neighbours'.

#include <cstdint>

#include "vesk_dl/vesk_framebuffer_services.h"

namespace Vesk {

// A run of host-order RDRAM bytes: bytes[0] is the byte at host offset
// `address`.
struct RDRAMBytes {
    const uint8_t* bytes = nullptr;
    uint32_t address = 0;
    uint64_t size = 0;

    static RDRAMBytes of(const RDRAMView& rdram) { return {rdram.base, 0, rdram.size}; }
};

// The N64 bytes at addresses [address, address + count) in N64 order; bytes
// the run does not hold read as 0.
void readN64Order(const RDRAMBytes& source, uint32_t address, uint8_t* out, uint32_t count);

// Stores N64-order bytes at addresses [address, address + count); every other
// byte, the rest of a partly covered word included, keeps its value, and
// bytes beyond RDRAM are dropped.
void writeN64Order(const RDRAMView& rdram, uint32_t address, const uint8_t* in, uint32_t count);

} // namespace Vesk
