/*
 * Translates a backend sampler description into a VkSamplerCreateInfo without needing a device,
 * then creates the VkSampler from it and destroys it with the object.
 */
#include "vulkan_device.h"
#include "vulkan_resources.h"

namespace sorvo {

VkSamplerCreateInfo planVulkanSampler(const RenderSamplerDesc& desc) {
    VkSamplerCreateInfo samplerInfo = {};
    samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    samplerInfo.minFilter = toVk(desc.minFilter);
    samplerInfo.magFilter = toVk(desc.magFilter);
    samplerInfo.mipmapMode = toVk(desc.mipmapMode);
    samplerInfo.addressModeU = toVk(desc.addressU);
    samplerInfo.addressModeV = toVk(desc.addressV);
    samplerInfo.addressModeW = toVk(desc.addressW);
    samplerInfo.mipLodBias = desc.mipLODBias;
    samplerInfo.anisotropyEnable = desc.anisotropyEnabled;
    // The integer anisotropy limit becomes the float Vulkan expects; Vulkan applies it only when
    // anisotropyEnable is set.
    samplerInfo.maxAnisotropy = static_cast<float>(desc.maxAnisotropy);
    samplerInfo.compareEnable = desc.comparisonEnabled;
    samplerInfo.compareOp = toVk(desc.comparisonFunc);
    samplerInfo.minLod = desc.minLOD;
    samplerInfo.maxLod = desc.maxLOD;
    samplerInfo.borderColor = toVk(desc.borderColor);
    // Coordinates are always normalised, so lookups address the texture in 0..1 space.
    samplerInfo.unnormalizedCoordinates = VK_FALSE;
    return samplerInfo;
}

VulkanSampler::VulkanSampler(VulkanDevice* device, const RenderSamplerDesc& desc) : device(device) {
    const VkSamplerCreateInfo samplerInfo = planVulkanSampler(desc);
    const VkResult res = vkCreateSampler(device->vk, &samplerInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateSampler", res);
        // A failed creation leaves vk null, which isValid reports and the destructor skips.
        vk = VK_NULL_HANDLE;
    }
}

VulkanSampler::~VulkanSampler() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroySampler(device->vk, vk, nullptr);
    }
}

} // namespace sorvo
