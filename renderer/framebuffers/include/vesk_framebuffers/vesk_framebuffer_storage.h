#pragma once
// Snapshots of framebuffer bytes in RDRAM taken while a workload's display
// lists are interpreted, so that the workload thread later reads the pixels as
// they were at that point of the frame. One storage per workload; filled by the
// Gfx Thread, read by the workload thread after the ring handed the workload
// over, reset when the slot is reused.

#include <cstdint>
#include <vector>

#include "vesk_framebuffers/vesk_rdram_bytes.h"

namespace Vesk {

class FramebufferStorage {
public:
    struct Handle {
        // The framebuffer pair of the workload the snapshot was taken at.
        uint32_t pairIndex = 0;
        uint32_t address = 0;
        // Where the kept bytes start in `bytes`, and how many there are.
        uint32_t offset = 0;
        uint32_t size = 0;
        // The host RDRAM offset of the first kept byte: the word holding
        // `address`, so the N64 byte order of the edges can be restored.
        uint32_t firstHostAddress = 0;
    };

    // Empties the storage; `bytes` keeps its allocation.
    void reset();
    // Snapshots `size` bytes at `address`; `src` points at the host byte of
    // `address` in RDRAM, whose whole words around the range are kept.
    void store(uint32_t pairIndex, uint32_t address, const uint8_t* src, uint32_t size);
    // Among the snapshots of this address taken at this pair or an earlier
    // one, the one stored last; null when none.
    const Handle* get(uint32_t pairIndex, uint32_t address) const;
    // The snapshot as a run of host-order RDRAM bytes.
    RDRAMBytes getRDRAM(const Handle& handle) const;

    uint32_t size = 0;
    std::vector<uint8_t> bytes;
    std::vector<Handle> handles;
};

} // namespace Vesk
