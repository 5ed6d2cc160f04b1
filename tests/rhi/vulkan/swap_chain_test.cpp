/*
 * Runs the Vulkan swap chain against a real resizable SDL window on X11, presenting whole frames
 * through SwapChainFrames. The fixture opens video and the window before the device fixture.
 * frame() pumps window events before each acquire, submit and present so that size changes reach
 * the chain. Tests check frame counts, resizing to follow the window, vsync toggles that take
 * effect only once the chain is rebuilt, image-count clamping against the surface's limits, and
 * the reported refresh rate.
 */
#include <SDL2/SDL.h>

#include "../sdl_video.h"

#include "sorvo_window/main_thread_tasks.h"
#include "swap_chain_frames.h"
#include "vulkan_backend_fixture.h"
#include "vulkan_resources.h"
#include "vulkan_swap_chain.h"

namespace sorvo::test {
namespace {

// A real window under the virtual X server, presented to through lavapipe's
// X11 surface with the validation layer on.
class SwapChainTest : public VulkanBackendTest, public SwapChainFrames {
protected:
    // The window exists and the main thread is recorded before VulkanTest::SetUp runs. The failure
    // message names the active video driver.
    void SetUp() override {
        ASSERT_TRUE(initX11Video()) << SDL_GetError();
        window = SDL_CreateWindow("sorvo swap chain test", 0, 0, 256, 192, SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window, nullptr) << SDL_GetError() << " (driver " << SDL_GetCurrentVideoDriver() << ")";
        MainThreadTasks::instance().setMainThread();
        SDL_PumpEvents();
        VulkanTest::SetUp();
    }

