#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "sorvo/render_interface.h"

namespace sorvo {

// Assembles a RenderDescriptorSetDesc it owns. Descriptor indices run over the
// ranges in order: a range's first index is the sum of the counts before it.
// The description stays valid while the builder lives.
class RenderDescriptorSetBuilder {
public:
    void begin();
    uint32_t addConstantBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addFormattedBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addReadWriteFormattedBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addTexture(uint32_t binding, uint32_t count = 1);
    uint32_t addReadWriteTexture(uint32_t binding, uint32_t count = 1);
    uint32_t addSampler(uint32_t binding, uint32_t count = 1);
    // The samplers are copied; the caller's array may go away.
    uint32_t addImmutableSampler(uint32_t binding, const RenderSampler* immutableSampler);
    uint32_t addImmutableSampler(uint32_t binding, const RenderSampler** immutableSamplers, uint32_t count);
    uint32_t addStructuredBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addReadWriteStructuredBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addByteAddressBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addReadWriteByteAddressBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addAccelerationStructure(uint32_t binding, uint32_t count = 1);
    // Appends the range and returns the descriptor index of its first descriptor.
    uint32_t addRange(const RenderDescriptorRange& range);
    void end(bool lastRangeIsBoundless = false, uint32_t boundlessRangeSize = 0);

    const RenderDescriptorSetDesc& getDescriptorSetDesc() const { return descriptorSetDesc; }
    bool isOpen() const { return open; }

private:
    std::vector<RenderDescriptorRange> descriptorRanges;
    // Stable storage for copied immutable-sampler arrays.
    std::list<std::vector<const RenderSampler*>> samplerPointerStorage;
    RenderDescriptorSetDesc descriptorSetDesc;
    uint32_t descriptorIndex = 0;
    bool open = false;
};

// A builder paired with the descriptor set made from its description. The
// renderer's fixed descriptor sets derive from it.
class RenderDescriptorSetBase {
public:
    virtual ~RenderDescriptorSetBase();

    RenderDescriptorSet* get() const { return descriptorSet.get(); }

protected:
    // Called by a derived constructor after it has added its ranges.
    void create(RenderDevice* device);

    RenderDescriptorSetBuilder builder;
    std::unique_ptr<RenderDescriptorSet> descriptorSet;
};

// Assembles a RenderPipelineLayoutDesc it owns; copies of the set descriptions
// and their ranges and samplers are kept, so the description stays valid
// while the builder lives.
class RenderPipelineLayoutBuilder {
public:
    void begin();
    void addPushConstant(uint32_t size, uint32_t stageFlags);
    uint32_t addDescriptorSet(const RenderDescriptorSetDesc& descriptorSetDesc);
    uint32_t addDescriptorSet(const RenderDescriptorSetBuilder& descriptorSetBuilder) {
        return addDescriptorSet(descriptorSetBuilder.getDescriptorSetDesc());
    }
    void end();

    const RenderPipelineLayoutDesc& getPipelineLayoutDesc() const { return pipelineLayoutDesc; }

private:
    std::vector<RenderPushConstantRange> pushConstantRanges;
    std::vector<RenderDescriptorSetDesc> descriptorSetDescs;
    std::vector<std::vector<RenderDescriptorRange>> descriptorRanges;
    std::list<std::vector<const RenderSampler*>> samplerPointerStorage;
    RenderPipelineLayoutDesc pipelineLayoutDesc;
};

} // namespace sorvo
