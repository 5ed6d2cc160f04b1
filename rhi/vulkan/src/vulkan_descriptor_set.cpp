/*
 * Creates one Vulkan descriptor set for each RenderDescriptorSet, in a pool of its own sized for
 * that set, and writes single descriptors into it by flat index. The constructor builds its own
 * VulkanDescriptorSetLayout, sizes the pool with vulkanDescriptorPoolSizes and then allocates the
 * set. When the layout's last range is boundless, it also passes the variable count. Every public
 * setter first runs checkIndex, then either clears the slot through clearDescriptor when given
 * null, or fills a buffer, image or acceleration-structure record. All writes funnel into
 * setDescriptor, which maps the flat index to a binding and array element and issues one
 * vkUpdateDescriptorSets.
 */
#include <algorithm>
#include <cstdio>

#include "vulkan_descriptors.h"
#include "vulkan_device.h"
#include "vulkan_resources.h"

namespace sorvo {

// Ranges of the same Vulkan type add up: ranges {UNIFORM_BUFFER 2, SAMPLED_IMAGE 8, UNIFORM_BUFFER
// 1} give UNIFORM_BUFFER 3 and SAMPLED_IMAGE 8.
std::map<VkDescriptorType, uint32_t> vulkanDescriptorPoolSizes(const RenderDescriptorSetDesc& desc, bool boundless) {
    std::map<VkDescriptorType, uint32_t> typeCounts;
    uint32_t rangeCount = desc.descriptorRangesCount;
    // The rangeCount check keeps an empty description from reading index -1. A boundless last
    // range counts its requested size, raised to 1 when zero, and is then dropped from the loop
    // below so it is not counted twice. For example, a last SAMPLED_IMAGE range with
    // boundlessRangeSize 0 adds 1.
    if (boundless && rangeCount > 0) {
        const RenderDescriptorRange& last = desc.descriptorRanges[rangeCount - 1];
        typeCounts[toVk(last.type)] += std::max(desc.boundlessRangeSize, 1u);
        rangeCount--;
    }
    for (uint32_t i = 0; i < rangeCount; i++) {
        typeCounts[toVk(desc.descriptorRanges[i].type)] += desc.descriptorRanges[i].count;
    }
    return typeCounts;
}

VkDescriptorPool VulkanDescriptorSet::createDescriptorPool(VulkanDevice* device,
                                                           const std::map<VkDescriptorType, uint32_t>& typeCounts,
                                                           bool lastRangeIsBoundless) {
    std::vector<VkDescriptorPoolSize> poolSizes;
    for (const auto& [type, count] : typeCounts) {
        // Types with zero descriptors are skipped, because Vulkan requires each pool size to be
        // above zero; a set with no descriptors gets a pool with no sizes.
        if (count > 0) {
            poolSizes.push_back({type, count});
        }
    }
    VkDescriptorPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    // Each pool holds exactly one set, so the set is never freed on its own; destroying the pool
    // releases it.
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = static_cast<uint32_t>(poolSizes.size());
    poolInfo.pPoolSizes = poolSizes.empty() ? nullptr : poolSizes.data();
    // Sets with an update-after-bind layout must come from a pool created with this flag, matching
    // the layout flag set in the layout constructor.
    if (lastRangeIsBoundless) {
        poolInfo.flags |= VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT;
    }
    VkDescriptorPool pool = VK_NULL_HANDLE;
    const VkResult res = vkCreateDescriptorPool(device->vk, &poolInfo, nullptr, &pool);
    // The caller sees VK_NULL_HANDLE and skips allocating the set.
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateDescriptorPool", res);
        return VK_NULL_HANDLE;
    }
    return pool;
}

