/*
 * Creates Metal textures and their views from the interface's descriptions. metalTextureUsage
 * derives the usage bits from the flags and from whether the texture could receive an MSAA
 * resolve. The constructor builds a private-storage texture with that usage and registers it with
 * the device, and the destructor unregisters and releases it. Views clamp the requested level and
 * slice ranges to the texture's and set their own format, type and channel swizzle.
 */
#include <algorithm>

#include "metal_device.h"
#include "metal_resources.h"

namespace sorvo {

namespace {

// A single-sampled, non-depth, non-block-compressed 2D texture can be written by msaaResolve,
// whose destination is a write-access texture; an UNKNOWN dimension counts as 2D here.
bool resolveDestination(const RenderTextureDesc& desc) {
    const bool twoDimensional =
        desc.dimension == RenderTextureDimension::TEXTURE_2D || desc.dimension == RenderTextureDimension::UNKNOWN;
    return twoDimensional && desc.multisampling.sampleCount == 1 && !RenderFormatIsBlockCompressed(desc.format) &&
           !RenderFormatIsDepth(desc.format);
}

} // namespace

MTL::TextureUsage metalTextureUsage(const RenderTextureDesc& desc) {
    uint32_t usage = MTL::TextureUsageShaderRead;
    const bool target = (desc.flags & (RenderTextureFlag::RENDER_TARGET | RenderTextureFlag::DEPTH_TARGET)) != 0;
    if (target || resolveDestination(desc)) {
        usage |= MTL::TextureUsageRenderTarget;
    }
    // Shader write goes to storage textures, single-sampled targets and resolve destinations,
    // while multisampled targets only render. Example: a 4-sample RENDER_TARGET gets ShaderRead |
    // RenderTarget, and a 1-sample one also gets ShaderWrite.
    if ((desc.flags & RenderTextureFlag::UNORDERED_ACCESS) != 0 || (target && desc.multisampling.sampleCount == 1) ||
        resolveDestination(desc)) {
        usage |= MTL::TextureUsageShaderWrite;
    }
    return static_cast<MTL::TextureUsage>(usage);
}

MetalTexture::MetalTexture(MetalDevice* device, MetalPool* pool, const RenderTextureDesc& textureDesc)
    : device(device), pool(pool) {
    desc = textureDesc;
    AutoreleaseScope scope;
    const uint32_t sampleCount = desc.multisampling.sampleCount;
    MTL::TextureDescriptor* descriptor = MTL::TextureDescriptor::alloc()->init();
    descriptor->setTextureType(toMTLTextureType(desc.dimension, desc.arraySize, sampleCount));
    // GPU memory always: uploads go through buffers.
    descriptor->setStorageMode(MTL::StorageModePrivate);
    descriptor->setPixelFormat(toMTL(desc.format));
    descriptor->setWidth(desc.width);
    descriptor->setHeight(desc.height);
    descriptor->setDepth(desc.depth);
    descriptor->setMipmapLevelCount(desc.mipLevels);
    descriptor->setArrayLength(desc.arraySize);
    descriptor->setSampleCount(sampleCount);
    descriptor->setUsage(metalTextureUsage(desc));
    mtl = device->mtl->newTexture(descriptor);
    descriptor->release();
    // On failure mtl stays null and nothing is registered; the destructor and the view constructor
    // check for that.
    if (mtl == nullptr) {
        printMetalFailure("MTLDevice newTextureWithDescriptor:");
        return;
    }
    device->addResource(mtl, false);
}

MetalTexture::~MetalTexture() {
    if (mtl == nullptr) {
        return;
    }
    AutoreleaseScope scope;
    device->removeResource(mtl, false);
    mtl->release();
}

std::unique_ptr<RenderTextureView> MetalTexture::createTextureView(const RenderTextureViewDesc& viewDesc) {
    return std::make_unique<MetalTextureView>(this, viewDesc);
}

void MetalTexture::setName(const std::string& name) {
    if (mtl != nullptr) {
        AutoreleaseScope scope;
        mtl->setLabel(metalString(name));
    }
}

MetalTextureView::MetalTextureView(const MetalTexture* texture, const RenderTextureViewDesc& viewDesc)
    : texture(texture), desc(viewDesc) {
    if (texture->mtl == nullptr) {
        printMetalFailure("MTLTexture newTextureViewWithPixelFormat: (no texture)");
        return;
    }
    AutoreleaseScope scope;
    const RenderTextureDesc& textureDesc = texture->desc;
    // Levels and slices past the texture's are clamped away; a first level or
    // slice past its end leaves nothing, which Metal refuses.
    const uint32_t levelCount =
        std::min(textureDesc.mipLevels - std::min(desc.mipSlice, textureDesc.mipLevels), desc.mipLevels);
    const uint32_t sliceCount =
        std::min(textureDesc.arraySize - std::min(desc.arrayIndex, textureDesc.arraySize), desc.arraySize);
    const MTL::TextureSwizzleChannels swizzle =
        MTL::TextureSwizzleChannels::Make(toMTL(desc.componentMapping.r, MTL::TextureSwizzleRed),
                                          toMTL(desc.componentMapping.g, MTL::TextureSwizzleGreen),
                                          toMTL(desc.componentMapping.b, MTL::TextureSwizzleBlue),
                                          toMTL(desc.componentMapping.a, MTL::TextureSwizzleAlpha));
    // The texture type takes the clamped slice count and the texture's own sample count, not
    // values from the view description.
    mtl = texture->mtl->newTextureView(
        toMTL(desc.format), toMTLTextureType(desc.dimension, sliceCount, textureDesc.multisampling.sampleCount),
        NS::Range::Make(desc.mipSlice, levelCount), NS::Range::Make(desc.arrayIndex, sliceCount), swizzle);
    // A refused view leaves mtl null, which the destructor skips.
    if (mtl == nullptr) {
        printMetalFailure("MTLTexture newTextureViewWithPixelFormat:textureType:levels:slices:swizzle:");
    }
}

MetalTextureView::~MetalTextureView() {
    if (mtl != nullptr) {
        AutoreleaseScope scope;
        mtl->release();
    }
}

} // namespace sorvo
