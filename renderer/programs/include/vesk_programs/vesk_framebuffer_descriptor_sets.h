#pragma once
// Descriptor sets of the passes between RDRAM framebuffers and the renderer's
// targets, and of the copies, filters and TMEM decoding between textures.
// Each takes the device, or none to describe a layout only.

#include <cstdint>

#include "vesk_base/vesk_descriptor_set.h"

namespace Vesk {

// FbChangesClearCS.
struct FramebufferClearChangesDescriptorSet : DescriptorSetRecord {
    uint32_t gOutputCount = 0;
    explicit FramebufferClearChangesDescriptorSet(sorvo::RenderDevice* device);
};

// Set 0 of FbReadAnyChangesCS and FbReadAnyFullCS.
struct FramebufferReadChangesDescriptorBufferSet : DescriptorSetRecord {
    uint32_t gNewInput = 0;
    uint32_t gCurInput = 0;
    uint32_t gOutputCount = 0;
    explicit FramebufferReadChangesDescriptorBufferSet(sorvo::RenderDevice* device);
};

// Set 1 of FbReadAnyChangesCS and FbReadAnyFullCS.
struct FramebufferReadChangesDescriptorChangesSet : DescriptorSetRecord {
    uint32_t gOutputChangeColor = 0;
    uint32_t gOutputChangeDepth = 0;
    uint32_t gOutputChangeBoolean = 0;
    explicit FramebufferReadChangesDescriptorChangesSet(sorvo::RenderDevice* device);
};

// Set 0 of FbWriteColorCS, FbWriteDepthCS and FbWriteDepthCSMS.
struct FramebufferWriteDescriptorBufferSet : DescriptorSetRecord {
    uint32_t gOutput = 0;
    explicit FramebufferWriteDescriptorBufferSet(sorvo::RenderDevice* device);
};

// Set 1 of the same programs.
struct FramebufferWriteDescriptorTextureSet : DescriptorSetRecord {
    uint32_t gInput = 0;
    explicit FramebufferWriteDescriptorTextureSet(sorvo::RenderDevice* device);
};

// FbChangesDrawColorPS and FbChangesDrawDepthPS.
struct FramebufferDrawChangesDescriptorSet : DescriptorSetRecord {
    uint32_t gColor = 0;
    uint32_t gDepth = 0;
    uint32_t gBoolean = 0;
    explicit FramebufferDrawChangesDescriptorSet(sorvo::RenderDevice* device);
};

// FbReinterpretCS.
struct ReinterpretDescriptorSet : DescriptorSetRecord {
    uint32_t gInputColor = 0;
    uint32_t gInputTLUT = 0;
    uint32_t gOutput = 0;
    explicit ReinterpretDescriptorSet(sorvo::RenderDevice* device);
};

// One input texture at binding 1.
struct InputTextureDescriptorSet : DescriptorSetRecord {
    uint32_t gInput = 0;
    explicit InputTextureDescriptorSet(sorvo::RenderDevice* device);
};

// The render-target copies between colour and depth (RtCopy*PS).
struct RenderTargetCopyDescriptorSet : InputTextureDescriptorSet {
    using InputTextureDescriptorSet::InputTextureDescriptorSet;
};

// TextureCopyPS and the resolves (TextureResolveSamples*PS).
struct TextureCopyDescriptorSet : InputTextureDescriptorSet {
    using InputTextureDescriptorSet::InputTextureDescriptorSet;
};

// BoxFilterCS.
struct BoxFilterDescriptorSet : DescriptorSetRecord {
    uint32_t gInput = 0;
    uint32_t gOutput = 0;
    explicit BoxFilterDescriptorSet(sorvo::RenderDevice* device);
};

} // namespace Vesk
