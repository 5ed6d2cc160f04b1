/*
 * Builds Vulkan descriptor-set layouts and pipeline layouts from the interface descriptions. A set
 * layout gets one binding per range, visible to all stages. It also fills two per-descriptor
 * tables that turn a flat descriptor index into a binding position and an array element, which
 * VulkanDescriptorSet reads to address its writes. A boundless last range on a device with
 * descriptor indexing gets variable-count, partially-bound and update-after-bind flags. A pipeline
 * layout owns one set layout per set description and passes their handles, with the push-constant
 * ranges, to vkCreatePipelineLayout.
 */
#include "vulkan_descriptors.h"
#include "vulkan_device.h"
#include "vulkan_resources.h"

namespace sorvo {

VulkanDescriptorSetLayout::VulkanDescriptorSetLayout(VulkanDevice* device, const RenderDescriptorSetDesc& desc)
    : device(device) {
    // Scratch lists reused per thread, so layouts can be built on any thread.
    thread_local std::vector<VkSampler> immutableSamplers;
    thread_local std::vector<VkDescriptorBindingFlags> bindingFlags;
    // bindingFlags needs no clear: assign below replaces its contents.
    immutableSamplers.clear();

    // All sampler handles are gathered before any binding points into the list, since a later
    // push_back may reallocate it and move what earlier pointers aim at.
    for (uint32_t r = 0; r < desc.descriptorRangesCount; r++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[r];
        if (range.immutableSampler != nullptr) {
            for (uint32_t i = 0; i < range.count; i++) {
                // immutableSampler is read as an array of range.count samplers.
                immutableSamplers.push_back(static_cast<const VulkanSampler*>(range.immutableSampler[i])->vk);
            }
        }
    }

    // Walks the ranges in the same order as the gathering loop, so each range's pointer lands on
    // its own slice.
    size_t samplerPosition = 0;
    for (uint32_t r = 0; r < desc.descriptorRangesCount; r++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[r];
        VkDescriptorSetLayoutBinding binding = {};
        binding.binding = range.binding;
        binding.descriptorType = toVk(range.type);
        binding.descriptorCount = range.count;
        binding.stageFlags = VK_SHADER_STAGE_ALL;
        if (range.immutableSampler != nullptr) {
            binding.pImmutableSamplers = immutableSamplers.data() + samplerPosition;
            samplerPosition += range.count;
        }
        setBindings.push_back(binding);

        // Ranges of 2 and 3 descriptors give bases [0,0,2,2,2] and binding indices [0,0,1,1,1].
        const uint32_t base = static_cast<uint32_t>(descriptorIndexBases.size());
        for (uint32_t i = 0; i < range.count; i++) {
            descriptorIndexBases.push_back(base);
            // r equals the position in setBindings because exactly one binding is pushed per
            // range.
            descriptorBindingIndices.push_back(r);
        }
    }

    VkDescriptorSetLayoutCreateInfo layoutInfo = {};
    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layoutInfo.bindingCount = static_cast<uint32_t>(setBindings.size());
    layoutInfo.pBindings = setBindings.empty() ? nullptr : setBindings.data();

    // A variable-size last range needs descriptor indexing; devices without it
    // get a bounded layout of the declared count.
    VkDescriptorSetLayoutBindingFlagsCreateInfo flagsInfo = {};
    // The range-count check guarantees that bindingFlags.back() below exists.
    boundless = desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0 && device->capabilities.descriptorIndexing;
    if (boundless) {
        // One flag entry per binding is required, and only the last binding carries the flags.
        bindingFlags.assign(desc.descriptorRangesCount, 0);
        bindingFlags.back() = VK_DESCRIPTOR_BINDING_VARIABLE_DESCRIPTOR_COUNT_BIT |
                              VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT | VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT;
        flagsInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO;
        flagsInfo.bindingCount = static_cast<uint32_t>(bindingFlags.size());
        flagsInfo.pBindingFlags = bindingFlags.data();
        layoutInfo.pNext = &flagsInfo;
        // An update-after-bind binding needs this layout flag, and its sets need a pool with the
        // matching flag.
        layoutInfo.flags |= VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT;
    }

    const VkResult res = vkCreateDescriptorSetLayout(device->vk, &layoutInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateDescriptorSetLayout", res);
        // A null handle here also makes the owning pipeline layout's isValid false.
        vk = VK_NULL_HANDLE;
    }

    // The binding records outlive the scratch list only as plain data.
    for (VkDescriptorSetLayoutBinding& binding : setBindings) {
        // The next layout built on this thread refills the scratch list, so kept pointers would
        // aim at other data.
        binding.pImmutableSamplers = nullptr;
    }
}

VulkanDescriptorSetLayout::~VulkanDescriptorSetLayout() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(device->vk, vk, nullptr);
    }
}

VulkanPipelineLayout::VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc)
    : device(device) {
    for (uint32_t i = 0; i < desc.pushConstantRangesCount; i++) {
        const RenderPushConstantRange& range = desc.pushConstantRanges[i];
        // Stage flags are translated; offset and size are copied unchanged.
        pushConstantRanges.push_back({toVkShaderStages(range.stageFlags), range.offset, range.size});
    }

    thread_local std::vector<VkDescriptorSetLayout> setLayouts;
    setLayouts.clear();
    for (uint32_t i = 0; i < desc.descriptorSetDescsCount; i++) {
        // The pipeline layout owns its set layouts; their handles are also copied to the scratch
        // list for the create call.
        descriptorSetLayouts.push_back(std::make_unique<VulkanDescriptorSetLayout>(device, desc.descriptorSetDescs[i]));
        setLayouts.push_back(descriptorSetLayouts.back()->vk);
    }

    VkPipelineLayoutCreateInfo layoutInfo = {};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.setLayoutCount = static_cast<uint32_t>(setLayouts.size());
    layoutInfo.pSetLayouts = setLayouts.empty() ? nullptr : setLayouts.data();
    layoutInfo.pushConstantRangeCount = static_cast<uint32_t>(pushConstantRanges.size());
    layoutInfo.pPushConstantRanges = pushConstantRanges.empty() ? nullptr : pushConstantRanges.data();
    const VkResult res = vkCreatePipelineLayout(device->vk, &layoutInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreatePipelineLayout", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanPipelineLayout::~VulkanPipelineLayout() {
    // The pipeline layout is destroyed before the set layouts it was built from.
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipelineLayout(device->vk, vk, nullptr);
    }
    descriptorSetLayouts.clear();
}

// False when the pipeline layout's own handle or any of its set layouts' handles is null.
bool VulkanPipelineLayout::isValid() const {
    if (vk == VK_NULL_HANDLE) {
        return false;
    }
    for (const auto& setLayout : descriptorSetLayouts) {
        if (setLayout->vk == VK_NULL_HANDLE) {
            return false;
        }
    }
    return true;
}

} // namespace sorvo
