/*
 * Builds the layouts of the image-effect programs: filtering, ray-tracing composition,
 * post-processing, the video-interface pass and the luminance histogram. Each constructor opens
 * the builder, stores in a field the slot each add call returns, closes the builder and creates
 * the set on the device. The numbers passed to the add calls must match the bindings the programs
 * declare.
 */
#include "vesk_programs/vesk_effect_descriptor_sets.h"

namespace Vesk {

FilterDescriptorSet::FilterDescriptorSet(const SamplerLibrary& samplerLibrary, sorvo::RenderDevice* device) {
    builder.begin();
    gInput = builder.addTexture(1);
    gOutput = builder.addReadWriteTexture(2);
    // The sampler is immutable, so it becomes part of the layout itself: changing it means
    // rebuilding the layout, not rebinding the set.
    gSampler = builder.addImmutableSampler(3, samplerLibrary.nearest.clampClamp.get());
    builder.end();
    create(device);
}

RaytracingComposeDescriptorSet::RaytracingComposeDescriptorSet(const SamplerLibrary& samplerLibrary,
                                                               sorvo::RenderDevice* device) {
    builder.begin();
    gSampler = builder.addImmutableSampler(0, samplerLibrary.linear.clampClamp.get());
    // For i from 0 to 6 the binding is 1 + i, so textures[6] lands on binding 7, right after the
    // sampler at 0.
    for (uint32_t i = 0; i < 7; i++) {
        textures[i] = builder.addTexture(1 + i);
    }
    builder.end();
    create(device);
}

PostProcessDescriptorSet::PostProcessDescriptorSet(const SamplerLibrary& samplerLibrary,
                                                   sorvo::RenderDevice* device) {
    builder.begin();
    RtParams = builder.addConstantBuffer(0);
    gInput = builder.addTexture(1);
    gFlow = builder.addTexture(2);
    gLumaAvg = builder.addTexture(3);
    gSampler = builder.addImmutableSampler(4, samplerLibrary.linear.clampClamp.get());
    builder.end();
    create(device);
}

// The caller picks the sampler, so this one set type can bake different filtering into different
// layouts.
VideoInterfaceDescriptorSet::VideoInterfaceDescriptorSet(const sorvo::RenderSampler* sampler,
                                                         sorvo::RenderDevice* device) {
    builder.begin();
    gInput = builder.addTexture(1);
    gSampler = builder.addImmutableSampler(2, sampler);
    builder.end();
    create(device);
}

HistogramAverageDescriptorSet::HistogramAverageDescriptorSet(sorvo::RenderDevice* device) {
    builder.begin();
    // The histogram is read-only here but read-write in the clear and histogram-building sets
    // below.
    LuminanceHistogram = builder.addByteAddressBuffer(1);
    LuminanceOutput = builder.addReadWriteTexture(2);
    builder.end();
    create(device);
}

HistogramClearDescriptorSet::HistogramClearDescriptorSet(sorvo::RenderDevice* device) {
    builder.begin();
    LuminanceHistogram = builder.addReadWriteByteAddressBuffer(0);
    builder.end();
    create(device);
}

HistogramSetDescriptorSet::HistogramSetDescriptorSet(sorvo::RenderDevice* device) {
    builder.begin();
    LuminanceOutput = builder.addReadWriteTexture(1);
    builder.end();
    create(device);
}

LuminanceHistogramDescriptorSet::LuminanceHistogramDescriptorSet(sorvo::RenderDevice* device) {
    builder.begin();
    HDRTexture = builder.addTexture(1);
    LuminanceHistogram = builder.addReadWriteByteAddressBuffer(2);
    builder.end();
    create(device);
}

} // namespace Vesk
