/*
 * Checks texture operations on each backend. The tests cover uploads and copies, BC1 data read
 * through a compute shader, whole-target and rectangle clears, framebuffer sizing from mip views,
 * depth-stencil clears, multisample resolves and timestamp queries. Each test records on the
 * fixture's list, submits and waits, and compares the recorded work with expected words. Pixel
 * readback runs only where the backend executes work. A barrier or an upload's final-layout
 * argument sets each texture's layout before use, and later commands rely on those layouts.
 */
#include <cstring>

#include "conformance_fixture.h"
#include "sorvo/render_builders.h"

namespace sorvo::test {
namespace {

// Builds width*height packed texels, row by row. Red is x*16+seed wrapped to 8 bits, green is
// y*16, blue is the seed and alpha is 255. For example, seed 77 at x=7 gives red 112+77=189; the
// different seeds keep the two mips distinguishable.
std::vector<uint32_t> gradient(uint32_t width, uint32_t height, uint32_t seed) {
    std::vector<uint32_t> texels(size_t(width) * height);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            texels[size_t(y) * width + x] = packRGBA(uint8_t(x * 16 + seed), uint8_t(y * 16), uint8_t(seed), 255);
        }
    }
    return texels;
}

TEST_P(TextureConformance, UploadAndReadBackThroughCopies) {
    // 16x8 with two mips, so mip 1 is 8x4.
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(16, 8, 2, RenderFormat::R8G8B8A8_UNORM));
    ASSERT_TRUE(texture->isValid());
    const std::vector<uint32_t> mip0 = gradient(16, 8, 1);
    const std::vector<uint32_t> mip1 = gradient(8, 4, 77);
    // The last argument selects the mip level written by this upload.
    uploadTexture(texture.get(), RenderFormat::R8G8B8A8_UNORM, 16, 8, mip0.data(), mip0.size() * 4,
                  RenderTextureLayout::COPY_DEST, 0);
    // This upload leaves the texture in COPY_SOURCE, ready to be the source of copyTexture below.
    uploadTexture(texture.get(), RenderFormat::R8G8B8A8_UNORM, 8, 4, mip1.data(), mip1.size() * 4,
                  RenderTextureLayout::COPY_SOURCE, 1);
    expectRecordedWork({"copy buffer to texture 16x8", "copy buffer to texture 8x4"});
    if (backend().executesWork()) {
        // Compares all of mip 0, byte for byte, with the uploaded texels.
        EXPECT_EQ(readTexture(texture.get(), RenderFormat::R8G8B8A8_UNORM, 16, 8, 0),
                  std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(mip0.data()),
                                       reinterpret_cast<const uint8_t*>(mip0.data()) + mip0.size() * 4));
    }

    // copyTexture copies every mip.
    auto copy = device->createTexture(RenderTextureDesc::Texture2D(16, 8, 2, RenderFormat::R8G8B8A8_UNORM));
    list->begin();
    // Only the destination needs a barrier, since the source is still in COPY_SOURCE from the last
    // upload.
    list->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{copy.get(), RenderTextureLayout::COPY_DEST});
    list->copyTexture(copy.get(), texture.get());
    submitAndWait();
    expectRecordedWork({"copy texture"});
    if (backend().executesWork()) {
        // Mip 1 is compared to show that the copy went beyond mip 0.
        const std::vector<uint8_t> copied1 = readTexture(copy.get(), RenderFormat::R8G8B8A8_UNORM, 8, 4, 1);
        EXPECT_EQ(memcmp(copied1.data(), mip1.data(), copied1.size()), 0);
    }

    // A region copy with a source box lands at the destination offset.
    auto region = device->createTexture(RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::R8G8B8A8_UNORM));
    const std::vector<uint32_t> zeros(64, 0);
    // Zero-fills the 8x8 destination (256 bytes), so texels outside the copied region can be told
    // apart from copied ones.
    uploadTexture(region.get(), RenderFormat::R8G8B8A8_UNORM, 8, 8, zeros.data(), 256, RenderTextureLayout::COPY_DEST);
    // Left 4, top 2, front 0, right 8, bottom 4, back 1: a 4x2 region starting at (4,2) of mip 0,
    // matching the recorded "4x2".
    const RenderBox box{4, 2, 0, 8, 4, 1};
    // Drops the zero upload's recorded work, so the check below sees only the region copy.
    forgetRecordedWork();
    list->begin();
    // Placed at (1,3) of region's mip 0, so it covers x 1..4 and y 3..4.
    list->copyTextureRegion(RenderTextureCopyLocation::Subresource(region.get()),
                            RenderTextureCopyLocation::Subresource(texture.get()), 1, 3, 0, &box);
    submitAndWait();
    expectRecordedWork({"copy texture region 4x2"});
    if (backend().executesWork()) {
        const std::vector<uint8_t> placed = readTexture(region.get(), RenderFormat::R8G8B8A8_UNORM, 8, 8);
        // (1,3) receives source (4,2), which is mip0[2*16+4], and (4,4) receives source (7,3),
        // which is mip0[3*16+7]. (0,3) and (5,3) lie just outside the region and stay zero.
        EXPECT_EQ(pixelAt(placed, 8, 1, 3), mip0[2 * 16 + 4]);
        EXPECT_EQ(pixelAt(placed, 8, 4, 4), mip0[3 * 16 + 7]);
        EXPECT_EQ(pixelAt(placed, 8, 0, 3), 0u);
        EXPECT_EQ(pixelAt(placed, 8, 5, 3), 0u);
    }
}

