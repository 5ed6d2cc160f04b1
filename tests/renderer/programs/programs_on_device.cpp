/*
 * Test fixture helpers that build GPU resources on the device and run shader records on them.
 * SetUp builds the shader library only after the base fixture has made the device and render
 * interface, and TearDown drops it before the base fixture tears them down. The texture helpers
 * create a resource, then upload to it or clear it, and leave it in a layout a later shader can
 * use. runCompute and drawFullScreen each record one pass on the shared list: pipeline, push
 * constants, then descriptor sets bound in list order. Every helper that records ends with
 * submitAndWait, so its GPU work is finished and the list is idle again before the next call.
 */
#include "programs_on_device.h"

namespace Vesk::test {

using namespace sorvo;

// Maps the pixel-size code to an unsigned integer element format: 3 gives 32 bits, 2 gives 16, and
// every other value, including codes out of range, falls back to 8 bits.
RenderFormat rdramElementFormat(uint32_t siz) {
    return siz == 3 ? RenderFormat::R32_UINT : siz == 2 ? RenderFormat::R16_UINT : RenderFormat::R8_UINT;
}

// Byte width that matches rdramElementFormat for the same code, e.g. siz 2 gives 2 bytes to match
// R16_UINT, so the two functions must change together.
uint32_t rdramElementBytes(uint32_t siz) {
    return siz == 3 ? 4 : siz == 2 ? 2 : 1;
}

void ProgramsOnDevice::SetUp() {
    // The base fixture must run first, as the library setup below uses its device and render
    // interface.
    VulkanTest::SetUp();
    library = std::make_unique<ShaderLibrary>(false, false);
    library->setupCommonShaders(renderInterface.get(), device.get());
    library->setupMultisamplingShaders(renderInterface.get(), device.get(), RenderMultisampling());
}

void ProgramsOnDevice::TearDown() {
    // The library is released before the base teardown, so anything it built from the device is
    // freed while the device still exists.
    library.reset();
    VulkanTest::TearDown();
}

std::unique_ptr<RenderTexture> ProgramsOnDevice::makeTexture(uint32_t width, uint32_t height, RenderFormat format,
                                                             const void* data, uint32_t flags) {
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(width, height, 1, format, flags));
    EXPECT_TRUE(texture->isValid());
    // The upload size assumes tightly packed rows with no padding, e.g. 16 x 16 texels of a 4-byte
    // format is 1024 bytes; the product is formed in 64 bits so large images cannot wrap 32-bit
    // arithmetic.
    const uint64_t size = uint64_t(width) * height * RenderFormatSize(format);
    uploadTexture(texture.get(), format, width, height, data, size, RenderTextureLayout::SHADER_READ);
    return texture;
}

std::unique_ptr<RenderTexture> ProgramsOnDevice::makeStorageTexture(uint32_t width, uint32_t height,
                                                                    RenderFormat format, const void* data) {
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(width, height, 1, format, RenderTextureFlag::STORAGE));
    EXPECT_TRUE(texture->isValid());
    const uint64_t size = uint64_t(width) * height * RenderFormatSize(format);
    // Left in GENERAL rather than SHADER_READ, because a storage image is bound there for compute
    // reads and writes.
    uploadTexture(texture.get(), format, width, height, data, size, RenderTextureLayout::GENERAL);
    return texture;
}

std::unique_ptr<RenderTexture> ProgramsOnDevice::makeTMEM(const std::vector<uint8_t>& bytes) {
    // The width is the vector's byte count, one R8_UINT texel per byte, so an empty vector asks
    // for a zero-width texture.
    RenderTextureDesc desc = RenderTextureDesc::Texture2D(uint32_t(bytes.size()), 1, 1, RenderFormat::R8_UINT);
    desc.dimension = RenderTextureDimension::TEXTURE_1D;
    auto texture = device->createTexture(desc);
    EXPECT_TRUE(texture->isValid());
    uploadTexture(texture.get(), RenderFormat::R8_UINT, uint32_t(bytes.size()), 1, bytes.data(), bytes.size(),
                  RenderTextureLayout::SHADER_READ);
    return texture;
}

std::unique_ptr<RenderBuffer> ProgramsOnDevice::makeDataBuffer(const void* data, uint64_t size) {
    // These flags let the same buffer be bound as a storage, unordered-access or formatted view.
    return makeFilledBuffer(data, size,
                            RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS | RenderBufferFlag::FORMATTED);
}

void ProgramsOnDevice::runCompute(const ShaderRecord& record, std::initializer_list<RenderDescriptorSet*> sets,
                                  const void* pushConstants, uint32_t groupsX, uint32_t groupsY) {
    // ASSERT_TRUE returns from this void function on failure, so nothing is recorded or submitted
    // for an unbuilt record.
    ASSERT_TRUE(record.isBuilt());
    list->begin();
    list->setPipeline(record.pipeline.get());
    list->setComputePipelineLayout(record.pipelineLayout.get());
    if (pushConstants != nullptr) {
        list->setComputePushConstants(0, pushConstants);
    }
    // Sets are bound at consecutive indices in list order, the first to 0, the second to 1, so
    // callers must pass them in the order the pipeline layout expects.
    uint32_t setIndex = 0;
    for (RenderDescriptorSet* set : sets) {
        list->setComputeDescriptorSet(set, setIndex++);
    }
    list->dispatch(groupsX, groupsY, 1);
    // Blocks until the GPU finishes, so results can be read back as soon as this returns.
    submitAndWait();
}

