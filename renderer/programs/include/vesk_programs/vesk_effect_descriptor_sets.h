#pragma once
// Descriptor sets of the image effects (scaling, blur, ray-tracing compose,
// post-processing, luminance histogram) and of the video-interface pass. Each
// takes the device, or none to describe a layout only.

#include <cstdint>

#include "vesk_base/vesk_descriptor_set.h"
#include "vesk_programs/vesk_sampler_library.h"

namespace Vesk {

// An input texture, an output image and the nearest clampClamp sampler.
struct FilterDescriptorSet : DescriptorSetRecord {
    uint32_t gInput = 0;
    uint32_t gOutput = 0;
    uint32_t gSampler = 0;
    FilterDescriptorSet(const SamplerLibrary& samplerLibrary, sorvo::RenderDevice* device);
};

// BicubicScalingCS.
struct BicubicScalingDescriptorSet : FilterDescriptorSet {
    using FilterDescriptorSet::FilterDescriptorSet;
};

// GaussianFilterRGB3x3CS.
struct GaussianFilterDescriptorSet : FilterDescriptorSet {
    using FilterDescriptorSet::FilterDescriptorSet;
};

// ComposePS: the linear clampClamp sampler at binding 0, textures at bindings
// 1 to 7 (the program reads 2 to 7).
struct RaytracingComposeDescriptorSet : DescriptorSetRecord {
    uint32_t gSampler = 0;
    uint32_t textures[7] = {};
    RaytracingComposeDescriptorSet(const SamplerLibrary& samplerLibrary, sorvo::RenderDevice* device);
};

// PostProcessPS; its sampler is the linear clampClamp one.
struct PostProcessDescriptorSet : DescriptorSetRecord {
    uint32_t RtParams = 0;
    uint32_t gInput = 0;
    uint32_t gFlow = 0;
    uint32_t gLumaAvg = 0;
    uint32_t gSampler = 0;
    PostProcessDescriptorSet(const SamplerLibrary& samplerLibrary, sorvo::RenderDevice* device);
};

// VideoInterfacePSRegular and VideoInterfacePSPixel, sampling with the given
// sampler.
struct VideoInterfaceDescriptorSet : DescriptorSetRecord {
    uint32_t gInput = 0;
    uint32_t gSampler = 0;
    VideoInterfaceDescriptorSet(const sorvo::RenderSampler* sampler, sorvo::RenderDevice* device);
};

// HistogramAverageCS.
struct HistogramAverageDescriptorSet : DescriptorSetRecord {
    uint32_t LuminanceHistogram = 0;
    uint32_t LuminanceOutput = 0;
    explicit HistogramAverageDescriptorSet(sorvo::RenderDevice* device);
};

// HistogramClearCS.
struct HistogramClearDescriptorSet : DescriptorSetRecord {
    uint32_t LuminanceHistogram = 0;
    explicit HistogramClearDescriptorSet(sorvo::RenderDevice* device);
};

// HistogramSetCS.
struct HistogramSetDescriptorSet : DescriptorSetRecord {
    uint32_t LuminanceOutput = 0;
    explicit HistogramSetDescriptorSet(sorvo::RenderDevice* device);
};

// LuminanceHistogramCS.
struct LuminanceHistogramDescriptorSet : DescriptorSetRecord {
    uint32_t HDRTexture = 0;
    uint32_t LuminanceHistogram = 0;
    explicit LuminanceHistogramDescriptorSet(sorvo::RenderDevice* device);
};

} // namespace Vesk