// BC1 blocks: the copy keeps the bytes, and a shader reading the texture sees
// the decoded colours.
TEST_P(TextureConformance, BC1TextureUploadsAndDecodes) {
    // Four 4x4 blocks (8x8 texels): red, blue, two thirds red and one third
    // blue, green. Colour 0 above colour 1 selects the four-colour mode.
    const uint8_t blocks[4][8] = {
        {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x00, 0xF8, 0x1F, 0x00, 0x55, 0x55, 0x55, 0x55},
        {0x00, 0xF8, 0x1F, 0x00, 0xAA, 0xAA, 0xAA, 0xAA},
        {0xE0, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    };
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::BC1_UNORM));
    ASSERT_TRUE(texture->isValid());
    // Four 8-byte blocks cover 8x8 texels; the copy is recorded with the texel size, not the
    // number of blocks.
    uploadTexture(texture.get(), RenderFormat::BC1_UNORM, 8, 8, blocks, sizeof(blocks),
                  RenderTextureLayout::SHADER_READ);
    expectRecordedWork({"copy buffer to texture 8x8"});
    if (backend().executesWork()) {
        const std::vector<uint8_t> readBack = readTexture(texture.get(), RenderFormat::BC1_UNORM, 8, 8);
        // A block-compressed readback returns the 32 raw block bytes, not decoded texels.
        ASSERT_EQ(readBack.size(), sizeof(blocks));
        EXPECT_EQ(memcmp(readBack.data(), blocks, sizeof(blocks)), 0);
    }

    RenderDescriptorSetBuilder setBuilder;
    setBuilder.begin();
    const uint32_t sourceIndex = setBuilder.addTexture(0);
    const uint32_t outputIndex = setBuilder.addReadWriteStructuredBuffer(1);
    setBuilder.end();
    RenderPipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin();
    // Eight bytes, for the two uint32 sizes pushed before the dispatch.
    layoutBuilder.addPushConstant(8, RenderShaderStageFlag::COMPUTE);
    layoutBuilder.addDescriptorSet(setBuilder);
    layoutBuilder.end();
    auto layout = device->createPipelineLayout(layoutBuilder.getPipelineLayoutDesc());
    auto set = device->createDescriptorSet(setBuilder.getDescriptorSetDesc());
    // 64 words, one per texel of the 8x8 texture, read back as an 8-wide image.
    auto output = makeBuffer(RenderHeapType::DEFAULT, 64 * 4, RenderBufferFlag::STORAGE);
    list->begin();
    // Recorded as its own submission, before the descriptor writes, to place the texture in
    // SHADER_READ for the compute stage.
    list->barriers(RenderBarrierStage::COMPUTE, RenderTextureBarrier{texture.get(), RenderTextureLayout::SHADER_READ});
    submitAndWait();
    set->setTexture(sourceIndex, texture.get(), RenderTextureLayout::SHADER_READ);
    set->setBuffer(outputIndex, output.get());
    DescriptorTarget source;
    source.texture = texture.get();
    expectDescriptor(set.get(), sourceIndex, source);
    expectDescriptor(set.get(), outputIndex, {output.get()});
    auto shader = makeShader(TestProgram::FetchCompute);
    RenderComputePipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = layout.get();
    pipelineDesc.computeShader = shader.get();
    // An 8x8x1 group, so dispatch(1,1,1) covers all 64 texels.
    pipelineDesc.threadGroupSizeX = 8;
    pipelineDesc.threadGroupSizeY = 8;
    pipelineDesc.threadGroupSizeZ = 1;
    auto pipeline = device->createComputePipeline(pipelineDesc);
    ASSERT_TRUE(pipeline->isValid());

    const uint32_t size[2] = {8, 8};
    list->begin();
    list->setPipeline(pipeline.get());
    list->setComputePipelineLayout(layout.get());
    list->setComputePushConstants(0, size);
    list->setComputeDescriptorSet(set.get(), 0);
    list->dispatch(1, 1, 1);
    submitAndWait();
    if (!backend().executesWork()) {
        return;
    }
    const std::vector<uint8_t> decoded = readBuffer(output.get(), 64 * 4);
    // (1,1) lies in block 0 (top left), (6,2) in block 1 (top right), (2,6) in block 2 (bottom
    // left) and (7,7) in block 3 (bottom right).
    EXPECT_EQ(pixelAt(decoded, 8, 1, 1), packRGBA(255, 0, 0, 255));
    EXPECT_EQ(pixelAt(decoded, 8, 6, 2), packRGBA(0, 0, 255, 255));
    const uint32_t mixed = pixelAt(decoded, 8, 2, 6);
    // Two thirds of 255 is 170 and one third is 85; a tolerance of 2 allows for the decoder's
    // rounding.
    EXPECT_NEAR(int(mixed & 0xFF), 170, 2);
    EXPECT_EQ((mixed >> 8) & 0xFF, 0u);
    EXPECT_NEAR(int((mixed >> 16) & 0xFF), 85, 2);
    EXPECT_EQ(pixelAt(decoded, 8, 7, 7), packRGBA(0, 255, 0, 255));
}

