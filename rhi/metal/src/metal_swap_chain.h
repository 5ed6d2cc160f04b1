#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "metal_common.h"
#include "metal_resources.h"
#include "sorvo_window/sdl_window.h"

namespace sorvo {

struct MetalCommandQueue;

// An image slot of the swap chain: the layer's drawable of the frame that
// acquired the slot.
struct MetalDrawable : ExtendedRenderTexture {
    // Retained from its acquisition until the slot is acquired again.
    CA::MetalDrawable* drawable = nullptr;

    ~MetalDrawable() override;
    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) override;
    void setName(const std::string& name) override;
    bool isValid() const override { return true; }
    MTL::Texture* getTexture() const override { return drawable != nullptr ? drawable->texture() : nullptr; }
};

// Presents through the window's Metal layer: a fresh drawable per frame in one
// of three slots, ordered with the frame's GPU work by the command queue's
// semaphores, presented from a command buffer's handler. On Linux the window
// is an SDL window, read through the SDL window wrapper; the layer is the
// stand-in's.
struct MetalSwapChain : RenderSwapChain {
    static constexpr uint32_t TextureCount = 3;

    RenderSwapChainDesc desc;
    CA::MetalLayer* layer = nullptr;
    MetalCommandQueue* commandQueue = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    std::array<MetalDrawable, TextureCount> drawables;
    std::unique_ptr<SDLWindow> window;
    // Written and read by the presenting thread.
    uint64_t presentCount = 0;

    // What present completions (on a Metal completion thread) update; shared
    // with their handlers, which may run after the chain is gone.
    struct Presents {
        // The slot the next acquisition fills; read by the presenting thread.
        std::atomic<uint32_t> currentIndex{0};
        // Guards completedCount, which wait() reads.
        std::mutex mutex;
        std::condition_variable condition;
        uint64_t completedCount = 0;
    };
    std::shared_ptr<Presents> presents = std::make_shared<Presents>();

    MetalSwapChain(MetalCommandQueue* commandQueue, const RenderSwapChainDesc& desc);
    ~MetalSwapChain() override;
    bool present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount) override;
    void wait() override;
    bool resize() override;
    bool needsResize() const override;
    void setVsyncEnabled(bool vsyncEnabled) override;
    bool isVsyncEnabled() const override;
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    RenderTexture* getTexture(uint32_t textureIndex) override;
    uint32_t getTextureCount() const override { return TextureCount; }
    bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) override;
    RenderWindow getWindow() const override { return desc.renderWindow; }
    bool isEmpty() const override;
    uint32_t getRefreshRate() const override;
    bool isValid() const override { return layer != nullptr && window != nullptr; }

    // The window's current size in pixels (0 by 0 when minimised).
    void getWindowSize(uint32_t& windowWidth, uint32_t& windowHeight) const;
};

} // namespace sorvo