std::unique_ptr<RenderTexture> ProgramsOnDevice::makeColorTarget(uint32_t width, uint32_t height, RenderFormat format,
                                                                 uint32_t samples, RenderColor clear) {
    RenderTextureDesc desc = RenderTextureDesc::Texture2D(width, height, 1, format, RenderTextureFlag::RENDER_TARGET);
    desc.multisampling.sampleCount = samples;
    auto texture = device->createTexture(desc);
    EXPECT_TRUE(texture->isValid());
    const RenderTexture* attachments[] = {texture.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = attachments;
    framebufferDesc.colorAttachmentsCount = 1;
    auto framebuffer = device->createFramebuffer(framebufferDesc);
    list->begin();
    // The target must be in COLOR_WRITE for the clear; after it the framebuffer is unbound and the
    // target moves to SHADER_READ, which is the layout it is returned in, and drawFullScreen moves
    // it back to COLOR_WRITE itself.
    list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{texture.get(), RenderTextureLayout::COLOR_WRITE});
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, clear);
    list->setFramebuffer(nullptr);
    list->barriers(RenderBarrierStage::ALL, RenderTextureBarrier{texture.get(), RenderTextureLayout::SHADER_READ});
    // Waiting here also ensures the GPU is done with the local framebuffer before it is destroyed
    // at the end of this function.
    submitAndWait();
    return texture;
}

std::unique_ptr<RenderTexture> ProgramsOnDevice::makeDepthTarget(uint32_t width, uint32_t height, uint32_t samples,
                                                                 float clear) {
    RenderTextureDesc desc =
        RenderTextureDesc::Texture2D(width, height, 1, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET);
    desc.multisampling.sampleCount = samples;
    auto texture = device->createTexture(desc);
    EXPECT_TRUE(texture->isValid());
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.depthAttachment = texture.get();
    auto framebuffer = device->createFramebuffer(framebufferDesc);
    list->begin();
    list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{texture.get(), RenderTextureLayout::DEPTH_WRITE});
    list->setFramebuffer(framebuffer.get());
    // Clears depth to `clear`, with the stencil flag off.
    list->clearDepthStencil(true, false, clear, 0);
    list->setFramebuffer(nullptr);
    list->barriers(RenderBarrierStage::ALL, RenderTextureBarrier{texture.get(), RenderTextureLayout::SHADER_READ});
    submitAndWait();
    return texture;
}

void ProgramsOnDevice::drawFullScreen(const ShaderRecord& record, std::initializer_list<RenderDescriptorSet*> sets,
                                      const void* pushConstants, RenderTexture* color, RenderTexture* depth,
                                      uint32_t width, uint32_t height) {
    ASSERT_TRUE(record.isBuilt());
    // color must not be null; depth may be null, in which case the framebuffer gets no depth
    // attachment and both depth barriers are skipped.
    const RenderTexture* attachments[] = {color};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = attachments;
    framebufferDesc.colorAttachmentsCount = 1;
    framebufferDesc.depthAttachment = depth;
    auto framebuffer = device->createFramebuffer(framebufferDesc);
    list->begin();
    list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{color, RenderTextureLayout::COLOR_WRITE});
    if (depth != nullptr) {
        list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{depth, RenderTextureLayout::DEPTH_WRITE});
    }
    list->setFramebuffer(framebuffer.get());
    // Viewport and scissor cover width x height from the origin with the full 0 to 1 depth range,
    // so width and height should match the targets' size.
    list->setViewports(RenderViewport{0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f});
    list->setScissors(RenderRect{0, 0, int32_t(width), int32_t(height)});
    list->setPipeline(record.pipeline.get());
    list->setGraphicsPipelineLayout(record.pipelineLayout.get());
    if (pushConstants != nullptr) {
        list->setGraphicsPushConstants(0, pushConstants);
    }
    uint32_t setIndex = 0;
    for (RenderDescriptorSet* set : sets) {
        list->setGraphicsDescriptorSet(set, setIndex++);
    }
    // Three vertices, one instance, with no vertex or index buffer bound by this helper.
    list->drawInstanced(3, 1, 0, 0);
    list->setFramebuffer(nullptr);
    // Both targets end in SHADER_READ so a following draw, dispatch or readback can sample them.
    list->barriers(RenderBarrierStage::ALL, RenderTextureBarrier{color, RenderTextureLayout::SHADER_READ});
    if (depth != nullptr) {
        list->barriers(RenderBarrierStage::ALL, RenderTextureBarrier{depth, RenderTextureLayout::SHADER_READ});
    }
    submitAndWait();
}

} // namespace Vesk::test