struct Target {
    std::unique_ptr<RenderTexture> texture;
    std::unique_ptr<RenderFramebuffer> framebuffer;
};

TEST_P(TextureConformance, ClearsWholeTargetsAndRectangles) {
    auto color = device->createTexture(
        RenderTextureDesc::Texture2D(16, 16, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
    RenderTextureDesc depthDesc =
        RenderTextureDesc::Texture2D(16, 16, 1, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET);
    auto depth = device->createTexture(depthDesc);
    // Colour and depth share one framebuffer, whose width follows the 16x16 attachments.
    auto framebuffer = makeFramebuffer({color.get()}, depth.get());
    ASSERT_TRUE(framebuffer->isValid());
    EXPECT_EQ(framebuffer->getWidth(), 16u);

    // Rects are left, top, right, bottom. The first covers x and y 0..3; the second covers x
    // 10..15 and y 12..15.
    const RenderRect rects[2] = {{0, 0, 4, 4}, {10, 12, 16, 16}};
    list->begin();
    const RenderTextureBarrier toTarget[2] = {{color.get(), RenderTextureLayout::COLOR_WRITE},
                                              {depth.get(), RenderTextureLayout::DEPTH_WRITE}};
    // Both attachments change layout in one barrier call before the framebuffer is bound.
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toTarget, 2);
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, RenderColor{1.0f, 0.0f, 0.0f, 1.0f});
    list->clearColor(0, RenderColor{0.0f, 0.0f, 1.0f, 1.0f}, rects, 2);
    // The depth clear comes after the colour rect clear, so it is recorded as a second pass. That
    // pass loads colour and clears depth, so the colour clears survive.
    list->clearDepthStencil(true, false, 0.25f, 0);
    list->setFramebuffer(nullptr);
    submitAndWait();
    // The whole-target clears ride on the passes' load actions.
    expectRecordedWork({"pass c0=clear d=load", "clear colour 2 rects", "pass c0=load d=clear"});
    if (!backend().executesWork()) {
        return;
    }

    const std::vector<uint8_t> image = readTexture(color.get(), RenderFormat::R8G8B8A8_UNORM, 16, 16);
    const uint32_t red = packRGBA(255, 0, 0, 255);
    const uint32_t blue = packRGBA(0, 0, 255, 255);
    // (0,0) and (3,3) fall in the first rect and (15,15) in the second. (4,4), (9,15) with x just
    // left of 10, and (8,8) keep the red whole-target clear.
    EXPECT_EQ(pixelAt(image, 16, 0, 0), blue);
    EXPECT_EQ(pixelAt(image, 16, 3, 3), blue);
    EXPECT_EQ(pixelAt(image, 16, 4, 4), red);
    EXPECT_EQ(pixelAt(image, 16, 15, 15), blue);
    EXPECT_EQ(pixelAt(image, 16, 9, 15), red);
    EXPECT_EQ(pixelAt(image, 16, 8, 8), red);

    const std::vector<uint8_t> depthBytes = readTexture(depth.get(), RenderFormat::D32_FLOAT, 16, 16);
    float depthValue = 0.0f;
    // D32_FLOAT uses four bytes per texel, so texel (5,5) starts at byte (5*16+5)*4 = 340.
    memcpy(&depthValue, depthBytes.data() + (5 * 16 + 5) * 4, 4);
    EXPECT_FLOAT_EQ(depthValue, 0.25f);
}

