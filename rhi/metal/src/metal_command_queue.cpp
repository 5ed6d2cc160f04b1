/*
 * Creates the Metal-side fence, semaphore and queue objects and submits recorded command lists to
 * the GPU. A fence wraps a dispatch semaphore that starts at zero; a completion handler signals it
 * once per submission that names it, and waitForCommandFence blocks on it. A semaphore wraps an
 * MTL::Event plus a counter. executeCommandLists first enqueues and commits a buffer holding only
 * the event waits. It then enqueues and commits each list that has a command buffer, in the given
 * order, and hangs the signals and the fence on the last of them.
 */
#include "metal_commands.h"
#include "metal_device.h"
#include "metal_swap_chain.h"

namespace sorvo {

// The count starts at zero, so a wait blocks until a completion handler has signalled.
MetalCommandFence::MetalCommandFence(MetalDevice*) : semaphore(dispatch_semaphore_create(0)) {
    if (semaphore == nullptr) {
        printMetalFailure("dispatch_semaphore_create");
    }
}

MetalCommandFence::~MetalCommandFence() {
    if (semaphore != nullptr) {
        dispatch_release(semaphore);
    }
}

MetalCommandSemaphore::MetalCommandSemaphore(MetalDevice* device) {
    AutoreleaseScope scope;
    event = device->mtl->newEvent();
    if (event == nullptr) {
        printMetalFailure("MTLDevice newEvent");
    }
}

MetalCommandSemaphore::~MetalCommandSemaphore() {
    if (event != nullptr) {
        AutoreleaseScope scope;
        event->release();
    }
}

MetalCommandQueue::MetalCommandQueue(MetalDevice* device, RenderCommandListType) : device(device) {
    AutoreleaseScope scope;
    mtl = device->mtl->newCommandQueue();
    if (mtl == nullptr) {
        printMetalFailure("MTLDevice newCommandQueue");
        return;
    }
    // Adding the set to the queue applies the device's residency set to every command buffer
    // committed on it.
    if (device->residencySet != nullptr) {
        mtl->addResidencySet(device->residencySet);
    }
}

MetalCommandQueue::~MetalCommandQueue() {
    if (mtl != nullptr) {
        AutoreleaseScope scope;
        mtl->release();
    }
}

std::unique_ptr<RenderCommandList> MetalCommandQueue::createCommandList() {
    return std::make_unique<MetalCommandList>(this);
}

std::unique_ptr<RenderSwapChain> MetalCommandQueue::createSwapChain(const RenderSwapChainDesc& desc) {
    return std::make_unique<MetalSwapChain>(this, desc);
}

void MetalCommandQueue::executeCommandLists(const RenderCommandList** commandLists, uint32_t commandListCount,
                                            RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount,
                                            RenderCommandSemaphore** signalSemaphores, uint32_t signalSemaphoreCount,
                                            RenderCommandFence* signalFence) {
    if (mtl == nullptr) {
        return;
    }
    AutoreleaseScope scope;
    MTL::CommandBuffer* waitBuffer = mtl->commandBufferWithUnretainedReferences();
    waitBuffer->setLabel(metalString("Wait Command Buffer"));
    // Enqueuing the wait buffer before any list fixes its place ahead of them in the queue, so the
    // lists' work starts only after the waits.
    waitBuffer->enqueue();
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        auto* semaphore = static_cast<MetalCommandSemaphore*>(waitSemaphores[i]);
        // fetch_add returns the old value. A semaphore at 1 encodes a wait for 1 and moves on to
        // 2.
        const uint64_t value = semaphore->value.fetch_add(1, std::memory_order_acq_rel);
        waitBuffer->encodeWait(semaphore->event, value);
    }

    // The fence and the signals complete with the last list (with no recorded
    // list, with the waits, so that nobody waits for a signal never posted).
    std::vector<MetalCommandList*> lists;
    for (uint32_t i = 0; i < commandListCount; i++) {
        // The const is dropped because commit clears the list's command buffer.
        auto* list = const_cast<MetalCommandList*>(static_cast<const MetalCommandList*>(commandLists[i]));
        if (list->commandBuffer != nullptr) {
            lists.push_back(list);
        }
    }
    auto finishWith = [&](MTL::CommandBuffer* last) {
        if (signalFence != nullptr) {
            dispatch_semaphore_t fenceSemaphore = static_cast<MetalCommandFence*>(signalFence)->semaphore;
            // The handler runs when the buffer completes, giving the fence exactly one signal for
            // this submission.
            last->addCompletedHandler(
                [fenceSemaphore](MTL::CommandBuffer*) { dispatch_semaphore_signal(fenceSemaphore); });
        }
        for (uint32_t i = 0; i < signalSemaphoreCount; i++) {
            auto* semaphore = static_cast<MetalCommandSemaphore*>(signalSemaphores[i]);
            // The current value is posted without advancing it; only waits advance the counter.
            last->encodeSignalEvent(semaphore->event, semaphore->value.load(std::memory_order_acquire));
        }
    };
    // With no recorded list, the wait buffer carries the fence and the signals. This must happen
    // before the commit below, while the buffer can still take encodes and handlers.
    if (lists.empty()) {
        finishWith(waitBuffer);
    }
    waitBuffer->commit();

    for (MetalCommandList* list : lists) {
        list->commandBuffer->enqueue();
        // Signals and the handler are attached before the commit, while the buffer still accepts
        // them.
        if (list == lists.back()) {
            finishWith(list->commandBuffer);
        }
        list->commit();
    }
}

// Blocks with no timeout. Each call consumes one signal, so waiting more times than submissions
// named the fence blocks for good.
void MetalCommandQueue::waitForCommandFence(RenderCommandFence* fence) {
    dispatch_semaphore_wait(static_cast<MetalCommandFence*>(fence)->semaphore, DISPATCH_TIME_FOREVER);
}

} // namespace sorvo
