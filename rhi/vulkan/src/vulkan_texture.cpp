/*
 * Creates Vulkan images for textures and the image views that read them. A texture either
 * allocates and owns its image through the device allocator, planned by planVulkanImage, or wraps
 * an image owned elsewhere. A wrapped image must be described by its creator before
 * fillSubresourceRange and createImageView, as the swap chain does. Each texture keeps one default
 * view over all its mips and layers. VulkanTextureView adds views over a chosen mip and layer
 * range with their own format and swizzle; it keeps a raw pointer to its texture and uses that
 * texture's device, so the texture must outlive it.
 */
#include <algorithm>

#include "vulkan_device.h"
#include "vulkan_resources.h"

namespace sorvo {

// Every image can be a transfer source, a transfer destination and sampled; the flags add
// attachment or storage usage, and cube textures get the cube-compatible flag that Vulkan needs
// before a cube view can be made. Sample-location compatibility is requested only for depth
// targets that enable sample locations.
VkImageCreateInfo planVulkanImage(const RenderTextureDesc& desc) {
    VkImageCreateInfo imageInfo = {};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = toVkImageType(desc.dimension);
    imageInfo.format = toVk(desc.format);
    imageInfo.extent = {desc.width, desc.height, desc.depth};
    imageInfo.mipLevels = desc.mipLevels;
    imageInfo.arrayLayers = desc.arraySize;
    imageInfo.samples = toVkSampleCount(desc.multisampling.sampleCount);
    imageInfo.tiling = toVk(desc.textureArrangement);
    imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    imageInfo.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    if (desc.flags & RenderTextureFlag::RENDER_TARGET) imageInfo.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (desc.flags & RenderTextureFlag::DEPTH_TARGET) imageInfo.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    if (desc.flags & RenderTextureFlag::STORAGE) imageInfo.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    if (desc.flags & RenderTextureFlag::CUBE) imageInfo.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    if (desc.multisampling.sampleLocationsEnabled && (desc.flags & RenderTextureFlag::DEPTH_TARGET)) {
        imageInfo.flags |= VK_IMAGE_CREATE_SAMPLE_LOCATIONS_COMPATIBLE_DEPTH_BIT_EXT;
    }
    return imageInfo;
}

// Default view type from the texture's own dimension: 1D and 2D become array types when arraySize
// exceeds 1, so a 2D texture with 6 layers gets a 2D array view; 3D never does. Unknown values are
// reported and treated as 2D.
VkImageViewType vulkanTextureViewType(RenderTextureDimension dimension, uint32_t arraySize) {
    switch (dimension) {
    case RenderTextureDimension::TEXTURE_1D: return arraySize > 1 ? VK_IMAGE_VIEW_TYPE_1D_ARRAY : VK_IMAGE_VIEW_TYPE_1D;
    case RenderTextureDimension::TEXTURE_2D: return arraySize > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    case RenderTextureDimension::TEXTURE_3D: return VK_IMAGE_VIEW_TYPE_3D;
    default:
        printUnknownValue("RenderTextureDimension", static_cast<uint32_t>(dimension), "TEXTURE_2D");
        return arraySize > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    }
}

// For cube views the layer count chooses between one cube and a cube array: 6 layers give a cube,
// 12 give a cube array.
VkImageViewType vulkanViewType(RenderTextureViewDimension dimension, uint32_t layerCount) {
    switch (dimension) {
    case RenderTextureViewDimension::TEXTURE_1D:
        return layerCount > 1 ? VK_IMAGE_VIEW_TYPE_1D_ARRAY : VK_IMAGE_VIEW_TYPE_1D;
    case RenderTextureViewDimension::TEXTURE_2D:
        return layerCount > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    case RenderTextureViewDimension::TEXTURE_3D: return VK_IMAGE_VIEW_TYPE_3D;
    case RenderTextureViewDimension::TEXTURE_CUBE:
        return layerCount > 6 ? VK_IMAGE_VIEW_TYPE_CUBE_ARRAY : VK_IMAGE_VIEW_TYPE_CUBE;
    default:
        printUnknownValue("RenderTextureViewDimension", static_cast<uint32_t>(dimension), "TEXTURE_2D");
        return layerCount > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    }
}

// On allocation failure vk is left null and no view is made. committed asks for memory dedicated
// to this image, a given pool supplies the memory, and device-local memory is preferred but not
// required.
VulkanTexture::VulkanTexture(VulkanDevice* device, VulkanPool* pool, const RenderTextureDesc& desc)
    : device(device), pool(pool), ownership(true), desc(desc) {
    const VkImageCreateInfo imageInfo = planVulkanImage(desc);
    vkalloc::AllocationCreateInfo allocationCreateInfo;
    allocationCreateInfo.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    allocationCreateInfo.pool = pool != nullptr ? pool->vk : nullptr;
    if (desc.committed) {
        allocationCreateInfo.flags |= vkalloc::AllocationFlag::DEDICATED_MEMORY;
    }
    const VkResult res =
        device->allocator->createImage(imageInfo, allocationCreateInfo, &vk, &allocation, &allocationInfo);
    if (res != VK_SUCCESS) {
        printVkFailure("vmaCreateImage", res);
        vk = VK_NULL_HANDLE;
        allocation = nullptr;
        return;
    }
    imageFormat = imageInfo.format;
    fillSubresourceRange();
    createImageView(imageFormat);
}

// Borrowing constructor: the image is never destroyed with the wrapper. Only the sample count is
// set; the caller fills in the rest of desc before building the view.
VulkanTexture::VulkanTexture(VulkanDevice* device, VkImage image) : vk(image), device(device), ownership(false) {
    desc.multisampling.sampleCount = 1;
}

// The view is destroyed first because it refers to the image.
VulkanTexture::~VulkanTexture() {
    releaseImageView();
    if (ownership && vk != VK_NULL_HANDLE) {
        device->allocator->destroyImage(vk, allocation);
    }
}

// Depth targets include the stencil aspect only for D32_FLOAT_S8_UINT; everything else is treated
// as color.
VkImageAspectFlags VulkanTexture::aspectFlags() const {
    if (desc.flags & RenderTextureFlag::DEPTH_TARGET) {
        return desc.format == RenderFormat::D32_FLOAT_S8_UINT
                   ? (VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT)
                   : VK_IMAGE_ASPECT_DEPTH_BIT;
    }
    return VK_IMAGE_ASPECT_COLOR_BIT;
}

void VulkanTexture::fillSubresourceRange() {
    // Views read one aspect at a time, so the texture's own view of a depth
    // target covers depth only.
    imageSubresourceRange.aspectMask =
        (desc.flags & RenderTextureFlag::DEPTH_TARGET) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    imageSubresourceRange.baseMipLevel = 0;
    // All mips and all layers, so the default view covers the whole image.
    imageSubresourceRange.levelCount = desc.mipLevels;
    imageSubresourceRange.baseArrayLayer = 0;
    imageSubresourceRange.layerCount = desc.arraySize;
}

// The format is a parameter so the swap chain can pass its surface's VkFormat. On failure
// imageView stays null and the texture has no default view.
void VulkanTexture::createImageView(VkFormat format) {
    VkImageViewCreateInfo viewInfo = {};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = vk;
    viewInfo.viewType = vulkanTextureViewType(desc.dimension, desc.arraySize);
    viewInfo.format = format;
    viewInfo.subresourceRange = imageSubresourceRange;
    const VkResult res = vkCreateImageView(device->vk, &viewInfo, nullptr, &imageView);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateImageView", res);
        imageView = VK_NULL_HANDLE;
    }
}