    // Frame objects go before the device fixture tears down, and the window and SDL go last.
    void TearDown() override {
        destroyFrames();
        VulkanTest::TearDown();
        SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // Unlike the Metal fixture, no view is set and presentWaitEnabled keeps its default. The
    // acquire semaphore is made only once the chain is valid.
    void createSwapChain(uint32_t textureCount) {
        RenderSwapChainDesc desc;
        desc.renderWindow.window = window;
        desc.format = RenderFormat::B8G8R8A8_UNORM;
        desc.textureCount = textureCount;
        swapChain = queue->createSwapChain(desc);
        ASSERT_TRUE(swapChain->isValid());
        acquireSemaphore = device->createCommandSemaphore();
    }

    bool frame(uint32_t number) {
        SDL_PumpEvents();
        return SwapChainFrames::frame(*this, number);
    }

    VulkanSwapChain* vulkanSwapChain() const { return static_cast<VulkanSwapChain*>(swapChain.get()); }

    // Queries the surface directly so tests can compare the chain's image count with the driver's
    // limits.
    VkSurfaceCapabilitiesKHR surfaceCapabilities() const {
        VkSurfaceCapabilitiesKHR capabilities = {};
        vkGetPhysicalDeviceSurfaceCapabilitiesKHR(vulkanDevice()->physicalDevice, vulkanSwapChain()->surface,
                                                  &capabilities);
        return capabilities;
    }

    SDL_Window* window = nullptr;
};

TEST_F(SwapChainTest, PresentsThreeHundredFrames) {
    createSwapChain(3);
    // A new chain starts empty and asking for a resize. After the frames it has the window's 256
    // by 192 and no longer needs one.
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_TRUE(swapChain->needsResize());
    EXPECT_TRUE(swapChain->isVsyncEnabled());
    int presented = 0;
    for (uint32_t i = 0; i < 300; i++) {
        presented += frame(i) ? 1 : 0;
    }
    EXPECT_EQ(presented, 300);
    EXPECT_EQ(swapChain->getWidth(), 256u);
    EXPECT_EQ(swapChain->getHeight(), 192u);
    EXPECT_FALSE(swapChain->needsResize());
    // The present id is still 0 after 300 frames, with presentWaitEnabled left at its default.
    EXPECT_EQ(vulkanSwapChain()->currentPresentId, 0u);
    EXPECT_EQ(swapChain->getWindow().window, window);
}

TEST_F(SwapChainTest, ResizeFollowsTheWindow) {
    createSwapChain(3);
    for (uint32_t i = 0; i < 5; i++) {
        ASSERT_TRUE(frame(i));
    }
    RenderTexture* before = swapChain->getTexture(0);
    ASSERT_NE(before, nullptr);

    // Resizing and pumping events marks the chain for a resize. The frames that follow carry it
    // out, leaving image 0 at 320 wide with an image view.
    SDL_SetWindowSize(window, 320, 240);
    for (int i = 0; i < 20; i++) {
        SDL_PumpEvents();
    }
    EXPECT_TRUE(swapChain->needsResize());
    for (uint32_t i = 0; i < 30; i++) {
        ASSERT_TRUE(frame(i));
    }
    EXPECT_EQ(swapChain->getWidth(), 320u);
    EXPECT_EQ(swapChain->getHeight(), 240u);
    EXPECT_FALSE(swapChain->needsResize());
    const auto* image = static_cast<const VulkanTexture*>(swapChain->getTexture(0));
    EXPECT_EQ(image->desc.width, 320u);
    EXPECT_NE(image->imageView, VK_NULL_HANDLE);
}

TEST_F(SwapChainTest, VsyncToggleRecreatesTheChain) {
    createSwapChain(3);
    for (uint32_t i = 0; i < 5; i++) {
        ASSERT_TRUE(frame(i));
    }
    // Turning vsync off only requests a change. The chain keeps reporting vsync on, and it asks
    // for a resize only if the immediate present mode is supported. After more frames it reports
    // vsync off exactly when that mode was available.
    swapChain->setVsyncEnabled(false);
    const bool immediate = vulkanSwapChain()->immediatePresentModeSupported;
    // Until the next resize the chain reports the mode it was made with.
    EXPECT_TRUE(swapChain->isVsyncEnabled());
    EXPECT_EQ(swapChain->needsResize(), immediate);
    for (uint32_t i = 0; i < 20; i++) {
        ASSERT_TRUE(frame(i));
    }
    EXPECT_EQ(swapChain->isVsyncEnabled(), !immediate);
    // Turning vsync back on ends with vsync reported and no resize pending.
    swapChain->setVsyncEnabled(true);
    for (uint32_t i = 0; i < 20; i++) {
        ASSERT_TRUE(frame(i));
    }
    EXPECT_TRUE(swapChain->isVsyncEnabled());
    EXPECT_FALSE(swapChain->needsResize());
}

TEST_F(SwapChainTest, TwoImagesRequestedGiveTheDriversMinimum) {
    createSwapChain(2);
    const VkSurfaceCapabilitiesKHR capabilities = surfaceCapabilities();
    printf("surface image counts: min %u, max %u\n", capabilities.minImageCount, capabilities.maxImageCount);
    // Two images asked for yield at least the surface's minimum; a minimum of 3, for example,
    // gives 3.
    const uint32_t expected = std::max(2u, capabilities.minImageCount);
    EXPECT_EQ(swapChain->getTextureCount(), expected);
    for (uint32_t i = 0; i < 10; i++) {
        ASSERT_TRUE(frame(i));
    }
    EXPECT_GE(swapChain->getTextureCount(), expected);
    // Asking for more than the surface allows is clamped, never an error.
    framebuffers.clear();
    swapChain.reset();
    renderSemaphores.clear();
    createSwapChain(64);
    // A maxImageCount of 0 means the surface sets no upper bound, so all 64 are expected;
    // otherwise 64 is clamped to that maximum.
    const uint32_t limit = capabilities.maxImageCount == 0 ? 64 : capabilities.maxImageCount;
    EXPECT_EQ(swapChain->getTextureCount(), std::min(64u, limit));
    for (uint32_t i = 0; i < 3; i++) {
        ASSERT_TRUE(frame(i));
    }
}

TEST_F(SwapChainTest, RefreshRateIsReported) {
    createSwapChain(3);
    ASSERT_TRUE(frame(0));
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0);
    // The reported rate matches the display mode, with a negative rate taken as 0.
    EXPECT_EQ(swapChain->getRefreshRate(), uint32_t(std::max(mode.refresh_rate, 0)));
}

} // namespace
} // namespace sorvo::test
