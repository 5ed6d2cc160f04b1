#pragma once
// Records the front end appends per game call and per tile that the raster
// programs read as they are: the RDP parameters of a call, its five render
// words and the GPU side of a tile. Packing is scalar, as the programs
// declare them.

#include <cstddef>
#include <cstdint>

#include "hlsl/interop.h"

namespace interop {

struct RDPParams {
    float4 primColor;
    float2 primLOD;
    float2 primDepth;
    float4 envColor;
    float4 fogColor;
    float4 blendColor;
    float3 keyCenter;
    float3 keyScale;
    int32_t convertK[6] = {};
};

// A tile's texture on the GPU side, filled when the GPU tiles are created.
struct GPUTile {
    float2 ulScale;
    float2 tcScale;
    uint2 texelShift;
    uint2 texelMask;
    // Index into the draw's texture tables: the global table index, or the
    // draw's own slot where the tables are bounded.
    uint32_t textureIndex = 0;
    float3 textureDimensions;
    uint32_t flags = 0;
};

// The five words of a shader description, as the dynamic programs read them.
struct RenderParams {
    uint32_t ccL = 0;
    uint32_t ccH = 0;
    uint32_t omL = 0;
    uint32_t omH = 0;
    uint32_t flags = 0;
};

static_assert(sizeof(RDPParams) == 128 && offsetof(RDPParams, keyScale) == 92 && offsetof(RDPParams, convertK) == 104);
static_assert(sizeof(GPUTile) == 52 && offsetof(GPUTile, textureDimensions) == 36 && offsetof(GPUTile, flags) == 48);
static_assert(sizeof(RenderParams) == 20);

} // namespace interop
