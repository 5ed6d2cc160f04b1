/*
 * Presents frames through the window's Metal layer using three slots. acquireTexture puts the
 * layer's next drawable into the slot named by the shared present state, after committing a
 * command buffer that signals the caller's semaphore at its current value. present waits on each
 * given semaphore at that value, raises the value by one, and presents the drawable when its
 * command buffer is scheduled. Completion handlers advance the slot index and the completed count
 * in the shared Presents block, and wait() reads that count to limit how many presents are
 * pending. Without a layer, which the constructor sets only when the window has both handles, most
 * calls return false or do nothing.
 */
#include "metal_swap_chain.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "metal_commands.h"
#include "metal_device.h"

namespace sorvo {

// Drops the reference taken at acquisition; the scope drains anything autoreleased during the
// release.
MetalDrawable::~MetalDrawable() {
    if (drawable != nullptr) {
        AutoreleaseScope scope;
        drawable->release();
    }
}

// Drawables offer no views, so callers always get null.
std::unique_ptr<RenderTextureView> MetalDrawable::createTextureView(const RenderTextureViewDesc&) { return nullptr; }

// Labels only the drawable held now; a drawable acquired into this slot later does not carry the
// name.
void MetalDrawable::setName(const std::string& name) {
    if (drawable != nullptr) {
        AutoreleaseScope scope;
        drawable->texture()->setLabel(metalString(name));
    }
}

MetalSwapChain::MetalSwapChain(MetalCommandQueue* commandQueue, const RenderSwapChainDesc& swapChainDesc)
    : desc(swapChainDesc), commandQueue(commandQueue) {
    AutoreleaseScope scope;
    // Without both handles, layer stays null, and isValid, isEmpty and the other methods check for
    // that.
    if (desc.renderWindow.view == nullptr || desc.renderWindow.window == nullptr) {
        fprintf(stderr, "Unable to create a swap chain: the window has no Metal layer.\n");
        return;
    }
    layer = static_cast<CA::MetalLayer*>(desc.renderWindow.view);
    layer->setDevice(commandQueue->device->mtl);
    layer->setPixelFormat(toMTL(desc.format));
    window = std::make_unique<SDLWindow>(static_cast<SDL_Window*>(desc.renderWindow.window));
    getWindowSize(width, height);
    // A minimised window reports 0 by 0, and the layer's drawable size is then left as it is until
    // resize() sees a real size.
    if (width != 0 && height != 0) {
        layer->setDrawableSize(CGSize{double(width), double(height)});
    }
    // Slots start with the window size and the requested format; acquireTexture rewrites the
    // format from each drawable it gets.
    for (MetalDrawable& drawable : drawables) {
        drawable.desc.width = width;
        drawable.desc.height = height;
        drawable.desc.format = desc.format;
        drawable.desc.flags = RenderTextureFlag::RENDER_TARGET;
    }
}

// The slots release their drawables; presents in flight keep their own
// references.
MetalSwapChain::~MetalSwapChain() = default;

void MetalSwapChain::getWindowSize(uint32_t& windowWidth, uint32_t& windowHeight) const {
    SDLWindowAttributes attributes;
    window->getWindowAttributes(&attributes);
    windowWidth = static_cast<uint32_t>(std::max(attributes.width, 0));
    windowHeight = static_cast<uint32_t>(std::max(attributes.height, 0));
}

bool MetalSwapChain::acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) {
    if (layer == nullptr) {
        return false;
    }
    AutoreleaseScope scope;
    // Signals the caller's semaphore at its current value without raising it; present waits on
    // that same value and only then raises it. Example: value 4 makes this buffer signal 4, and
    // the following present waits for 4 and leaves 5.
    MTL::CommandBuffer* commandBuffer = commandQueue->mtl->commandBufferWithUnretainedReferences();
    commandBuffer->setLabel(metalString("Acquire Drawable Command Buffer"));
    commandBuffer->enqueue();
    auto* semaphore = static_cast<MetalCommandSemaphore*>(signalSemaphore);
    commandBuffer->encodeSignalEvent(semaphore->event, semaphore->value.load(std::memory_order_acquire));
    commandBuffer->commit();

    // A null drawable returns false before textureIndex or any slot is written.
    CA::MetalDrawable* next = layer->nextDrawable();
    if (next == nullptr) {
        fprintf(stderr, "No more drawables available for rendering.\n");
        return false;
    }
    // The slot is the one the last completed present moved to, not a count of acquisitions, so
    // without a completion in between the same slot is filled again.
    const uint32_t index = presents->currentIndex.load(std::memory_order_acquire);
    *textureIndex = index;
    MetalDrawable& slot = drawables[index];
    slot.desc.width = width;
    slot.desc.height = height;
    slot.desc.flags = RenderTextureFlag::RENDER_TARGET;
    slot.desc.format = toRenderFormat(next->texture()->pixelFormat());
    // The slot's previous drawable is dropped here; a present still pending holds its own
    // reference taken in present().
    if (slot.drawable != nullptr) {
        slot.drawable->release();
    }
    slot.drawable = next->retain();
    return true;
}

