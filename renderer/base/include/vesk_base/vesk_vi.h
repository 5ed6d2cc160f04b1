#pragma once
// The N64 video interface registers as taken at a screen update, with the
// decoding the renderer needs, and a short history of recent VI states and
// update factors from which the game's logical frame rate follows.

#include <cstdint>

#include "hlsl/vector.h"

namespace Vesk {

struct VI {
    uint32_t status = 0;
    uint32_t origin = 0;
    uint32_t width = 0;
    uint32_t intr = 0;
    uint32_t vCurrentLine = 0;
    uint32_t burst = 0;
    uint32_t vSync = 0;
    uint32_t hSync = 0;
    uint32_t leap = 0;
    uint32_t hStart = 0;
    uint32_t vStart = 0;
    uint32_t vBurst = 0;
    uint32_t xScale = 0;
    uint32_t yScale = 0;

    uint32_t pixelType() const { return status & 3; }
    bool serrate() const { return (status & 0x40) != 0; }
    uint32_t fbSiz() const;
    uint32_t fbAddress() const;
    hlsl::uint2 fbSize() const;
    bool visible() const;
    float gamma() const;
    hlsl::float4 cropRectangle() const;
    bool compatibleWith(const VI& other) const;
    bool operator!=(const VI& other) const;
    bool operator==(const VI& other) const { return !(*this != other); }
    float xScaleFloat() const;
    float yScaleFloat() const;
    float xOffsetFloat() const;
    float yOffsetFloat() const;
};

static_assert(sizeof(VI) == 56);

struct VIHistory {
    struct Entry {
        VI vi;
        uint32_t fbWidth = 0;
    };

    Entry entries[3] = {};
    uint32_t factors[3] = {};
    uint32_t entryIndex = 0;
    uint32_t factorIndex = 0;

    void pushVI(const VI& vi, uint32_t fbWidth);
    void pushFactor(uint32_t factor);
    // 60 / factor when the last three factors agree and are not 0, else 0.
    uint32_t logicalRateFromFactors() const;
    const Entry& top() const { return entries[entryIndex]; }
};

} // namespace Vesk