VulkanDescriptorSet::VulkanDescriptorSet(VulkanDevice* device, const RenderDescriptorSetDesc& desc) : device(device) {
    setLayout = std::make_unique<VulkanDescriptorSetLayout>(device, desc);
    // Uses the layout's flag, not desc.lastRangeIsBoundless, so a device without descriptor
    // indexing gets the declared count both here and in the pool.
    const bool boundless = setLayout->boundless;
    if (boundless) {
        // Raised to 1 like the pool count in vulkanDescriptorPoolSizes, so the set never asks for
        // more than the pool holds.
        boundlessSize = std::max(desc.boundlessRangeSize, 1u);
    } else if (desc.descriptorRangesCount > 0) {
        // Without a boundless range, checkIndex never reads this value; with no ranges it stays 0.
        boundlessSize = desc.descriptorRanges[desc.descriptorRangesCount - 1].count;
    }

    descriptorPool = createDescriptorPool(device, vulkanDescriptorPoolSizes(desc, boundless), boundless);
    // Either failure leaves vk null, so isValid is false and checkIndex rejects every later write;
    // a pool that was made is still destroyed by the destructor.
    if (descriptorPool == VK_NULL_HANDLE || setLayout->vk == VK_NULL_HANDLE) {
        return;
    }

    // The variable count for the last binding is boundlessSize, the same number the pool reserved
    // for it.
    VkDescriptorSetVariableDescriptorCountAllocateInfo variableInfo = {};
    variableInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_VARIABLE_DESCRIPTOR_COUNT_ALLOCATE_INFO;
    variableInfo.descriptorSetCount = 1;
    variableInfo.pDescriptorCounts = &boundlessSize;

    VkDescriptorSetAllocateInfo allocateInfo = {};
    allocateInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    // Chained only for a boundless layout, the only kind with a variable-count binding.
    allocateInfo.pNext = boundless ? &variableInfo : nullptr;
    allocateInfo.descriptorPool = descriptorPool;
    allocateInfo.descriptorSetCount = 1;
    allocateInfo.pSetLayouts = &setLayout->vk;
    const VkResult res = vkAllocateDescriptorSets(device->vk, &allocateInfo, &vk);
    if (res != VK_SUCCESS) {
        printVkFailure("vkAllocateDescriptorSets", res);
        // Reset so that isValid and checkIndex treat the set as absent.
        vk = VK_NULL_HANDLE;
    }
}

VulkanDescriptorSet::~VulkanDescriptorSet() {
    // Destroying the pool also frees the set allocated from it. The layout is released only after
    // that, through the explicit reset.
    if (descriptorPool != VK_NULL_HANDLE) {
        vkDestroyDescriptorPool(device->vk, descriptorPool, nullptr);
    }
    setLayout.reset();
}

bool VulkanDescriptorSet::checkIndex(uint32_t descriptorIndex) const {
    // A write to a set whose creation failed, or past its descriptors, would
    // reach outside the layout's tables.
    if (vk == VK_NULL_HANDLE) {
        return false;
    }
    // The bound is the sum of the declared range counts, including the declared count of a
    // boundless last range.
    if (descriptorIndex >= setLayout->descriptorCount()) {
        fprintf(stderr, "Descriptor index %u is outside the set's %u descriptors.\n", descriptorIndex,
                setLayout->descriptorCount());
        return false;
    }
    const uint32_t bindingIndex = setLayout->descriptorBindingIndices[descriptorIndex];
    const uint32_t element = descriptorIndex - setLayout->descriptorIndexBases[descriptorIndex];
    // Ranges of 2 and 3 descriptors, with the second boundless and boundlessSize 2: flat index 4
    // maps to binding 1, element 4 - 2 = 2. That element is not below 2, so the write is rejected,
    // although the layout lists 5 descriptors.
    if (setLayout->boundless && bindingIndex + 1 == setLayout->setBindings.size() && element >= boundlessSize) {
        fprintf(stderr, "Descriptor index %u is outside the %u descriptors allocated for the set's last range.\n",
                descriptorIndex, boundlessSize);
        return false;
    }
    return true;
}

