/*
 * Runs one presented frame on a swap chain through the harness's shared list, queue and fence.
 * When the chain is empty or asks for a resize, frame() resizes it and rebuilds the per-image
 * framebuffers and render semaphores. It then acquires an image, signalling acquireSemaphore, and
 * clears that image between COLOR_WRITE and PRESENT barriers. The submission waits on the acquire
 * semaphore and signals the image's own render semaphore; after the fence wait, present waits on
 * that semaphore too. The per-image vectors are indexed by the acquired image index, so they must
 * be rebuilt after every resize.
 */
#include "swap_chain_frames.h"

namespace sorvo::test {

void SwapChainFrames::rebuildPerImageObjects(RenderDevice* device) {
    framebuffers.clear();
    renderSemaphores.clear();
    for (uint32_t i = 0; i < swapChain->getTextureCount(); i++) {
        const RenderTexture* colors[] = {swapChain->getTexture(i)};
        RenderFramebufferDesc desc;
        desc.colorAttachments = colors;
        desc.colorAttachmentsCount = 1;
        framebuffers.push_back(device->createFramebuffer(desc));
        renderSemaphores.push_back(device->createCommandSemaphore());
    }
}

bool SwapChainFrames::frame(DeviceHarness& harness, uint32_t number, uint32_t* drawn) {
    if (swapChain->isEmpty() || swapChain->needsResize()) {
        if (!swapChain->resize()) {
            return false;
        }
        rebuildPerImageObjects(harness.device.get());
    }
    uint32_t index = 0;
    if (!swapChain->acquireTexture(acquireSemaphore.get(), &index)) {
        return false;
    }
    RenderTexture* image = swapChain->getTexture(index);
    RenderCommandList* list = harness.list.get();
    list->begin();
    list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{image, RenderTextureLayout::COLOR_WRITE});
    list->setFramebuffer(framebuffers[index].get());
    // number % 256 over 255 gives a red from 0 to 1; frame 300 gives 44/255.
    list->clearColor(0, RenderColor{float(number % 256) / 255.0f, 0.0f, 0.0f, 1.0f});
    list->barriers(RenderBarrierStage::NONE, RenderTextureBarrier{image, RenderTextureLayout::PRESENT});
    list->end();
    RenderCommandSemaphore* waits[] = {acquireSemaphore.get()};
    RenderCommandSemaphore* signals[] = {renderSemaphores[index].get()};
    const RenderCommandList* lists[] = {list};
    harness.queue->executeCommandLists(lists, 1, waits, 1, signals, 1, harness.fence.get());
    harness.queue->waitForCommandFence(harness.fence.get());
    if (harness.device->getCapabilities().presentWait) {
        swapChain->wait();
    }
    if (drawn != nullptr) {
        *drawn = index;
    }
    return swapChain->present(index, signals, 1);
}

void SwapChainFrames::destroyFrames() {
    framebuffers.clear();
    swapChain.reset();
    renderSemaphores.clear();
    acquireSemaphore.reset();
}

} // namespace sorvo::test