// Clearing the handle makes repeated calls, such as from resize and then the destructor, do
// nothing.
void VulkanTexture::releaseImageView() {
    if (imageView != VK_NULL_HANDLE) {
        vkDestroyImageView(device->vk, imageView, nullptr);
        imageView = VK_NULL_HANDLE;
    }
}

std::unique_ptr<RenderTextureView> VulkanTexture::createTextureView(const RenderTextureViewDesc& viewDesc) {
    return std::make_unique<VulkanTextureView>(this, viewDesc);
}

void VulkanTexture::setName(const std::string&) {}

// A nonzero aspect replaces the default, which is depth for depth targets and color otherwise, for
// example to read stencil.
VulkanTextureView::VulkanTextureView(const VulkanTexture* texture, const RenderTextureViewDesc& desc,
                                     VkImageAspectFlags aspect)
    : texture(texture), desc(desc) {
    // Unsigned arithmetic: "all" (0xFFFFFFFF) takes the rest.
    levelCount = std::min(texture->desc.mipLevels - desc.mipSlice, desc.mipLevels);
    // Example: 8 mips from mipSlice 2 asking for all give 6 levels; 12 layers from arrayIndex 6
    // asking for 3 give 3.
    layerCount = std::min(texture->desc.arraySize - desc.arrayIndex, desc.arraySize);

    VkImageViewCreateInfo viewInfo = {};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = texture->vk;
    // The type follows the clamped layer count, so a one-layer view of an array texture is plain
    // 2D.
    viewInfo.viewType = vulkanViewType(desc.dimension, layerCount);
    // The view's format comes from the view description and may differ from the image's format.
    viewInfo.format = toVk(desc.format);
    viewInfo.components = {toVk(desc.componentMapping.r), toVk(desc.componentMapping.g), toVk(desc.componentMapping.b),
                           toVk(desc.componentMapping.a)};
    const VkImageAspectFlags samplingAspect =
        (texture->desc.flags & RenderTextureFlag::DEPTH_TARGET) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    viewInfo.subresourceRange.aspectMask = aspect != 0 ? aspect : samplingAspect;
    viewInfo.subresourceRange.baseMipLevel = desc.mipSlice;
    viewInfo.subresourceRange.levelCount = levelCount;
    viewInfo.subresourceRange.baseArrayLayer = desc.arrayIndex;
    viewInfo.subresourceRange.layerCount = layerCount;
    const VkResult res = vkCreateImageView(texture->device->vk, &viewInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateImageView", res);
        vk = VK_NULL_HANDLE;
    }
}

// Uses the texture's device, so the texture must still exist when its view is destroyed.
VulkanTextureView::~VulkanTextureView() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyImageView(texture->device->vk, vk, nullptr);
    }
}

} // namespace sorvo
