/*
 * Builds a Vulkan presentation chain for an SDL window on a command queue's device and wraps the
 * chain's images as textures. The constructor creates the surface and checks that the queue family
 * can present. It also settles the alpha mode, image count and surface format, but creates no
 * VkSwapchainKHR. resize builds or rebuilds the chain from the current window size and the
 * required present mode, and needsResize tells the caller when to call it again. Each frame the
 * caller acquires an index with acquireTexture, renders into getTexture(index), presents, and may
 * call wait; every queue use takes the queue's mutex.
 */
#include "vulkan_swap_chain.h"

#include <SDL2/SDL_vulkan.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vulkan_commands.h"
#include "vulkan_device.h"
#include "vulkan_resources.h"

namespace sorvo {

// Raises the request to the surface minimum, then caps it at the maximum unless the maximum is 0;
// a maximum below the minimum is lifted to it. Example: requested 2, min 3, max 8 gives 3;
// requested 10, min 2, max 0 gives 10; requested 10, min 2, max 4 gives 4.
uint32_t vulkanSwapChainImageCount(uint32_t requested, uint32_t minImageCount, uint32_t maxImageCount) {
    const uint32_t count = std::max(requested, minImageCount);
    return maxImageCount == 0 ? count : std::min(count, std::max(maxImageCount, minImageCount));
}

// Each axis is first capped at the maximum and then raised to the minimum. Example: width 3000
// with limits 1..2560 gives 2560; height 0 with limits 1..1440 gives 1.
VkExtent2D vulkanSwapChainExtent(uint32_t width, uint32_t height, const VkSurfaceCapabilitiesKHR& capabilities) {
    auto clampExtent = [](uint32_t value, uint32_t minimum, uint32_t maximum) {
        return std::max(std::min(value, maximum), minimum);
    };
    return {clampExtent(width, capabilities.minImageExtent.width, capabilities.maxImageExtent.width),
            clampExtent(height, capabilities.minImageExtent.height, capabilities.maxImageExtent.height)};
}

// Every early return below leaves constructed false, so isValid reports failure and resize refuses
// to run; the first chain is built by the first resize, not here.
VulkanSwapChain::VulkanSwapChain(VulkanCommandQueue* commandQueue, const RenderSwapChainDesc& desc)
    : desc(desc), commandQueue(commandQueue) {
    VulkanDevice* device = commandQueue->device;
    auto* window = static_cast<SDL_Window*>(desc.renderWindow.window);
    // Made before any check can return, so getRefreshRate, which falls back to the window when no
    // chain exists, always has a wrapper; building it may block until the event thread has read
    // the window.
    windowWrapper = std::make_unique<SDLWindow>(window);

    // The surface comes from SDL, for whatever window system it drives.
    if (window == nullptr || !SDL_Vulkan_CreateSurface(window, device->renderInterface->instance, &surface)) {
        fprintf(stderr, "SDL_Vulkan_CreateSurface failed with error %s.\n", SDL_GetError());
        // Reset so the destructor skips vkDestroySurfaceKHR for a surface that was never made.
        surface = VK_NULL_HANDLE;
        return;
    }

    // Presents must go to this queue's family, so a family that cannot present to the surface
    // stops construction here.
    VkBool32 supported = VK_FALSE;
    VkResult res =
        vkGetPhysicalDeviceSurfaceSupportKHR(device->physicalDevice, commandQueue->familyIndex, surface, &supported);
    if (res != VK_SUCCESS) {
        printVkFailure("vkGetPhysicalDeviceSurfaceSupportKHR", res);
        return;
    }
    if (!supported) {
        fprintf(stderr, "Command queue does not support present.\n");
        return;
    }

    VkSurfaceCapabilitiesKHR capabilities = {};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface, &capabilities);
    // Opaque is preferred and inherit is the fallback; a surface offering neither stops
    // construction.
    if (capabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) {
        pickedAlphaFlag = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    } else if (capabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR) {
        pickedAlphaFlag = VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    } else {
        fprintf(stderr, "No known supported alpha compositing mode\n");
        return;
    }

    // The stored request becomes a count the surface accepts; resize passes it as minImageCount
    // and then overwrites it with the count the driver actually returned.
    this->desc.textureCount =
        vulkanSwapChainImageCount(desc.textureCount, capabilities.minImageCount, capabilities.maxImageCount);

