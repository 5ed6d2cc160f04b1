#pragma once
// A microcode table for synthetic tasks: one made-up text segment per command
// family (and an H variant of F3DEX2) sharing one data segment, written into
// the test's RDRAM and digested the way the built-in database is. No real
// microcode exists here, so recognition by digest could not see a synthetic
// task's family otherwise; the interpreter takes these tables instead.

#include <xxhash.h>

#include <cstdint>
#include <random>
#include <vector>

#include "vesk_dl/vesk_gbi.h"

namespace Vesk::test {

class MicrocodeTable {
public:
    static constexpr uint32_t SegmentBytes = 0x40;

    // Writes the segments at `base` (0x1000 bytes) of the RDRAM.
    MicrocodeTable(uint8_t* rdram, uint32_t base) : rdram(rdram), base(base) {
        std::mt19937 random(base);
        for (uint32_t i = 0; i < 0x1000; i++) rdram[base + i] = uint8_t(random());
        std::vector<const GBIInstance*> all;
        for (uint32_t id = 0; id < Variants; id++) {
            records[id] = {"synthetic", id == HVariant ? GBIUCode::F3DEX2 : GBIUCode(id), 0, 0, 0,
                           uint8_t(id == HVariant), 0};
            text.push_back({SegmentBytes, XXH3_64bits(rdram + textAddress(id), SegmentBytes), {&records[id]}});
            all.push_back(&records[id]);
        }
        data.push_back({SegmentBytes, XXH3_64bits(rdram + dataAddress(), SegmentBytes), all});
    }

    // Text segment of a family; `hVariant` picks the F3DEX2 record with the
    // model-view-projection command.
    uint32_t textAddress(GBIUCode ucode, bool hVariant = false) const {
        return textAddress(hVariant ? HVariant : uint32_t(ucode));
    }
    uint32_t dataAddress() const { return base + 0xF00; }

    std::vector<GBISegment> text;
    std::vector<GBISegment> data;

private:
    static constexpr uint32_t Variants = uint32_t(GBIUCode::Count) + 1;
    static constexpr uint32_t HVariant = uint32_t(GBIUCode::Count);

    uint32_t textAddress(uint32_t id) const { return base + id * 0x80; }

    uint8_t* rdram;
    uint32_t base;
    GBIInstance records[Variants] = {};
};

} // namespace Vesk::test