void VulkanDescriptorSet::setDescriptor(uint32_t descriptorIndex, const VkDescriptorBufferInfo* bufferInfo,
                                        const VkDescriptorImageInfo* imageInfo, const VkBufferView* texelBufferView,
                                        const void* next) {
    // No index check here; every setter in this file runs checkIndex before reaching it.
    const uint32_t bindingIndex = setLayout->descriptorBindingIndices[descriptorIndex];
    const VkDescriptorSetLayoutBinding& binding = setLayout->setBindings[bindingIndex];
    VkWriteDescriptorSet write = {};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.pNext = next;
    write.dstSet = vk;
    write.dstBinding = binding.binding;
    // Array element within the binding: flat index minus its range's first flat index.
    write.dstArrayElement = descriptorIndex - setLayout->descriptorIndexBases[descriptorIndex];
    write.descriptorCount = 1;
    // The type comes from the layout, not the caller. Vulkan reads only the info pointer that this
    // type uses and ignores the others.
    write.descriptorType = binding.descriptorType;
    write.pBufferInfo = bufferInfo;
    write.pImageInfo = imageInfo;
    write.pTexelBufferView = texelBufferView;
    vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

void VulkanDescriptorSet::clearDescriptor(uint32_t descriptorIndex) {
    const uint32_t bindingIndex = setLayout->descriptorBindingIndices[descriptorIndex];
    const VkDescriptorType type = setLayout->setBindings[bindingIndex].descriptorType;
    // With null descriptors supported, buffer, texel-buffer and image slots are written with
    // VK_NULL_HANDLE. Otherwise they point at the device's nullResources objects, so the slot
    // still names a real resource.
    const bool nullDescriptors = device->nullDescriptorSupported;
    const VulkanDevice::NullResources& stand = device->nullResources;

    switch (type) {
    case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
    case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER: {
        // Offset 0 with VK_WHOLE_SIZE spans the entire buffer.
        VkDescriptorBufferInfo bufferInfo = {VK_NULL_HANDLE, 0, VK_WHOLE_SIZE};
        if (!nullDescriptors) {
            bufferInfo.buffer = static_cast<const VulkanBuffer*>(stand.buffer.get())->vk;
        }
        setDescriptor(descriptorIndex, &bufferInfo, nullptr, nullptr, nullptr);
        break;
    }
    case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
    case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER: {
        const VkBufferView view = nullDescriptors ? VK_NULL_HANDLE : stand.texelBufferView;
        setDescriptor(descriptorIndex, nullptr, nullptr, &view, nullptr);
        break;
    }
    case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE:
    case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE: {
        // GENERAL is a layout both sampled and storage images accept.
        VkDescriptorImageInfo imageInfo = {VK_NULL_HANDLE, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_GENERAL};
        if (!nullDescriptors) {
            imageInfo.imageView = stand.imageView;
        }
        setDescriptor(descriptorIndex, nullptr, &imageInfo, nullptr, nullptr);
        break;
    }
    case VK_DESCRIPTOR_TYPE_SAMPLER: {
        // Samplers have no null form; the stand-in sampler takes the place.
        VkDescriptorImageInfo imageInfo = {stand.sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
        setDescriptor(descriptorIndex, nullptr, &imageInfo, nullptr, nullptr);
        break;
    }
    case VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR: {
        // Without null descriptors there is nothing to write for this type, so the slot keeps its
        // previous contents and only a line is printed.
        if (!nullDescriptors) {
            fprintf(stderr, "Acceleration structure descriptors cannot be cleared on this device.\n");
            break;
        }
        // A named local, because the write record holds a pointer to it until setDescriptor
        // returns.
        VkAccelerationStructureKHR none = VK_NULL_HANDLE;
        VkWriteDescriptorSetAccelerationStructureKHR structureWrite = {};
        structureWrite.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR;
        structureWrite.accelerationStructureCount = 1;
        structureWrite.pAccelerationStructures = &none;
        setDescriptor(descriptorIndex, nullptr, nullptr, nullptr, &structureWrite);
        break;
    }
    // Any other descriptor type is left unwritten.
    default: break;
    }
}

void VulkanDescriptorSet::setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                                    const RenderBufferStructuredView* bufferStructuredView,
                                    const RenderBufferFormattedView* bufferFormattedView) {
    if (!checkIndex(descriptorIndex)) {
        return;
    }
    if (buffer == nullptr) {
        clearDescriptor(descriptorIndex);
        return;
    }
    const auto* vulkanBuffer = static_cast<const VulkanBuffer*>(buffer);
    VkDescriptorBufferInfo bufferInfo = {};
    bufferInfo.buffer = vulkanBuffer->vk;
    // The structured offset applies only when there is no formatted view, because texel-buffer
    // types take their range from the view. For example, firstElement 10 with stride 16 gives
    // offset 160.
    if (bufferStructuredView != nullptr && bufferFormattedView == nullptr) {
        bufferInfo.offset = uint64_t(bufferStructuredView->firstElement) * bufferStructuredView->structureByteStride;
    }
    // A bufferSize of 0 selects the size from the buffer's desc.
    bufferInfo.range = bufferSize != 0 ? bufferSize : vulkanBuffer->desc.size;
    // Both the buffer info and the texel view are passed; the binding's type decides which one
    // Vulkan reads.
    VkBufferView texelView = VK_NULL_HANDLE;
    if (bufferFormattedView != nullptr) {
        texelView = static_cast<const VulkanBufferFormattedView*>(bufferFormattedView)->vk;
    }
    setDescriptor(descriptorIndex, &bufferInfo, nullptr, &texelView, nullptr);
}

void VulkanDescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture* texture,
                                     RenderTextureLayout textureLayout, const RenderTextureView* textureView) {
    if (!checkIndex(descriptorIndex)) {
        return;
    }
    if (texture == nullptr) {
        clearDescriptor(descriptorIndex);
        return;
    }
    VkDescriptorImageInfo imageInfo = {};
    // An explicit view wins; otherwise the texture's own imageView is used.
    imageInfo.imageView = textureView != nullptr ? static_cast<const VulkanTextureView*>(textureView)->vk
                                                 : static_cast<const VulkanTexture*>(texture)->imageView;
    // The caller's layout is translated as is and must be the layout the image is in when the set
    // is used.
    imageInfo.imageLayout = toVk(textureLayout);
    setDescriptor(descriptorIndex, nullptr, &imageInfo, nullptr, nullptr);
}

void VulkanDescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) {
    if (!checkIndex(descriptorIndex)) {
        return;
    }
    if (sampler == nullptr) {
        clearDescriptor(descriptorIndex);
        return;
    }
    VkDescriptorImageInfo imageInfo = {};
    imageInfo.sampler = static_cast<const VulkanSampler*>(sampler)->vk;
    // Sampler descriptors read only the sampler field.
    imageInfo.imageLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    setDescriptor(descriptorIndex, nullptr, &imageInfo, nullptr, nullptr);
}

void VulkanDescriptorSet::setAccelerationStructure(uint32_t descriptorIndex,
                                                   const RenderAccelerationStructure* accelerationStructure) {
    if (!checkIndex(descriptorIndex)) {
        return;
    }
    if (accelerationStructure == nullptr) {
        clearDescriptor(descriptorIndex);
        return;
    }
    // Acceleration structures go through the pNext chain, with a count matching the write's
    // descriptorCount of 1.
    VkWriteDescriptorSetAccelerationStructureKHR structureWrite = {};
    structureWrite.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR;
    structureWrite.accelerationStructureCount = 1;
    structureWrite.pAccelerationStructures =
        &static_cast<const VulkanAccelerationStructure*>(accelerationStructure)->vk;
    setDescriptor(descriptorIndex, nullptr, nullptr, nullptr, &structureWrite);
}

} // namespace sorvo