    // Each query follows the two-call pattern: first the count, then the array filled to that
    // size.
    uint32_t formatCount = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &formatCount, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(formatCount);
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &formatCount, formats.data());
    uint32_t modeCount = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, surface, &modeCount, nullptr);
    std::vector<VkPresentModeKHR> modes(modeCount);
    vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, surface, &modeCount, modes.data());
    // Only immediate mode is recorded; without it setVsyncEnabled stays on FIFO, which every
    // Vulkan surface must support.
    immediatePresentModeSupported = std::find(modes.begin(), modes.end(), VK_PRESENT_MODE_IMMEDIATE_KHR) != modes.end();

    // The surface must list exactly the requested format; the color space comes from the first
    // matching entry, and no substitute format is tried.
    const VkFormat wanted = toVk(desc.format);
    auto picked = std::find_if(formats.begin(), formats.end(),
                               [wanted](const VkSurfaceFormatKHR& format) { return format.format == wanted; });
    if (picked == formats.end()) {
        fprintf(stderr, "No compatible surface formats were found.\n");
        return;
    }
    pickedSurfaceFormat = *picked;

    // Sets requiredPresentMode to FIFO, which matches the initial createdPresentMode, so the mode
    // alone does not trigger needsResize.
    setVsyncEnabled(true);
    // Registration and the constructed flag happen only after every step above has succeeded.
    commandQueue->swapChains.insert(this);
    constructed = true;
}

// Tear-down order is queue idle, views, chain, surface; Vulkan requires a surface's swapchains to
// be destroyed before the surface. The textures wrap images the chain owns, so clearing them
// afterwards only frees the wrappers.
VulkanSwapChain::~VulkanSwapChain() {
    VulkanDevice* device = commandQueue->device;
    // Presents still in flight read the images and wait on their semaphores;
    // let them finish so that the caller may destroy those next.
    if (vk != VK_NULL_HANDLE && commandQueue->queue != nullptr) {
        // The queue mutex serialises this wait with present and other users of the same VkQueue,
        // since Vulkan requires external synchronisation of queue access.
        std::lock_guard lock(*commandQueue->queue->mutex);
        vkQueueWaitIdle(commandQueue->queue->vk);
    }
    releaseImageViews();
    releaseSwapChain();
    if (surface != VK_NULL_HANDLE) {
        vkDestroySurfaceKHR(device->renderInterface->instance, surface, nullptr);
    }
    commandQueue->swapChains.erase(this);
    textures.clear();
    windowWrapper.reset();
}

// Negative sizes are clamped to 0, which resize and needsResize treat as a window with no area.
void VulkanSwapChain::getWindowSize(uint32_t& windowWidth, uint32_t& windowHeight) const {
    SDLWindowAttributes attributes;
    windowWrapper->getWindowAttributes(&attributes);
    windowWidth = static_cast<uint32_t>(std::max(attributes.width, 0));
    windowHeight = static_cast<uint32_t>(std::max(attributes.height, 0));
}

