#pragma once

#include <memory>
#include <vector>

#include "sorvo_window/sdl_window.h"
#include "vulkan_common.h"

namespace sorvo {

struct VulkanCommandQueue;
struct VulkanTexture;

// Image count for a request: at least the surface's minimum, at most its
// maximum, where a maximum of 0 means no limit.
uint32_t vulkanSwapChainImageCount(uint32_t requested, uint32_t minImageCount, uint32_t maxImageCount);

// Image extent for a window size inside the surface's limits; the minimum wins
// over the maximum.
VkExtent2D vulkanSwapChainExtent(uint32_t width, uint32_t height, const VkSurfaceCapabilitiesKHR& capabilities);

struct VulkanSwapChain : RenderSwapChain {
    RenderSwapChainDesc desc;
    VkSwapchainKHR vk = VK_NULL_HANDLE;
    VulkanCommandQueue* commandQueue = nullptr;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    std::unique_ptr<SDLWindow> windowWrapper;
    uint32_t width = 0;
    uint32_t height = 0;
    VkSwapchainCreateInfoKHR createInfo = {};
    VkSurfaceFormatKHR pickedSurfaceFormat = {};
    VkPresentModeKHR createdPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkPresentModeKHR requiredPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkCompositeAlphaFlagBitsKHR pickedAlphaFlag = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    std::vector<std::unique_ptr<VulkanTexture>> textures;
    uint64_t currentPresentId = 0;
    bool immediatePresentModeSupported = false;
    // Construction reached the end: surface, format and alpha mode chosen.
    bool constructed = false;

    VulkanSwapChain(VulkanCommandQueue* commandQueue, const RenderSwapChainDesc& desc);
    ~VulkanSwapChain() override;
    bool present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount) override;
    void wait() override;
    bool resize() override;
    bool needsResize() const override;
    void setVsyncEnabled(bool vsyncEnabled) override;
    bool isVsyncEnabled() const override;
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    RenderTexture* getTexture(uint32_t textureIndex) override;
    uint32_t getTextureCount() const override { return desc.textureCount; }
    bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) override;
    RenderWindow getWindow() const override { return desc.renderWindow; }
    bool isEmpty() const override;
    uint32_t getRefreshRate() const override;
    bool isValid() const override { return constructed; }

    void getWindowSize(uint32_t& width, uint32_t& height) const;
    void releaseImageViews();
    void releaseSwapChain();
};

} // namespace sorvo
