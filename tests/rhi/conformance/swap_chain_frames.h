#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "device_harness.h"

namespace sorvo::test {

// A swap chain with the objects that follow its images, and one displayed
// frame in the order the presentation code runs it, for the swap-chain tests
// of every backend.
class SwapChainFrames {
public:
    // Framebuffers and render semaphores follow the chain's images, which a
    // resize replaces.
    void rebuildPerImageObjects(RenderDevice* device);
    // Resizes when needed, acquires, clears the image to a shade of red from
    // `number`, submits and presents; false when no frame was drawn. The image
    // drawn goes to `index` when given.
    bool frame(DeviceHarness& harness, uint32_t number, uint32_t* index = nullptr);
    // The chain before the semaphores: it may still wait on them.
    void destroyFrames();

    std::unique_ptr<RenderSwapChain> swapChain;
    std::unique_ptr<RenderCommandSemaphore> acquireSemaphore;
    std::vector<std::unique_ptr<RenderCommandSemaphore>> renderSemaphores;
    std::vector<std::unique_ptr<RenderFramebuffer>> framebuffers;
};

} // namespace sorvo::test