// Returns false and keeps the current chain when construction failed, the window has no area, or
// creation fails; returns true only once the new chain and its texture wrappers are in place.
// Pointers from getTexture taken before a successful call refer to destroyed wrappers.
bool VulkanSwapChain::resize() {
    if (!constructed) {
        return false;
    }
    VulkanDevice* device = commandQueue->device;
    uint32_t windowWidth = 0;
    uint32_t windowHeight = 0;
    getWindowSize(windowWidth, windowHeight);
    // The zero size is stored so isEmpty turns true, while the current chain stays and no zero
    // extent is ever requested.
    if (windowWidth == 0 || windowHeight == 0) {
        width = windowWidth;
        height = windowHeight;
        return false;
    }

    VkSurfaceCapabilitiesKHR capabilities = {};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface, &capabilities);
    // The stored width and height become this clamped extent, which can differ from the window's
    // pixel size.
    const VkExtent2D extent = vulkanSwapChainExtent(windowWidth, windowHeight, capabilities);

    createInfo = {};
    createInfo.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    createInfo.surface = surface;
    createInfo.minImageCount = desc.textureCount;
    createInfo.imageFormat = pickedSurfaceFormat.format;
    createInfo.imageColorSpace = pickedSurfaceFormat.colorSpace;
    createInfo.imageExtent = extent;
    createInfo.imageArrayLayers = 1;
    // Besides rendering, the images can be sampled and can be the target of transfer copies.
    createInfo.imageUsage =
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    createInfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // Identity transform: images are presented unrotated whatever the surface's current transform
    // is.
    createInfo.preTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    createInfo.compositeAlpha = pickedAlphaFlag;
    createInfo.presentMode = requiredPresentMode;
    createInfo.clipped = VK_TRUE;
    // Handing over the current chain (null on the first call) lets the driver reuse its resources;
    // the old chain is still destroyed below by releaseSwapChain.
    createInfo.oldSwapchain = vk;

    // The old chain and its images stay untouched until the new one is
    // complete, so a failure leaves the caller with what it had.
    VkSwapchainKHR created = VK_NULL_HANDLE;
    VkResult res = vkCreateSwapchainKHR(device->vk, &createInfo, nullptr, &created);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateSwapchainKHR", res);
        return false;
    }

    uint32_t imageCount = 0;
    res = vkGetSwapchainImagesKHR(device->vk, created, &imageCount, nullptr);
    std::vector<VkImage> images(imageCount);
    if (res == VK_SUCCESS) {
        res = vkGetSwapchainImagesKHR(device->vk, created, &imageCount, images.data());
    }
    // More images than requested are accepted; fewer, or a failed query, destroys only the new
    // chain, so the old one keeps working.
    if (res != VK_SUCCESS || imageCount < desc.textureCount) {
        if (res != VK_SUCCESS) {
            printVkFailure("vkGetSwapchainImagesKHR", res);
        } else {
            fprintf(stderr, "Image count differs from the texture count.\n");
        }
        vkDestroySwapchainKHR(device->vk, created, nullptr);
        return false;
    }

    // The old chain's images may still be in use by presents in flight.
    {
        // Waiting under the queue mutex ensures no present using the old images runs while their
        // views and chain are destroyed.
        std::lock_guard lock(*commandQueue->queue->mutex);
        vkQueueWaitIdle(commandQueue->queue->vk);
    }
    releaseImageViews();
    releaseSwapChain();
    vk = created;
    // Recorded so needsResize can tell when setVsyncEnabled later asks for a different mode.
    createdPresentMode = requiredPresentMode;
    width = extent.width;
    height = extent.height;
    // The real count replaces the request: asking for 3 and receiving 4 makes getTextureCount
    // return 4, and 4 becomes minImageCount on the next resize.
    desc.textureCount = imageCount;

    textures.resize(imageCount);
    for (uint32_t i = 0; i < imageCount; i++) {
        // Each wrapper borrows the chain's image through the non-owning constructor; desc, format
        // and subresource range are filled in by hand so createImageView builds the view from
        // them.
        textures[i] = std::make_unique<VulkanTexture>(device, images[i]);
        VulkanTexture& texture = *textures[i];
        texture.desc = RenderTextureDesc::Texture2D(width, height, 1, desc.format, RenderTextureFlag::RENDER_TARGET);
        texture.imageFormat = pickedSurfaceFormat.format;
        texture.fillSubresourceRange();
        texture.createImageView(pickedSurfaceFormat.format);
    }
    return true;
}

// True when no chain exists yet, or when the window's pixel size or the required present mode
// differs from what the current chain was built with.
bool VulkanSwapChain::needsResize() const {
    if (vk == VK_NULL_HANDLE) {
        return true;
    }
    uint32_t windowWidth = 0;
    uint32_t windowHeight = 0;
    getWindowSize(windowWidth, windowHeight);
    if (windowWidth == 0 || windowHeight == 0) {
        // Nothing to draw into; the existing chain waits for the window.
        return false;
    }
    return windowWidth != width || windowHeight != height || requiredPresentMode != createdPresentMode;
}

// Only records the wish; the chain switches modes at the next resize, which needsResize then asks
// for. Without immediate support, turning vsync off keeps FIFO.
void VulkanSwapChain::setVsyncEnabled(bool vsyncEnabled) {
    requiredPresentMode =
        (!vsyncEnabled && immediatePresentModeSupported) ? VK_PRESENT_MODE_IMMEDIATE_KHR : VK_PRESENT_MODE_FIFO_KHR;
}

// Reports the mode of the chain as built, not the requested one, so it lags setVsyncEnabled until
// the next successful resize.
bool VulkanSwapChain::isVsyncEnabled() const {
    return createdPresentMode == VK_PRESENT_MODE_MAILBOX_KHR || createdPresentMode == VK_PRESENT_MODE_FIFO_KHR;
}

// An out-of-range index yields nullptr.
RenderTexture* VulkanSwapChain::getTexture(uint32_t textureIndex) {
    return textureIndex < textures.size() ? textures[textureIndex].get() : nullptr;
}

