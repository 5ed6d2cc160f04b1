/*
 * Draws only the UI into an SDL window through a Vulkan device. The constructor builds the device,
 * queue, command list, fence, semaphores and swap chain, records the MSAA and sample-location
 * capabilities and starts the UI render hooks. present records one command list per frame that
 * clears to black, draws the UI and presents it, and rebuilds the framebuffers when the swap chain
 * needs resizing. A failure during setup leaves ready false, and present then does nothing.
 */
#include "pellnor/ui_presenter.h"

#include <cstdio>

#include "morvexui/ui_render_hooks.h"
#include "pellnor/renderer_capabilities.h"
#include "sorvo_vulkan/vulkan.h"

namespace pellnor::renderer {
namespace {

// Vulkan's sample-count bits: 2, 4 and 8 samples.
int msaa_level(uint32_t sample_counts) {
    // Returns the level of the highest set bit: 0b0110 gives 2, and 0b0001 gives 0.
    if ((sample_counts & 8u) != 0) return 3;
    if ((sample_counts & 4u) != 0) return 2;
    return (sample_counts & 2u) != 0 ? 1 : 0;
}

} // namespace

UiPresenter::UiPresenter(SDL_Window* window) {
    interface = sorvo::CreateVulkanInterface();
    device = interface != nullptr ? interface->createDevice() : nullptr;
    if (device == nullptr) {
        std::fprintf(stderr, "[WARN] No Vulkan device: the window stays empty\n");
        return;
    }
    // This stand-in keeps no game framebuffers, so none are high precision.
    DeviceCapabilities capabilities;
    capabilities.max_msaa = msaa_level(device->getSampleCountsSupported(sorvo::RenderFormat::R8G8B8A8_UNORM));
    capabilities.sample_positions = device->getCapabilities().sampleLocations;
    // Capabilities are recorded before the swap chain is made, so they are known even if the swap
    // chain then fails.
    record_device_capabilities(capabilities);
    queue = device->createCommandQueue(sorvo::RenderCommandListType::DIRECT);
    list = queue->createCommandList();
    fence = device->createCommandFence();
    acquired = device->createCommandSemaphore();
    sorvo::RenderSwapChainDesc desc;
    desc.renderWindow.window = window;
    desc.format = sorvo::RenderFormat::B8G8R8A8_UNORM;
    swap_chain = queue->createSwapChain(desc);
    // The checks short-circuit, so make_framebuffers runs only on a valid swap chain that resized.
    if (swap_chain == nullptr || !swap_chain->isValid() || !swap_chain->resize() || !make_framebuffers()) {
        std::fprintf(stderr, "[WARN] No swap chain for the window: the window stays empty\n");
        return;
    }
    morvexui::get_render_hooks().init(interface.get(), device.get());
    ready = true;
}

UiPresenter::~UiPresenter() {
    // The hooks are shut down only if the constructor reached their init.
    if (ready) morvexui::get_render_hooks().deinit();
}

bool UiPresenter::make_framebuffers() {
    // Makes one framebuffer per swap-chain image; the index from acquireTexture picks both that
    // framebuffer and its rendered semaphore.
    framebuffers.clear();
    for (uint32_t i = 0; i < swap_chain->getTextureCount(); ++i) {
        const sorvo::RenderTexture* colors[] = {swap_chain->getTexture(i)};
        sorvo::RenderFramebufferDesc framebuffer_desc;
        framebuffer_desc.colorAttachments = colors;
        framebuffer_desc.colorAttachmentsCount = 1;
        framebuffers.push_back(device->createFramebuffer(framebuffer_desc));
        if (framebuffers.back() == nullptr) return false;
    }
    while (rendered.size() < framebuffers.size()) rendered.push_back(device->createCommandSemaphore());
    return true;
}

void UiPresenter::present() {
    if (!ready) return;
    // Every frame is waited for before the next starts, so nothing uses the
    // old images when the swap chain is rebuilt.
    if (resize_needed || swap_chain->needsResize()) {
        framebuffers.clear();
        // A failed rebuild leaves resize_needed set, so the next frame tries again.
        resize_needed = !swap_chain->resize() || !make_framebuffers();
        if (resize_needed) return;
    }
    if (swap_chain->isEmpty()) return;
    uint32_t index = 0;
    // A failed acquire marks the swap chain for a rebuild on the next frame, and nothing is drawn.
    if (!swap_chain->acquireTexture(acquired.get(), &index)) {
        resize_needed = true;
        return;
    }
    sorvo::RenderTexture* image = swap_chain->getTexture(index);
    sorvo::RenderFramebuffer* framebuffer = framebuffers[index].get();
    list->begin();
    list->barriers(sorvo::RenderBarrierStage::GRAPHICS,
                   sorvo::RenderTextureBarrier{image, sorvo::RenderTextureLayout::COLOR_WRITE});
    list->setFramebuffer(framebuffer);
    list->clearColor(0, sorvo::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    morvexui::get_render_hooks().draw(list.get(), framebuffer);
    list->barriers(sorvo::RenderBarrierStage::NONE,
                   sorvo::RenderTextureBarrier{image, sorvo::RenderTextureLayout::PRESENT});
    list->end();
    sorvo::RenderCommandSemaphore* waits[] = {acquired.get()};
    sorvo::RenderCommandSemaphore* signals[] = {rendered[index].get()};
    const sorvo::RenderCommandList* lists[] = {list.get()};
    queue->executeCommandLists(lists, 1, waits, 1, signals, 1, fence.get());
    // Waiting on the fence here lets the single command list and the acquire semaphore be reused
    // on the next frame.
    queue->waitForCommandFence(fence.get());
    if (!swap_chain->present(index, signals, 1)) resize_needed = true;
}

} // namespace pellnor::renderer
