/*
 * Checks how the Metal backend turns resource descriptions into Metal objects. It covers buffer
 * storage and residency, texture types and usage flags, view level and slice ranges and swizzles,
 * sampler settings, formatted buffer views, shader specialisation and framebuffer attachments.
 * Each test creates objects through the RenderDevice and then inspects the resulting objects
 * through backend casts. Subclasses of MetalTest override systemProfile to change the system the
 * device is created on, with either an older OS or an older GPU family.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "metal_commands.h"
#include "metal_device.h"
#include "metal_fixture.h"
#include "metal_framebuffer.h"
#include "metal_pipelines.h"
#include "metal_resources.h"

namespace sorvo::test {
namespace {

using MetalResourceTest = MetalTest;

// Valid only for buffers made by the Metal backend; the cast is unchecked.
MTL::Buffer* mtlBuffer(const std::unique_ptr<RenderBuffer>& buffer) {
    return static_cast<MetalBuffer*>(buffer.get())->mtl;
}

MTL::Texture* mtlTexture(const std::unique_ptr<RenderTexture>& texture) {
    return static_cast<MetalTexture*>(texture.get())->mtl;
}

TEST_F(MetalResourceTest, BuffersTakeTheirHeapsStorage) {
    struct Case {
        RenderHeapType heap;
        MTL::StorageMode storage;
    };
    // DEFAULT and UNKNOWN heaps get GPU-only private storage, and every CPU-visible heap gets
    // shared storage.
    const Case cases[] = {{RenderHeapType::DEFAULT, MTL::StorageModePrivate},
                          {RenderHeapType::UNKNOWN, MTL::StorageModePrivate},
                          {RenderHeapType::UPLOAD, MTL::StorageModeShared},
                          {RenderHeapType::READBACK, MTL::StorageModeShared},
                          {RenderHeapType::GPU_UPLOAD, MTL::StorageModeShared}};
    for (const Case& c : cases) {
        auto buffer = device->createBuffer({48, c.heap, RenderBufferFlag::NONE, false});
        ASSERT_TRUE(buffer->isValid());
        MTL::Buffer* mtl = mtlBuffer(buffer);
        EXPECT_EQ(mtl->storageMode(), c.storage);
        // Every buffer opts out of hazard tracking, whatever its heap.
        EXPECT_NE(mtl->resourceOptions() & MTL::ResourceHazardTrackingModeUntracked, 0u);
        EXPECT_EQ(mtl->length(), 48u);
        // Private buffers have no CPU view; shared ones map to their first byte.
        EXPECT_EQ(buffer->map(), c.storage == MTL::StorageModePrivate ? nullptr : mtl->contents());
        buffer->unmap();
        EXPECT_EQ(buffer->getDeviceAddress(), mtl->gpuAddress());
        // Creating and mapping a buffer never flushes a range.
        EXPECT_EQ(mtl->recorder().countNamed("didModifyRange"), 0u);
    }
    auto named = device->createBuffer(RenderBufferDesc::UploadBuffer(16));
    named->setName("Vertices");
    EXPECT_EQ(mtlBuffer(named)->labelText(), "Vertices");
}

// With a residency set every buffer and texture is its allocation while it
// lives, and every queue carries the set; encoders declare nothing.
TEST_F(MetalResourceTest, ResidencySetHoldsEveryResource) {
    // The fixture's default profile yields a residency set. The OS 14 profile below yields none.
    MTL::ResidencySet* set = metalDevice()->residencySet;
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(static_cast<MetalCommandQueue*>(queue.get())->mtl->residencySets(),
              std::vector<const MTL::ResidencySet*>{set});
    const size_t before = set->allocationCount();
    const MTL::Allocation* buffer = nullptr;
    const MTL::Allocation* texture = nullptr;
    {
        auto madeBuffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(64, RenderBufferFlag::ALWAYS_RESIDENT));
        auto madeTexture = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
        buffer = mtlBuffer(madeBuffer);
        texture = mtlTexture(madeTexture);
        // The texture enters the set without any residency flag, so the count grows by 2.
        EXPECT_EQ(set->allocationCount(), before + 2);
        EXPECT_EQ(set->committedAllocations().count(buffer), 1u);
        EXPECT_EQ(set->committedAllocations().count(texture), 1u);
        // The list of kept-resident buffers serves devices without a set;
        // textures never enter it.
        EXPECT_EQ(metalDevice()->residentResources.size(), 1u);
    }
    EXPECT_EQ(set->allocationCount(), before);
    EXPECT_EQ(set->committedAllocations().count(buffer), 0u);
    EXPECT_TRUE(metalDevice()->residentResources.empty());
}

class MetalResidencyListTest : public MetalTest {
public:
    metal_standin::SystemProfile systemProfile() const override {
        metal_standin::SystemProfile profile;
        // Only the OS version differs from the default profile, and that alone removes the
        // residency set.
        profile.osMajorVersion = 14;
        return profile;
    }
};

TEST_F(MetalResidencyListTest, AlwaysResidentBuffersAreListedWhileTheyLive) {
    EXPECT_EQ(metalDevice()->residencySet, nullptr);
    EXPECT_TRUE(static_cast<MetalCommandQueue*>(queue.get())->mtl->residencySets().empty());
    auto ordinary = device->createBuffer(RenderBufferDesc::UploadBuffer(16));
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    // Neither an unflagged buffer nor a texture enters the list.
    EXPECT_TRUE(metalDevice()->residentResources.empty());
    {
        auto resident = device->createBuffer(RenderBufferDesc::UploadBuffer(16, RenderBufferFlag::ALWAYS_RESIDENT));
        EXPECT_EQ(metalDevice()->residentResources, std::vector<const MTL::Resource*>{mtlBuffer(resident)});
    }
    EXPECT_TRUE(metalDevice()->residentResources.empty());
}

TEST_F(MetalResourceTest, TextureDescriptorsFollowTheDescription) {
    struct Case {
        const char* name;
        RenderTextureDimension dimension;
        uint32_t arraySize;
        uint32_t samples;
        uint32_t flags;
        MTL::TextureType type;
        uint32_t usage;
        RenderFormat format = RenderFormat::R8G8B8A8_UNORM;
    };
    const uint32_t read = MTL::TextureUsageShaderRead;
    const uint32_t write = MTL::TextureUsageShaderWrite;
    const uint32_t target = MTL::TextureUsageRenderTarget;
    // Usage rules traced from these cases: compressed or depth formats without a target flag are
    // read-only. 1D textures never get render-target usage. A multisampled texture gets write
    // usage only with UNORDERED_ACCESS. UNKNOWN dimension is treated as 2D. Six slices with the
    // CUBE flag still make a 2D array.
    const Case cases[] = {
        // Any single-sample 2D colour texture may be a resolve destination.
        {"sampled", RenderTextureDimension::TEXTURE_2D, 1, 1, RenderTextureFlag::NONE, MTL::TextureType2D,
         read | write | target},
        {"storage only", RenderTextureDimension::TEXTURE_2D, 1, 1, RenderTextureFlag::STORAGE, MTL::TextureType2D,
         read | write | target},
        {"compressed", RenderTextureDimension::TEXTURE_2D, 1, 1, RenderTextureFlag::NONE, MTL::TextureType2D, read,
         RenderFormat::BC1_UNORM},
        {"depth format", RenderTextureDimension::TEXTURE_2D, 1, 1, RenderTextureFlag::NONE, MTL::TextureType2D, read,
         RenderFormat::D32_FLOAT},
        {"unordered", RenderTextureDimension::TEXTURE_2D, 1, 1, RenderTextureFlag::UNORDERED_ACCESS, MTL::TextureType2D,
         read | write | target},
        {"unordered 1D", RenderTextureDimension::TEXTURE_1D, 1, 1, RenderTextureFlag::UNORDERED_ACCESS,
         MTL::TextureType1D, read | write},
        {"target", RenderTextureDimension::TEXTURE_2D, 1, 1, RenderTextureFlag::RENDER_TARGET, MTL::TextureType2D,
         read | write | target},
        {"multisampled target", RenderTextureDimension::TEXTURE_2D, 1, 4, RenderTextureFlag::RENDER_TARGET,
         MTL::TextureType2DMultisample, read | target},
        {"multisampled unordered", RenderTextureDimension::TEXTURE_2D, 2, 4,
         RenderTextureFlag::RENDER_TARGET | RenderTextureFlag::UNORDERED_ACCESS, MTL::TextureType2DMultisampleArray,
         read | write | target},
        {"depth", RenderTextureDimension::TEXTURE_2D, 1, 1, RenderTextureFlag::DEPTH_TARGET, MTL::TextureType2D,
         read | write | target},
        {"array", RenderTextureDimension::TEXTURE_2D, 6, 1, RenderTextureFlag::CUBE, MTL::TextureType2DArray,
         read | write | target},
        {"1D array", RenderTextureDimension::TEXTURE_1D, 3, 1, RenderTextureFlag::NONE, MTL::TextureType1DArray, read},
        {"unknown is 2D", RenderTextureDimension::UNKNOWN, 1, 1, RenderTextureFlag::NONE, MTL::TextureType2D,
         read | write | target},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderTextureDesc desc = RenderTextureDesc::Texture2D(
            8, c.dimension == RenderTextureDimension::TEXTURE_1D ? 1 : 8, 1, c.format, c.flags);
        desc.dimension = c.dimension;
        desc.arraySize = c.arraySize;
        desc.multisampling.sampleCount = c.samples;
        auto texture = device->createTexture(desc);
        ASSERT_TRUE(texture->isValid());
        const MTL::TextureSettings& settings = mtlTexture(texture)->textureSettings();
        EXPECT_EQ(settings.textureType, c.type);
        EXPECT_EQ(settings.usage, c.usage);
        EXPECT_EQ(settings.storageMode, MTL::StorageModePrivate);
        EXPECT_EQ(settings.sampleCount, c.samples);
        EXPECT_EQ(settings.arrayLength, c.arraySize);
    }
    // Two mip levels over a depth of 4 checks that the level count survives the 3D type.
    RenderTextureDesc volume = RenderTextureDesc::Texture2D(4, 4, 2, RenderFormat::R16_FLOAT);
    volume.dimension = RenderTextureDimension::TEXTURE_3D;
    volume.depth = 4;
    auto texture = device->createTexture(volume);
    EXPECT_EQ(mtlTexture(texture)->textureType(), MTL::TextureType3D);
    EXPECT_EQ(mtlTexture(texture)->depth(), 4u);
    EXPECT_EQ(mtlTexture(texture)->mipmapLevelCount(), 2u);
    texture->setName("Volume");
    EXPECT_EQ(mtlTexture(texture)->labelText(), "Volume");
}

TEST_F(MetalResourceTest, ViewsClampLevelsAndSlicesAndMapSwizzles) {
    // 5 levels and 12 slices are the limits the view cases clamp against.
    RenderTextureDesc desc = RenderTextureDesc::Texture2D(32, 32, 5, RenderFormat::R8G8B8A8_UNORM);
    desc.arraySize = 12;
    auto texture = device->createTexture(desc);
    struct Case {
        const char* name;
        RenderTextureViewDimension dimension;
        uint32_t mipSlice, mipLevels, arrayIndex, arraySize;
        MTL::TextureType type;
        NS::Range levels, slices;
    };
    // Ranges are clamped to the texture. Level 2 asking for 10 of 5 levels gets 3. Index 6 with an
    // all-ones size gets the remaining 6 slices as one cube, while 12 slices make a cube array.
    // Index 10 asking for 5 of 12 slices gets 2, which makes a 2D array.
    const Case cases[] = {
        {"ten levels from level 2", RenderTextureViewDimension::TEXTURE_2D, 2, 10, 0, 1, MTL::TextureType2D,
         NS::Range::Make(2, 3), NS::Range::Make(0, 1)},
        {"cube of 12 slices", RenderTextureViewDimension::TEXTURE_CUBE, 0, 1, 0, 12, MTL::TextureTypeCubeArray,
         NS::Range::Make(0, 1), NS::Range::Make(0, 12)},
        {"cube of 6", RenderTextureViewDimension::TEXTURE_CUBE, 0, 1, 6, 0xFFFFFFFF, MTL::TextureTypeCube,
         NS::Range::Make(0, 1), NS::Range::Make(6, 6)},
        {"array tail", RenderTextureViewDimension::TEXTURE_2D, 4, 1, 10, 5, MTL::TextureType2DArray,
         NS::Range::Make(4, 1), NS::Range::Make(10, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderTextureViewDesc viewDesc;
        viewDesc.format = RenderFormat::R8G8B8A8_UNORM;
        viewDesc.dimension = c.dimension;
        viewDesc.mipSlice = c.mipSlice;
        viewDesc.mipLevels = c.mipLevels;
        viewDesc.arrayIndex = c.arrayIndex;
        viewDesc.arraySize = c.arraySize;
        auto view = texture->createTextureView(viewDesc);
        ASSERT_TRUE(view->isValid());
        const MTL::Texture* mtl = static_cast<MetalTextureView*>(view.get())->mtl;
        EXPECT_EQ(mtl->parentTexture(), mtlTexture(texture));
        EXPECT_EQ(mtl->textureType(), c.type);
        EXPECT_EQ(mtl->levelRange().location, c.levels.location);
        EXPECT_EQ(mtl->levelRange().length, c.levels.length);
        EXPECT_EQ(mtl->sliceRange().location, c.slices.location);
        EXPECT_EQ(mtl->sliceRange().length, c.slices.length);
    }

    RenderTextureViewDesc swizzled;
    swizzled.format = RenderFormat::R8G8B8A8_UNORM;
    swizzled.dimension = RenderTextureViewDimension::TEXTURE_2D;
    // IDENTITY in the red position gives Red. The cast value 9 in the alpha position also yields
    // Red.
    swizzled.componentMapping = {RenderSwizzle::IDENTITY, RenderSwizzle::ZERO, RenderSwizzle::A,
                                 static_cast<RenderSwizzle>(9)};
    auto view = texture->createTextureView(swizzled);
    const MTL::TextureSwizzleChannels channels = static_cast<MetalTextureView*>(view.get())->mtl->swizzleChannels();
    EXPECT_EQ(channels.red, MTL::TextureSwizzleRed);
    EXPECT_EQ(channels.green, MTL::TextureSwizzleZero);
    EXPECT_EQ(channels.blue, MTL::TextureSwizzleAlpha);
    EXPECT_EQ(channels.alpha, MTL::TextureSwizzleRed);
}

TEST_F(MetalResourceTest, SamplersAlwaysApplyAnisotropyAndTheCompareFunction) {
    RenderSamplerDesc desc;
    desc.minFilter = RenderFilter::LINEAR;
    desc.magFilter = RenderFilter::NEAREST;
    desc.mipmapMode = RenderMipmapMode::NEAREST;
    // Address mode value 0 gives Repeat.
    desc.addressU = static_cast<RenderTextureAddressMode>(0);
    desc.addressV = RenderTextureAddressMode::MIRROR_ONCE;
    desc.addressW = RenderTextureAddressMode::BORDER;
    // Anisotropy and the compare function are applied even though both are flagged off.
    desc.maxAnisotropy = 16;
    desc.anisotropyEnabled = false;
    desc.comparisonFunc = RenderComparisonFunction::GREATER;
    desc.comparisonEnabled = false;
    desc.borderColor = RenderBorderColor::OPAQUE_WHITE;
    desc.minLOD = 1.0f;
    desc.maxLOD = 4.0f;
    auto sampler = device->createSampler(desc);
    const MTL::SamplerSettings& settings = static_cast<MetalSampler*>(sampler.get())->state->settings;
    EXPECT_EQ(settings.minFilter, MTL::SamplerMinMagFilterLinear);
    EXPECT_EQ(settings.magFilter, MTL::SamplerMinMagFilterNearest);
    EXPECT_EQ(settings.mipFilter, MTL::SamplerMipFilterNearest);
    EXPECT_EQ(settings.sAddressMode, MTL::SamplerAddressModeRepeat);
    EXPECT_EQ(settings.tAddressMode, MTL::SamplerAddressModeMirrorClampToEdge);
    EXPECT_EQ(settings.rAddressMode, MTL::SamplerAddressModeClampToBorderColor);
    EXPECT_EQ(settings.maxAnisotropy, 16u);
    EXPECT_EQ(settings.compareFunction, MTL::CompareFunctionGreater);
    EXPECT_EQ(settings.borderColor, MTL::SamplerBorderColorOpaqueWhite);
    EXPECT_EQ(settings.lodMinClamp, 1.0f);
    EXPECT_EQ(settings.lodMaxClamp, 4.0f);
    // Every sampler is made usable from argument buffers.
    EXPECT_TRUE(settings.supportArgumentBuffers);
}

TEST_F(MetalResourceTest, FormattedViewsAreTextureBuffersOverTheWholeBuffer) {
    // The width is 100 / 4 = 25 texels of R32_FLOAT, covering the whole buffer from offset 0.
    auto buffer = device->createBuffer(
        RenderBufferDesc::UploadBuffer(100, RenderBufferFlag::FORMATTED | RenderBufferFlag::UNORDERED_ACCESS));
    auto view = buffer->createBufferFormattedView(RenderFormat::R32_FLOAT);
    ASSERT_TRUE(view->isValid());
    const MTL::Texture* texture = static_cast<MetalBufferFormattedView*>(view.get())->texture;
    EXPECT_EQ(texture->textureType(), MTL::TextureTypeTextureBuffer);
    EXPECT_EQ(texture->pixelFormat(), MTL::PixelFormatR32Float);
    EXPECT_EQ(texture->width(), 25u);
    EXPECT_EQ(texture->buffer(), mtlBuffer(buffer));
    EXPECT_EQ(texture->bufferOffset(), 0u);
    // The GPU's alignment (16 on the default stand-in GPU) rounds the row up.
    EXPECT_EQ(texture->bufferBytesPerRow(), 112u);
    // Write usage comes from UNORDERED_ACCESS. The shared storage follows the upload heap.
    EXPECT_EQ(texture->usage(), MTL::TextureUsageShaderRead | MTL::TextureUsageShaderWrite);
    EXPECT_EQ(texture->storageMode(), MTL::StorageModeShared);
}

class MetalOlderGpuTest : public MetalTest {
public:
    metal_standin::SystemProfile systemProfile() const override {
        metal_standin::SystemProfile profile;
        // One older Mac family with zero alignment: this profile triggers the 256-byte fallback
        // and also lowers the maximum texture size.
        profile.gpus[0].families = {MTL::GPUFamilyMac2};
        profile.gpus[0].minimumLinearTextureAlignment = 0;
        return profile;
    }
};

// A GPU that reports no alignment gets 256-byte rows unless it is of the Apple
// 3 family or newer.
TEST_F(MetalOlderGpuTest, FormattedViewRowsFallBackTo256Bytes) {
    auto buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(100, RenderBufferFlag::FORMATTED));
    auto view = buffer->createBufferFormattedView(RenderFormat::R32_FLOAT);
    const MTL::Texture* texture = static_cast<MetalBufferFormattedView*>(view.get())->texture;
    EXPECT_EQ(texture->width(), 25u);
    EXPECT_EQ(texture->bufferBytesPerRow(), 256u);
    // This buffer lacks UNORDERED_ACCESS, so its view is read-only.
    EXPECT_EQ(texture->usage(), MTL::TextureUsageShaderRead);
    EXPECT_EQ(device->getCapabilities().maxTextureSize, 8192u);
}

TEST_F(MetalResourceTest, ShadersSpecialiseTheirEntryPoint) {
    // The fixture builds a kernel named "work" from a generated library blob.
    auto shader = makeShader(MTL::FunctionTypeKernel, "work");
    ASSERT_TRUE(shader->isValid());
    shader->setName("Fill");
    const auto* metalShader = static_cast<MetalShader*>(shader.get());
    EXPECT_EQ(metalShader->library->labelText(), "Fill");
    EXPECT_EQ(metalShader->format, RenderShaderFormat::METAL);

    // Each constant is set as a UInt under its own id, with its full 32-bit value kept.
    const RenderSpecConstant constants[2] = {{3, 7}, {9, 0xFFFFFFFF}};
    MTL::Function* specialised = metalShader->createFunction(constants, 2);
    ASSERT_NE(specialised, nullptr);
    EXPECT_EQ(specialised->constants.size(), 2u);
    EXPECT_EQ(specialised->constants.at(3), std::make_pair(MTL::DataTypeUInt, 7u));
    EXPECT_EQ(specialised->constants.at(9).second, 0xFFFFFFFFu);
    // A specialised function is labelled with the shader's name.
    EXPECT_EQ(specialised->labelText(), "Fill");
    specialised->release();

    // A null constant list sets none, whatever the count says.
    MTL::Function* plain = metalShader->createFunction(nullptr, 3);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->constants.empty());
    plain->release();

    // A null entry point is the empty name, which the library does not hold.
    const std::vector<uint8_t> blob = metal_standin::libraryBlob({{MTL::FunctionTypeKernel, "work"}});
    auto unnamed = device->createShader(blob.data(), blob.size(), nullptr, RenderShaderFormat::METAL);
    EXPECT_STREQ(static_cast<MetalShader*>(unnamed.get())->functionName->utf8String(), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(static_cast<MetalShader*>(unnamed.get())->createFunction(nullptr, 0), nullptr);
    // The empty name leaves two spaces between "Function" and "was", and the message must match
    // exactly.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "MTLLibrary newFunction: failed with error: Function  was not found in the library..\n");
}

} // namespace
} // namespace sorvo::test

namespace sorvo::test {
namespace {

using MetalFramebufferTest = MetalTest;

// A framebuffer records its attachments: the size of the smallest at the level
// it renders to, the sample count and positions of the first.
TEST_F(MetalFramebufferTest, AttachmentsSizesAndSamplePositions) {
    RenderTextureDesc msDesc =
        RenderTextureDesc::Texture2D(16, 16, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    msDesc.multisampling.sampleCount = 4;
    msDesc.multisampling.sampleLocationsEnabled = true;
    msDesc.multisampling.sampleLocations[0] = {-8, 7};
    msDesc.multisampling.sampleLocations[3] = {4, -4};
    auto multisampled = device->createTexture(msDesc);
    const RenderTexture* colors[] = {multisampled.get()};
    RenderFramebufferDesc desc;
    desc.colorAttachments = colors;
    desc.colorAttachmentsCount = 1;
    auto framebuffer = device->createFramebuffer(desc);
    const auto* metal = static_cast<const MetalFramebuffer*>(framebuffer.get());
    EXPECT_EQ(metal->sampleCount, 4u);
    ASSERT_TRUE(metal->samplePositionsEnabled);
    EXPECT_EQ(metal->samplePositions[0].x, 0.0f);
    EXPECT_EQ(metal->samplePositions[0].y, 0.9375f);
    EXPECT_EQ(metal->samplePositions[3].x, 0.75f);
    EXPECT_EQ(metal->samplePositions[3].y, 0.25f);

    // The render pass carries the positions.
    list->begin();
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, RenderColor{0, 0, 0, 1});
    submitAndWait();
    const std::vector<MTL::CommandEncoder*> encoders = committedEncoders();
    ASSERT_EQ(encoders.size(), 1u);
    const MTL::RenderPassSettings& pass = static_cast<MTL::RenderCommandEncoder*>(encoders[0])->pass;
    ASSERT_EQ(pass.samplePositions.size(), 4u);
    EXPECT_EQ(pass.samplePositions[0].y, 0.9375f);

    // One sample: never positions, whatever the texture asks.
    RenderTextureDesc single = msDesc;
    single.multisampling.sampleCount = 1;
    auto plain = device->createTexture(single);
    colors[0] = plain.get();
    auto singleFramebuffer = device->createFramebuffer(desc);
    EXPECT_FALSE(static_cast<const MetalFramebuffer*>(singleFramebuffer.get())->samplePositionsEnabled);

    // Depth only: the depth texture's size and sample count.
    RenderTextureDesc depthDesc =
        RenderTextureDesc::Texture2D(24, 12, 1, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET);
    depthDesc.multisampling.sampleCount = 2;
    auto depth = device->createTexture(depthDesc);
    RenderFramebufferDesc depthOnly;
    depthOnly.depthAttachment = depth.get();
    depthOnly.depthAttachmentReadOnly = true;
    auto depthFramebuffer = device->createFramebuffer(depthOnly);
    const auto* depthMetal = static_cast<const MetalFramebuffer*>(depthFramebuffer.get());
    EXPECT_EQ(depthMetal->getWidth(), 24u);
    EXPECT_EQ(depthMetal->getHeight(), 12u);
    EXPECT_EQ(depthMetal->sampleCount, 2u);
    EXPECT_TRUE(depthMetal->depthAttachmentReadOnly);
    EXPECT_EQ(depthMetal->depthAttachment.format, RenderFormat::D32_FLOAT);

    // A view of level 1 renders to half the texture.
    auto mipped = device->createTexture(
        RenderTextureDesc::Texture2D(32, 16, 2, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
    RenderTextureViewDesc viewDesc;
    viewDesc.format = RenderFormat::R8G8B8A8_UNORM;
    viewDesc.dimension = RenderTextureViewDimension::TEXTURE_2D;
    viewDesc.mipSlice = 1;
    auto view = mipped->createTextureView(viewDesc);
    const RenderTexture* viewed[] = {mipped.get()};
    const RenderTextureView* views[] = {view.get()};
    RenderFramebufferDesc viewDescription;
    viewDescription.colorAttachments = viewed;
    viewDescription.colorAttachmentViews = views;
    viewDescription.colorAttachmentsCount = 1;
    auto viewFramebuffer = device->createFramebuffer(viewDescription);
    const auto* viewMetal = static_cast<const MetalFramebuffer*>(viewFramebuffer.get());
    EXPECT_EQ(viewMetal->getWidth(), 16u);
    EXPECT_EQ(viewMetal->getHeight(), 8u);
    // The attachment renders to the view's texture, not to its parent.
    EXPECT_EQ(viewMetal->colorAttachments[0].getTexture(), static_cast<MetalTextureView*>(view.get())->mtl);
}

} // namespace
} // namespace sorvo::test