// Waits with no practical timeout until an image is available and signals the given semaphore when
// it can be written; no fence is used. A suboptimal result still yields a usable index and counts
// as success.
bool VulkanSwapChain::acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) {
    if (vk == VK_NULL_HANDLE) {
        return false;
    }
    const VkResult res =
        vkAcquireNextImageKHR(commandQueue->device->vk, vk, UINT64_MAX,
                              static_cast<VulkanCommandSemaphore*>(signalSemaphore)->vk, VK_NULL_HANDLE, textureIndex);
    return res == VK_SUCCESS || res == VK_SUBOPTIMAL_KHR;
}

bool VulkanSwapChain::present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores,
                              uint32_t waitSemaphoreCount) {
    if (vk == VK_NULL_HANDLE) {
        return false;
    }
    // One buffer per calling thread, so presents from different threads never share it and its
    // capacity is reused across frames.
    thread_local std::vector<VkSemaphore> waits;
    waits.clear();
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        waits.push_back(static_cast<VulkanCommandSemaphore*>(waitSemaphores[i])->vk);
    }
    VkPresentInfoKHR presentInfo = {};
    presentInfo.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    presentInfo.waitSemaphoreCount = static_cast<uint32_t>(waits.size());
    presentInfo.pWaitSemaphores = waits.empty() ? nullptr : waits.data();
    presentInfo.swapchainCount = 1;
    presentInfo.pSwapchains = &vk;
    presentInfo.pImageIndices = &textureIndex;

    // With present waits enabled, presents are numbered 1, 2, 3 and so on; wait uses these ids to
    // bound how many presents are outstanding.
    VkPresentIdKHR presentId = {};
    if (desc.presentWaitEnabled) {
        currentPresentId++;
        presentId.sType = VK_STRUCTURE_TYPE_PRESENT_ID_KHR;
        presentId.swapchainCount = 1;
        presentId.pPresentIds = &currentPresentId;
        presentInfo.pNext = &presentId;
    }

    VkResult res;
    {
        std::lock_guard lock(*commandQueue->queue->mutex);
        res = vkQueuePresentKHR(commandQueue->queue->vk, &presentInfo);
    }
    // Unlike acquireTexture, a suboptimal present returns false.
    return res == VK_SUCCESS;
}

// Waits until the present latency - 1 before the newest has completed, leaving at most latency - 1
// in flight. Example: latency 2 and currentPresentId 10 wait for id 9; latency 1 waits for id 10
// itself. The timeout is in nanoseconds, so 100 ms, and the result is ignored.
void VulkanSwapChain::wait() {
    const uint64_t latency = desc.maxFrameLatency;
    if (vk == VK_NULL_HANDLE || !desc.presentWaitEnabled || latency == 0 || currentPresentId < latency) {
        return;
    }
    vkWaitForPresentKHR(commandQueue->device->vk, vk, currentPresentId - (latency - 1), 100000000ull);
}

// Also true while the window is minimised, since resize stores a zero size then.
bool VulkanSwapChain::isEmpty() const { return vk == VK_NULL_HANDLE || width == 0 || height == 0; }

uint32_t VulkanSwapChain::getRefreshRate() const {
    // Without the display-timing extension there is no call to make; the
    // window system's own figure for the display is the next best answer.
    if (vk == VK_NULL_HANDLE || !commandQueue->device->capabilities.displayTiming) {
        return static_cast<uint32_t>(std::max(windowWrapper->getRefreshRate(), 0));
    }
    VkRefreshCycleDurationGOOGLE duration = {};
    const VkResult res = vkGetRefreshCycleDurationGOOGLE(commandQueue->device->vk, vk, &duration);
    if (res != VK_SUCCESS) {
        printVkFailure("vkGetRefreshCycleDurationGOOGLE", res);
        // A failed query reports 0 rather than falling back to the window's rate.
        return 0;
    }
    // refreshDuration is in nanoseconds: 16,666,667 ns gives 1e9 / 16666667, about 60.0, rounded
    // to 60.
    return static_cast<uint32_t>(std::lround(1.0e9 / static_cast<double>(duration.refreshDuration)));
}

// Destroys only the views; the wrappers stay in place until resize replaces them.
void VulkanSwapChain::releaseImageViews() {
    for (auto& texture : textures) {
        if (texture) {
            texture->releaseImageView();
        }
    }
}

// Clearing vk makes a second call a no-op, and acquireTexture and present then return false.
void VulkanSwapChain::releaseSwapChain() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroySwapchainKHR(commandQueue->device->vk, vk, nullptr);
        vk = VK_NULL_HANDLE;
    }
}

} // namespace sorvo
