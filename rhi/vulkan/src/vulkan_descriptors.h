#pragma once

#include <map>
#include <memory>
#include <vector>

#include "vulkan_common.h"

namespace sorvo {

struct VulkanDevice;

// One Vulkan binding per range; flat descriptor indices run over the ranges.
struct VulkanDescriptorSetLayout {
    VkDescriptorSetLayout vk = VK_NULL_HANDLE;
    std::vector<VkDescriptorSetLayoutBinding> setBindings;
    // Per flat index: the flat index of its range's first descriptor.
    std::vector<uint32_t> descriptorIndexBases;
    // Per flat index: the position of its range in setBindings.
    std::vector<uint32_t> descriptorBindingIndices;
    VulkanDevice* device = nullptr;
    // The last binding is a variable-count array (only when the device reports
    // descriptor indexing; otherwise the layout is a bounded one).
    bool boundless = false;

    VulkanDescriptorSetLayout(VulkanDevice* device, const RenderDescriptorSetDesc& desc);
    ~VulkanDescriptorSetLayout();
    VulkanDescriptorSetLayout(const VulkanDescriptorSetLayout&) = delete;
    VulkanDescriptorSetLayout& operator=(const VulkanDescriptorSetLayout&) = delete;

    uint32_t descriptorCount() const { return static_cast<uint32_t>(descriptorIndexBases.size()); }
};

struct VulkanPipelineLayout : RenderPipelineLayout {
    VkPipelineLayout vk = VK_NULL_HANDLE;
    std::vector<VkPushConstantRange> pushConstantRanges;
    std::vector<std::unique_ptr<VulkanDescriptorSetLayout>> descriptorSetLayouts;
    VulkanDevice* device = nullptr;

    VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc);
    ~VulkanPipelineLayout() override;
    bool isValid() const override;
};

// Descriptor counts per Vulkan type for the pool of one set; a boundless last
// range counts its allocated size (at least 1) instead of its declared count.
std::map<VkDescriptorType, uint32_t> vulkanDescriptorPoolSizes(const RenderDescriptorSetDesc& desc, bool boundless);

struct VulkanDescriptorSet : RenderDescriptorSet {
    VkDescriptorSet vk = VK_NULL_HANDLE;
    std::unique_ptr<VulkanDescriptorSetLayout> setLayout;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    // Descriptors actually allocated for a boundless last range.
    uint32_t boundlessSize = 0;

    VulkanDescriptorSet(VulkanDevice* device, const RenderDescriptorSetDesc& desc);
    ~VulkanDescriptorSet() override;
    void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                   const RenderBufferStructuredView* bufferStructuredView,
                   const RenderBufferFormattedView* bufferFormattedView) override;
    void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                    const RenderTextureView* textureView) override;
    void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) override;
    void setAccelerationStructure(uint32_t descriptorIndex,
                                  const RenderAccelerationStructure* accelerationStructure) override;
    bool isValid() const override { return vk != VK_NULL_HANDLE; }

    void setDescriptor(uint32_t descriptorIndex, const VkDescriptorBufferInfo* bufferInfo,
                       const VkDescriptorImageInfo* imageInfo, const VkBufferView* texelBufferView, const void* next);
    static VkDescriptorPool createDescriptorPool(VulkanDevice* device,
                                                 const std::map<VkDescriptorType, uint32_t>& typeCounts,
                                                 bool lastRangeIsBoundless);

private:
    // Writes the empty value of the descriptor's type.
    void clearDescriptor(uint32_t descriptorIndex);
    bool checkIndex(uint32_t descriptorIndex) const;
};

} // namespace sorvo
