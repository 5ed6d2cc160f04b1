/*
 * Gives the tests one device with a single queue, command list and fence, plus blocking uploads
 * and read-backs that reuse that list. openDevice fills the members in order: interface, device,
 * queue, list, fence. Each transfer helper begins the shared list, records copies and barriers,
 * and finishes with submitAndWait, which ends the list, submits it and blocks on the fence.
 * Because of that, a helper must not be called while a test has the list open. Uploads stage
 * through an UPLOAD-heap buffer; read-backs copy into a READBACK-heap buffer and map it only after
 * the wait.
 */
#include "device_harness.h"

#include <gtest/gtest.h>

#include <cstring>

namespace sorvo::test {

// The interface is stored before it is checked, so the member holds whatever was passed even when
// false is returned. Each of queue, list and fence is reported by its own EXPECT_TRUE, so a
// failure names the bad object, and the return value combines all three.
bool DeviceHarness::openDevice(std::unique_ptr<RenderInterface> madeInterface) {
    renderInterface = std::move(madeInterface);
    if (renderInterface == nullptr) {
        ADD_FAILURE() << "no interface";
        return false;
    }
    device = renderInterface->createDevice("");
    if (device == nullptr) {
        ADD_FAILURE() << "no device";
        return false;
    }
    queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    list = queue->createCommandList();
    fence = device->createCommandFence();
    EXPECT_TRUE(queue->isValid());
    EXPECT_TRUE(list->isValid());
    EXPECT_TRUE(fence->isValid());
    return queue->isValid() && list->isValid() && fence->isValid();
}

// The command list goes before the queue it was created from; the device and interface are left
// for the test to reuse or drop.
void DeviceHarness::closeQueue() {
    fence.reset();
    list.reset();
    queue.reset();
}

// The list must already be begun; it is ended here, so callers never call end() themselves. The
// fence wait makes every helper synchronous, which is what lets read-backs map their buffer
// straight after.
void DeviceHarness::submitAndWait() {
    list->end();
    queue->executeCommandLists(list.get(), fence.get());
    queue->waitForCommandFence(fence.get());
}

std::unique_ptr<RenderBuffer> DeviceHarness::makeBuffer(RenderHeapType heap, uint64_t size, uint32_t flags) {
    // An invalid buffer fails the test through EXPECT_TRUE but is still returned.
    auto buffer = device->createBuffer({size, heap, flags, false});
    EXPECT_TRUE(buffer->isValid());
    return buffer;
}

std::unique_ptr<RenderBuffer> DeviceHarness::makeFilledBuffer(const void* data, uint64_t size, uint32_t flags) {
    // The staging buffer is a local, so it lives until submitAndWait below has finished the copy
    // out of it.
    auto upload = makeBuffer(RenderHeapType::UPLOAD, size, RenderBufferFlag::NONE);
    void* mapped = upload->map();
    memcpy(mapped, data, size);
    upload->unmap();
    auto buffer = makeBuffer(RenderHeapType::DEFAULT, size, flags);
    list->begin();
    list->copyBufferRegion(buffer->at(0), upload->at(0), size);
    // The barrier after the copy makes the written bytes visible to whatever stage uses the buffer
    // next.
    list->barriers(RenderBarrierStage::ALL, RenderBufferBarrier{buffer.get(), 1});
    submitAndWait();
    return buffer;
}

std::vector<uint8_t> DeviceHarness::readBuffer(RenderBuffer* buffer, uint64_t size) {
    // Returns an empty vector without recording anything, so callers must check for empty before
    // indexing.
    if (!readsBack) {
        return {};
    }
    auto readback = makeBuffer(RenderHeapType::READBACK, size, RenderBufferFlag::NONE);
    list->begin();
    // The source is moved to the copy stage first, and the read-back buffer gets its own barrier
    // after the copy, so the mapped bytes are the copied ones.
    list->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{buffer, 1});
    list->copyBufferRegion(readback->at(0), buffer->at(0), size);
    list->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{readback.get(), 1});
    submitAndWait();
    std::vector<uint8_t> bytes(size);
    const void* mapped = readback->map();
    memcpy(bytes.data(), mapped, size);
    readback->unmap();
    return bytes;
}

void DeviceHarness::uploadTexture(RenderTexture* texture, RenderFormat format, uint32_t width, uint32_t height,
                                  const void* data, uint64_t size, RenderTextureLayout layout, uint32_t mipLevel) {
    auto upload = makeBuffer(RenderHeapType::UPLOAD, size, RenderBufferFlag::NONE);
    memcpy(upload->map(), data, size);
    upload->unmap();
    list->begin();
    list->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{texture, RenderTextureLayout::COPY_DEST});
    list->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture, mipLevel),
                            RenderTextureCopyLocation::PlacedFootprint(upload.get(), format, width, height, 1, width));
    // The texture ends in the caller's layout, ready for whatever the test does next.
    list->barriers(RenderBarrierStage::ALL, RenderTextureBarrier{texture, layout});
    submitAndWait();
}

std::vector<uint8_t> DeviceHarness::readTexture(RenderTexture* texture, RenderFormat format, uint32_t width,
                                                uint32_t height, uint32_t mipLevel) {
    if (!readsBack) {
        return {};
    }
    // Block-compressed sizes count 4 by 4 blocks, rounding up: width 10 and height 6 give 3 by 2
    // blocks, so 6 times the format size. Otherwise, with 4 bytes per texel, 16 by 8 gives 512
    // bytes. The first factor is widened to 64 bits before multiplying.
    const bool blocks = RenderFormatIsBlockCompressed(format);
    const uint64_t size = blocks ? uint64_t((width + 3) / 4) * ((height + 3) / 4) * RenderFormatSize(format)
                                 : uint64_t(width) * height * RenderFormatSize(format);
    auto readback = makeBuffer(RenderHeapType::READBACK, size, RenderBufferFlag::NONE);
    list->begin();
    list->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{texture, RenderTextureLayout::COPY_SOURCE});
    list->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), format, width, height, 1, width),
                            RenderTextureCopyLocation::Subresource(texture, mipLevel));
    // Only the read-back buffer gets a barrier after the copy; the texture stays in COPY_SOURCE.
    list->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{readback.get(), 1});
    submitAndWait();
    std::vector<uint8_t> bytes(size);
    memcpy(bytes.data(), readback->map(), size);
    readback->unmap();
    return bytes;
}

// `colors` is taken by value and desc points into it, so the pointer is valid only until
// createFramebuffer returns.
std::unique_ptr<RenderFramebuffer> DeviceHarness::makeFramebuffer(std::vector<const RenderTexture*> colors,
                                                                  const RenderTexture* depth) {
    RenderFramebufferDesc desc;
    desc.colorAttachments = colors.data();
    desc.colorAttachmentsCount = uint32_t(colors.size());
    desc.depthAttachment = depth;
    return device->createFramebuffer(desc);
}

} // namespace sorvo::test
