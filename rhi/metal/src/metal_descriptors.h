#pragma once

#include <array>
#include <memory>
#include <vector>

#include "metal_common.h"

namespace sorvo {

struct MetalDevice;

// The argument-buffer layout of a descriptor-set description. Argument
// indices follow binding numbers: a range at binding b of n descriptors takes
// indices b to b + n - 1, and gaps between bindings become unused pointer
// slots. Descriptor indices keep description order.
struct MetalDescriptorSetLayout {
    static constexpr uint32_t MaxBindings = 128;
    static constexpr uint32_t NoBinding = 0xFFFFFFFFu;

    struct DescriptorSetLayoutBinding {
        uint32_t binding = 0;
        uint32_t descriptorCount = 0;
        RenderDescriptorRangeType descriptorType = RenderDescriptorRangeType::UNKNOWN;
        // Owned by their MetalSampler objects.
        std::vector<MTL::SamplerState*> immutableSamplers;
    };

    MetalDevice* device = nullptr;
    // In ascending binding order.
    std::vector<DescriptorSetLayoutBinding> bindings;
    // Binding number to position in bindings.
    std::array<uint32_t, MaxBindings> bindingPositions;
    MTL::ArgumentEncoder* argumentEncoder = nullptr;
    // In argument-index order; owned.
    std::vector<MTL::ArgumentDescriptor*> argumentList;
    // Per descriptor index: the first index of its range, and its range's
    // binding.
    std::vector<uint32_t> rangeFirstIndex;
    std::vector<uint32_t> rangeBinding;

    MetalDescriptorSetLayout(MetalDevice* device, const RenderDescriptorSetDesc& desc);
    ~MetalDescriptorSetLayout();
    MetalDescriptorSetLayout(const MetalDescriptorSetLayout&) = delete;
    MetalDescriptorSetLayout& operator=(const MetalDescriptorSetLayout&) = delete;

    const DescriptorSetLayoutBinding* getBinding(uint32_t binding, uint32_t arrayIndex) const;
    uint32_t descriptorCount() const { return static_cast<uint32_t>(rangeBinding.size()); }
    // The argument index of a descriptor: its range's binding plus its place
    // in the range.
    uint32_t argumentIndex(uint32_t descriptorIndex) const {
        return rangeBinding[descriptorIndex] + descriptorIndex - rangeFirstIndex[descriptorIndex];
    }
};

// The Metal argument data type of a descriptor range type; none for values the
// interface does not list.
MTL::DataType metalArgumentDataType(RenderDescriptorRangeType type);
// How a resource bound through that type is used: read, or read and write.
MTL::ResourceUsage metalResourceUsage(RenderDescriptorRangeType type);

// What setDescriptor writes: a buffer (with its offset), a texture or a
// sampler state.
struct Descriptor {
    NS::Object* object = nullptr;
    uint32_t offset = 0;
};

// One argument buffer of its own. With tier-2 argument buffers textures and
// samplers are written as resource ids straight into the buffer, with Metal 3
// buffers as GPU addresses too; otherwise through the argument encoder.
struct MetalDescriptorSet : RenderDescriptorSet {
    struct Entry {
        // Retained; null for samplers, cleared entries and acceleration
        // structures.
        MTL::Resource* resource = nullptr;
        RenderDescriptorRangeType descriptorType = RenderDescriptorRangeType::UNKNOWN;
    };

    MetalDevice* device = nullptr;
    std::unique_ptr<MetalDescriptorSetLayout> setLayout;
    MTL::Buffer* argumentBuffer = nullptr;
    MTL::ArgumentEncoder* argumentEncoder = nullptr;
    uint32_t argumentOffset = 0;
    // What each descriptor references, for the command list's residency.
    std::vector<Entry> entries;

    MetalDescriptorSet(MetalDevice* device, const RenderDescriptorSetDesc& desc);
    ~MetalDescriptorSet() override;
    void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                   const RenderBufferStructuredView* bufferStructuredView,
                   const RenderBufferFormattedView* bufferFormattedView) override;
    void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                    const RenderTextureView* textureView) override;
    void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) override;
    void setAccelerationStructure(uint32_t descriptorIndex,
                                  const RenderAccelerationStructure* accelerationStructure) override;
    bool isValid() const override { return argumentBuffer != nullptr && argumentEncoder != nullptr; }

    // Writes the descriptor (null clears it: the argument keeps its old value
    // but nothing is referenced any more).
    void setDescriptor(uint32_t descriptorIndex, const Descriptor* descriptor);
    void bindImmutableSamplers() const;
    RenderDescriptorRangeType getDescriptorType(uint32_t binding) const;

private:
    void writeSampler(uint32_t argumentIndex, MTL::SamplerState* sampler) const;
    void writeSlot(uint32_t argumentIndex, uint64_t value) const;
};

} // namespace sorvo