// Rectangle clears on a framebuffer of two colour attachments and a depth
// attachment: a colour clear reaches only its attachment, a depth clear no
// colour attachment.
TEST_P(TextureConformance, RectangleClearsReachOnlyTheirAttachment) {
    const RenderTextureDesc colorDesc =
        RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto first = device->createTexture(colorDesc);
    auto second = device->createTexture(colorDesc);
    auto depth = device->createTexture(
        RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET));
    auto framebuffer = makeFramebuffer({first.get(), second.get()}, depth.get());
    ASSERT_TRUE(framebuffer->isValid());

    const RenderRect corner{4, 4, 8, 8};
    list->begin();
    const RenderTextureBarrier toTarget[3] = {{first.get(), RenderTextureLayout::COLOR_WRITE},
                                              {second.get(), RenderTextureLayout::COLOR_WRITE},
                                              {depth.get(), RenderTextureLayout::DEPTH_WRITE}};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toTarget, 3);
    list->setFramebuffer(framebuffer.get());
    // Both colour attachments start red, but only attachment 1 then gets the blue corner. Depth
    // receives only a rect clear, which is why the pass loads depth.
    list->clearColor(0, RenderColor{1.0f, 0.0f, 0.0f, 1.0f});
    list->clearColor(1, RenderColor{1.0f, 0.0f, 0.0f, 1.0f});
    list->clearColor(1, RenderColor{0.0f, 0.0f, 1.0f, 1.0f}, &corner, 1);
    // The corner covers x and y 4..7 of the depth attachment; neither colour attachment may
    // change.
    list->clearDepthStencil(true, false, 0.75f, 0, &corner, 1);
    list->setFramebuffer(nullptr);
    submitAndWait();
    expectRecordedWork({"pass c0=clear c1=clear d=load", "clear colour 1 rects", "clear depth 1 rects"});
    if (!backend().executesWork()) {
        return;
    }
    const uint32_t red = packRGBA(255, 0, 0, 255);
    const std::vector<uint8_t> untouched = readTexture(first.get(), RenderFormat::R8G8B8A8_UNORM, 8, 8);
    EXPECT_EQ(pixelAt(untouched, 8, 0, 0), red);
    // (6,6) is inside the corner yet stays red on attachment 0, showing that neither rect clear
    // reached it.
    EXPECT_EQ(pixelAt(untouched, 8, 6, 6), red);
    const std::vector<uint8_t> cleared = readTexture(second.get(), RenderFormat::R8G8B8A8_UNORM, 8, 8);
    EXPECT_EQ(pixelAt(cleared, 8, 0, 0), red);
    EXPECT_EQ(pixelAt(cleared, 8, 6, 6), packRGBA(0, 0, 255, 255));
    const std::vector<uint8_t> depthBytes = readTexture(depth.get(), RenderFormat::D32_FLOAT, 8, 8);
    float depthValue = 0.0f;
    // Texel (6,6) of an 8-wide D32 image starts at byte (6*8+6)*4 = 216.
    memcpy(&depthValue, depthBytes.data() + (6 * 8 + 6) * 4, 4);
    EXPECT_FLOAT_EQ(depthValue, 0.75f);
}

