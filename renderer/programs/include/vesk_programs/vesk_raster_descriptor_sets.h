#pragma once
// The four descriptor sets of the raster programs (and of the debug view,
// which shares their layout): per-draw records and samplers, the two texture
// tables, and the framebuffer being drawn.

#include <cstdint>

#include "vesk_base/vesk_descriptor_set.h"
#include "vesk_programs/vesk_sampler_library.h"
#include "vesk_programs/vesk_texture_tables.h"

namespace Vesk {

// Set 0. Bindings 25 to 67 belong to the ray-tracing passes; the acceleration
// structure at 26 exists only on devices that trace rays.
struct FramebufferRendererDescriptorCommonSet : DescriptorSetRecord {
    uint32_t FrParams = 0;
    uint32_t instanceRDPParams = 0;
    uint32_t RDPTiles = 0;
    uint32_t GPUTiles = 0;
    uint32_t instanceRenderIndices = 0;
    uint32_t DynamicRenderParams = 0;
    uint32_t linearSamplers[9] = {};
    uint32_t nearestSamplers[9] = {};
    uint32_t RtParams = 0;
    uint32_t accelerationStructure = 0;
    uint32_t byteAddressBuffers[9] = {};
    uint32_t structuredBuffers[5] = {};
    uint32_t readWriteFormattedBuffers[4] = {};
    uint32_t readWriteTextures[22] = {};
    uint32_t texture = 0;

    FramebufferRendererDescriptorCommonSet(const SamplerLibrary& samplerLibrary, bool raytracing,
                                           sorvo::RenderDevice* device);
};

// Sets 1 and 2: a texture table. Indexed tables are allocated with `count`
// entries; bounded ones always hold their fixed slots.
struct FramebufferRendererDescriptorTextureSet : DescriptorSetRecord {
    uint32_t textures = 0;

    FramebufferRendererDescriptorTextureSet(sorvo::RenderDevice* device, uint32_t count, TextureTableMode mode);
};

// Set 3.
struct FramebufferRendererDescriptorFramebufferSet : DescriptorSetRecord {
    uint32_t FbParams = 0;
    uint32_t colorTexture = 0;
    uint32_t gBackgroundDepth = 0;

    explicit FramebufferRendererDescriptorFramebufferSet(sorvo::RenderDevice* device);
};

} // namespace Vesk
