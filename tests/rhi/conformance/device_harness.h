#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sorvo/render_interface.h"

namespace sorvo::test {

// A device with one direct queue, one command list and one fence, and the
// uploads and read-backs tests need, for any backend. Tests keep their own
// objects as locals, so they are gone before the device is closed.
class DeviceHarness {
public:
    // Takes the interface and makes the device (the backend's default GPU),
    // queue, list and fence; false (after a test failure) when any is missing.
    bool openDevice(std::unique_ptr<RenderInterface> madeInterface);
    // Destroys the list, queue and fence; the device and interface stay.
    void closeQueue();

    // Ends the list, submits it with the fence and waits.
    void submitAndWait();

    std::unique_ptr<RenderBuffer> makeBuffer(RenderHeapType heap, uint64_t size, uint32_t flags);
    // A DEFAULT buffer holding the bytes, filled through an upload buffer.
    std::unique_ptr<RenderBuffer> makeFilledBuffer(const void* data, uint64_t size, uint32_t flags);
    // Copies a buffer's bytes back to the CPU (records and submits its own
    // work; the list must be idle). Empty where submitted work does not run.
    std::vector<uint8_t> readBuffer(RenderBuffer* buffer, uint64_t size);
    // Uploads tightly packed rows into one mip of a texture, leaving the
    // texture in `layout`.
    void uploadTexture(RenderTexture* texture, RenderFormat format, uint32_t width, uint32_t height, const void* data,
                       uint64_t size, RenderTextureLayout layout, uint32_t mipLevel = 0);
    // Reads one mip of a texture back through a copy into a buffer. Empty
    // where submitted work does not run.
    std::vector<uint8_t> readTexture(RenderTexture* texture, RenderFormat format, uint32_t width, uint32_t height,
                                     uint32_t mipLevel = 0);
    // A framebuffer of the textures themselves (no views).
    std::unique_ptr<RenderFramebuffer> makeFramebuffer(std::vector<const RenderTexture*> colors,
                                                       const RenderTexture* depth = nullptr);

    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> list;
    std::unique_ptr<RenderCommandFence> fence;
    // Whether submitted work runs, so that reading results back means
    // something (a recording stand-in runs nothing).
    bool readsBack = true;
};

// RGBA8 pixel helpers for read-back images.
inline uint32_t pixelAt(const std::vector<uint8_t>& image, uint32_t width, uint32_t x, uint32_t y) {
    const uint8_t* p = image.data() + (size_t(y) * width + x) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t packRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

} // namespace sorvo::test