bool MetalSwapChain::present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores,
                             uint32_t waitSemaphoreCount) {
    if (layer == nullptr || textureIndex >= TextureCount || drawables[textureIndex].drawable == nullptr) {
        return false;
    }
    AutoreleaseScope scope;
    MTL::CommandBuffer* commandBuffer = commandQueue->mtl->commandBufferWithUnretainedReferences();
    commandBuffer->setLabel(metalString("Present Command Buffer"));
    commandBuffer->enqueue();
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        auto* semaphore = static_cast<MetalCommandSemaphore*>(waitSemaphores[i]);
        // fetch_add returns the value acquireTexture signalled and raises it for the next frame.
        commandBuffer->encodeWait(semaphore->event, semaphore->value.fetch_add(1, std::memory_order_acq_rel));
    }
    const uint64_t number = ++presentCount;
    // An extra reference for the handlers keeps the drawable alive through a later acquisition of
    // its slot until this buffer completes.
    CA::MetalDrawable* drawable = drawables[textureIndex].drawable->retain();
    commandBuffer->addScheduledHandler([drawable](MTL::CommandBuffer*) { drawable->present(); });
    // Captures the shared_ptr instead of this, so the handler can run after the chain is gone.
    // std::max keeps completedCount from going backwards if completions arrive out of order.
    commandBuffer->addCompletedHandler([state = presents, drawable, number](MTL::CommandBuffer*) {
        // Each completed present moves the next acquisition to the following slot: 0, 1, 2, 0.
        state->currentIndex.store((state->currentIndex.load(std::memory_order_acquire) + 1) % TextureCount,
                                  std::memory_order_release);
        drawable->release();
        {
            std::lock_guard lock(state->mutex);
            state->completedCount = std::max(state->completedCount, number);
        }
        state->condition.notify_all();
    });
    commandBuffer->commit();
    return true;
}

void MetalSwapChain::wait() {
    if (presentCount < desc.maxFrameLatency) {
        return;
    }
    // Example: presentCount 5 and maxFrameLatency 2 give target 4, so the call returns once at
    // most one present is still pending.
    const uint64_t target = presentCount - (desc.maxFrameLatency - 1);
    // The wait ends after one second whether or not target was reached.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::unique_lock lock(presents->mutex);
    presents->condition.wait_until(lock, deadline, [this, target] { return presents->completedCount >= target; });
}

bool MetalSwapChain::resize() {
    if (layer == nullptr) {
        return false;
    }
    AutoreleaseScope scope;
    getWindowSize(width, height);
    // A minimised window leaves the layer's size unchanged and returns false; width and height are
    // now 0, so isEmpty turns true.
    if (width == 0 || height == 0) {
        return false;
    }
    const CGSize size = layer->drawableSize();
    // Only a real change touches the layer, and the slots' descriptions follow, so getTexture
    // reports the new size before the next acquisition.
    if (size.width != double(width) || size.height != double(height)) {
        layer->setDrawableSize(CGSize{double(width), double(height)});
        for (MetalDrawable& drawable : drawables) {
            drawable.desc.width = width;
            drawable.desc.height = height;
        }
    }
    return true;
}

bool MetalSwapChain::needsResize() const {
    if (layer == nullptr) {
        return true;
    }
    uint32_t windowWidth = 0;
    uint32_t windowHeight = 0;
    getWindowSize(windowWidth, windowHeight);
    return windowWidth != width || windowHeight != height;
}

void MetalSwapChain::setVsyncEnabled(bool vsyncEnabled) {
    if (layer != nullptr) {
        layer->setDisplaySyncEnabled(vsyncEnabled);
    }
}

bool MetalSwapChain::isVsyncEnabled() const { return layer != nullptr && layer->displaySyncEnabled(); }

RenderTexture* MetalSwapChain::getTexture(uint32_t textureIndex) {
    return textureIndex < TextureCount ? &drawables[textureIndex] : nullptr;
}

bool MetalSwapChain::isEmpty() const { return layer == nullptr || width == 0 || height == 0; }

uint32_t MetalSwapChain::getRefreshRate() const {
    if (window == nullptr) {
        return 0;
    }
    // Negative rates clamp to 0, the same value returned when there is no window.
    return static_cast<uint32_t>(std::max(window->getRefreshRate(), 0));
}

} // namespace sorvo
