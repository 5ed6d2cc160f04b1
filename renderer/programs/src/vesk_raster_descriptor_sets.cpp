/*
 * Builds the three layouts the raster programs bind: a common set of frame data, tile records,
 * samplers and scratch resources; the texture table; and the per-framebuffer set. Binding numbers
 * are fixed so the programs can declare them statically, and each add call's result is kept in the
 * matching field.
 */
#include "vesk_programs/vesk_raster_descriptor_sets.h"

namespace Vesk {

FramebufferRendererDescriptorCommonSet::FramebufferRendererDescriptorCommonSet(const SamplerLibrary& samplerLibrary,
                                                                               bool raytracing,
                                                                               sorvo::RenderDevice* device) {
    builder.begin();
    FrParams = builder.addConstantBuffer(1);
    instanceRDPParams = builder.addStructuredBuffer(2);
    RDPTiles = builder.addStructuredBuffer(3);
    GPUTiles = builder.addStructuredBuffer(4);
    instanceRenderIndices = builder.addStructuredBuffer(5);
    DynamicRenderParams = builder.addStructuredBuffer(6);
    // tileSamplers returns the nine addressing pairs from wrapWrap to clampClamp. Linear pair i
    // therefore sits at binding 7 + i and nearest pair i at 16 + i: linear mirrorClamp, index 5,
    // is binding 12, and nearest clampClamp, index 8, is binding 24.
    const auto linear = samplerLibrary.linear.tileSamplers();
    const auto nearest = samplerLibrary.nearest.tileSamplers();
    for (uint32_t i = 0; i < 9; i++) {
        linearSamplers[i] = builder.addImmutableSampler(7 + i, linear[i]);
    }
    for (uint32_t i = 0; i < 9; i++) {
        nearestSamplers[i] = builder.addImmutableSampler(16 + i, nearest[i]);
    }
    RtParams = builder.addConstantBuffer(25);
    // Binding 26 exists only with ray tracing; the bindings after it keep their fixed numbers from
    // 27 on, so the rest of the layout never shifts.
    if (raytracing) {
        accelerationStructure = builder.addAccelerationStructure(26);
    }
    for (uint32_t i = 0; i < 9; i++) {
        byteAddressBuffers[i] = builder.addByteAddressBuffer(27 + i);
    }
    for (uint32_t i = 0; i < 5; i++) {
        structuredBuffers[i] = builder.addStructuredBuffer(36 + i);
    }
    for (uint32_t i = 0; i < 4; i++) {
        readWriteFormattedBuffers[i] = builder.addReadWriteFormattedBuffer(41 + i);
    }
    for (uint32_t i = 0; i < 22; i++) {
        readWriteTextures[i] = builder.addReadWriteTexture(45 + i);
    }
    texture = builder.addTexture(67);
    builder.end();
    create(device);
}

FramebufferRendererDescriptorTextureSet::FramebufferRendererDescriptorTextureSet(sorvo::RenderDevice* device,
                                                                                 uint32_t count,
                                                                                 TextureTableMode mode) {
    builder.begin();
    // Only the indexed table passes count to end; the bounded table ignores count and always has 8
    // slots.
    if (mode == TextureTableMode::Indexed) {
        textures = builder.addTexture(0, IndexedTextureTableSize);
        builder.end(true, count);
    } else {
        textures = builder.addTexture(0, BoundedTextureTableSize);
        builder.end();
    }
    create(device);
}

FramebufferRendererDescriptorFramebufferSet::FramebufferRendererDescriptorFramebufferSet(sorvo::RenderDevice* device) {
    builder.begin();
    FbParams = builder.addConstantBuffer(0);
    colorTexture = builder.addTexture(1);
    gBackgroundDepth = builder.addTexture(2);
    builder.end();
    create(device);
}

} // namespace Vesk