// A view on mip 1 is half the texture's size; the framebuffer must be too.
TEST_P(TextureConformance, FramebufferTakesTheSmallestAttachment) {
    // 32x16 with two mips, so mip 1 is 16x8.
    auto color = device->createTexture(
        RenderTextureDesc::Texture2D(32, 16, 2, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
    RenderTextureViewDesc viewDesc;
    viewDesc.format = RenderFormat::R8G8B8A8_UNORM;
    viewDesc.dimension = RenderTextureViewDimension::TEXTURE_2D;
    viewDesc.mipSlice = 1;
    viewDesc.mipLevels = 1;
    // A view of mip 1 alone, used for attachment 1 in place of the whole texture.
    auto view = color->createTextureView(viewDesc);
    ASSERT_TRUE(view->isValid());
    auto second = device->createTexture(
        RenderTextureDesc::Texture2D(32, 16, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
    const RenderTexture* colors[] = {second.get(), color.get()};
    // Attachment 0 has no view and is given by its full 32x16 texture.
    const RenderTextureView* views[] = {nullptr, view.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = colors;
    framebufferDesc.colorAttachmentViews = views;
    framebufferDesc.colorAttachmentsCount = 2;
    auto framebuffer = device->createFramebuffer(framebufferDesc);
    ASSERT_TRUE(framebuffer->isValid());
    // The framebuffer takes the smaller size, 16x8 from the mip view rather than 32x16.
    EXPECT_EQ(framebuffer->getWidth(), 16u);
    EXPECT_EQ(framebuffer->getHeight(), 8u);
    // value_or(true) and value_or(false) let these checks pass on backends that cannot tell. Where
    // a backend can tell, the viewed texture must be found and a null attachment must not.
    EXPECT_TRUE(backend().framebufferContains(framebuffer.get(), color.get()).value_or(true));
    EXPECT_FALSE(backend().framebufferContains(framebuffer.get(), nullptr).value_or(false));

    list->begin();
    const RenderTextureBarrier toTarget[2] = {{color.get(), RenderTextureLayout::COLOR_WRITE},
                                              {second.get(), RenderTextureLayout::COLOR_WRITE}};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toTarget, 2);
    list->setFramebuffer(framebuffer.get());
    // Only attachment 1 is cleared, so attachment 0 loads.
    list->clearColor(1, RenderColor{0.0f, 1.0f, 0.0f, 1.0f});
    submitAndWait();
    expectRecordedWork({"pass c0=load c1=clear"});
    if (!backend().executesWork()) {
        return;
    }
    const std::vector<uint8_t> mip1 = readTexture(color.get(), RenderFormat::R8G8B8A8_UNORM, 16, 8, 1);
    // (15,7) is the last texel of mip 1, so the clear must have covered the whole view.
    EXPECT_EQ(pixelAt(mip1, 16, 15, 7), packRGBA(0, 255, 0, 255));
}

TEST_P(TextureConformance, DepthStencilTargetsClearBothAspects) {
    auto depth = device->createTexture(
        RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::D32_FLOAT_S8_UINT, RenderTextureFlag::DEPTH_TARGET));
    ASSERT_TRUE(depth->isValid());
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.depthAttachment = depth.get();
    auto framebuffer = device->createFramebuffer(framebufferDesc);
    ASSERT_TRUE(framebuffer->isValid());
    // With a format that carries stencil, the framebuffer must bind stencil too; backends that
    // cannot tell pass.
    EXPECT_TRUE(backend().framebufferBindsStencil(framebuffer.get()).value_or(true));
    EXPECT_TRUE(backend().framebufferContains(framebuffer.get(), depth.get()).value_or(true));
    EXPECT_EQ(framebuffer->getWidth(), 8u);

    list->begin();
    list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{depth.get(), RenderTextureLayout::DEPTH_WRITE});
    list->setFramebuffer(framebuffer.get());
    // Clears depth to 0.5 and stencil to 3 in one call, recorded as clear load actions for both
    // aspects. Nothing is read back.
    list->clearDepthStencil(true, true, 0.5f, 3);
    submitAndWait();
    expectRecordedWork({"pass d=clear s=clear"});
}

TEST_P(TextureConformance, MultisampledTargetResolves) {
    RenderTextureDesc msDesc =
        RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    // Four samples; the framebuffer attaches only the multisampled texture, not the resolve
    // destination.
    msDesc.multisampling.sampleCount = 4;
    auto multisampled = device->createTexture(msDesc);
    ASSERT_TRUE(multisampled->isValid());
    auto resolved = device->createTexture(RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::R8G8B8A8_UNORM));
    const RenderTexture* colors[] = {multisampled.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = colors;
    framebufferDesc.colorAttachmentsCount = 1;
    auto framebuffer = device->createFramebuffer(framebufferDesc);

    const RenderRect quarter{0, 0, 4, 4};
    list->begin();
    list->barriers(RenderBarrierStage::GRAPHICS,
                   RenderTextureBarrier{multisampled.get(), RenderTextureLayout::COLOR_WRITE});
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, RenderColor{0.0f, 0.0f, 1.0f, 1.0f});
    // quarter covers x and y 0..3 with yellow over the blue clear.
    list->clearColor(0, RenderColor{1.0f, 1.0f, 0.0f, 1.0f}, &quarter, 1);
    const RenderTextureBarrier toResolve[2] = {{multisampled.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                               {resolved.get(), RenderTextureLayout::RESOLVE_DEST}};
    list->barriers(RenderBarrierStage::COPY, nullptr, 0, toResolve, 2);
    list->resolveTexture(resolved.get(), multisampled.get());
    submitAndWait();
    expectRecordedWork({"pass c0=clear", "clear colour 1 rects", "resolve"});
    if (backend().executesWork()) {
        const std::vector<uint8_t> image = readTexture(resolved.get(), RenderFormat::R8G8B8A8_UNORM, 8, 8);
        // (1,1) is in the yellow quarter and (6,6) is outside it, so each resolves to a single
        // flat colour.
        EXPECT_EQ(pixelAt(image, 8, 1, 1), packRGBA(255, 255, 0, 255));
        EXPECT_EQ(pixelAt(image, 8, 6, 6), packRGBA(0, 0, 255, 255));
    }

    // A region resolve into a corner.
    auto corner = device->createTexture(RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::R8G8B8A8_UNORM));
    // A 2x2 source rect at (0,0) of the multisampled texture, all yellow.
    const RenderRect source{0, 0, 2, 2};
    list->begin();
    // The multisampled texture is still in RESOLVE_SOURCE from the previous list, so only the new
    // destination needs a barrier.
    list->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{corner.get(), RenderTextureLayout::RESOLVE_DEST});
    // Written at (6,6), so destination x and y 6..7 receive source 0..1, and (7,7) gets source
    // (1,1), which is yellow.
    list->resolveTextureRegion(corner.get(), 6, 6, multisampled.get(), &source, RenderResolveMode::AVERAGE);
    submitAndWait();
    expectRecordedWork({"resolve region 2x2"});
    if (backend().executesWork()) {
        const std::vector<uint8_t> cornerImage = readTexture(corner.get(), RenderFormat::R8G8B8A8_UNORM, 8, 8);
        EXPECT_EQ(pixelAt(cornerImage, 8, 7, 7), packRGBA(255, 255, 0, 255));
    }
}

TEST_P(TextureConformance, TimestampQueriesAdvance) {
    // Two queries: one written before the copy and one after it.
    auto queries = device->createQueryPool(2);
    ASSERT_TRUE(queries->isValid());
    ASSERT_EQ(queries->getCount(), 2u);
    // The copy between the timestamps moves 1 << 20 = 1048576 bytes, the number that appears in
    // the recorded work.
    auto buffer = makeBuffer(RenderHeapType::DEFAULT, 1 << 20, RenderBufferFlag::NONE);
    auto other = makeBuffer(RenderHeapType::DEFAULT, 1 << 20, RenderBufferFlag::NONE);
    list->begin();
    // The queries are reset in the same list before they are written.
    list->resetQueryPool(queries.get(), 0, 2);
    list->writeTimestamp(queries.get(), 0);
    list->copyBuffer(other.get(), buffer.get());
    list->writeTimestamp(queries.get(), 1);
    submitAndWait();
    expectRecordedWork({"timestamp 0", "copy buffer 1048576", "timestamp 1"});
    // Fetched after submitAndWait; getResults then holds one value per query.
    queries->queryResults();
    // LE rather than LT, because two timestamps may be equal.
    EXPECT_LE(queries->getResults()[0], queries->getResults()[1]);
}

} // namespace
} // namespace sorvo::test
