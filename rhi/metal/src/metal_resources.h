#pragma once

#include "metal_common.h"

namespace sorvo {

struct MetalDevice;
struct MetalPool;

// The texture kinds a command list binds and renders to: device textures and
// swap-chain drawables.
struct ExtendedRenderTexture : RenderTexture {
    // Size, format, flags and sample count of the texture.
    RenderTextureDesc desc;
    // Stages that last used it; written by the recording command list.
    uint32_t barrierStages = 0;

    // The Metal texture to bind or render to (a drawable's changes with every
    // acquisition).
    virtual MTL::Texture* getTexture() const = 0;
};

struct MetalBuffer : RenderBuffer {
    MTL::Buffer* mtl = nullptr;
    MetalPool* pool = nullptr;
    MetalDevice* device = nullptr;
    RenderBufferDesc desc;
    // Stages that last used it; written by the recording command list.
    uint32_t barrierStages = 0;
    bool alwaysResident = false;

    MetalBuffer(MetalDevice* device, MetalPool* pool, const RenderBufferDesc& desc);
    ~MetalBuffer() override;
    void* map(uint32_t subresource, const RenderRange* readRange) override;
    void unmap(uint32_t subresource, const RenderRange* writtenRange) override;
    std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) override;
    void setName(const std::string& name) override;
    uint64_t getDeviceAddress() const override;
    bool isValid() const override { return mtl != nullptr; }
};

// Row alignment of a texture over a buffer: the GPU's minimum for the pixel
// format, or, when it reports none, 16 bytes on Apple 3 family GPUs and 256
// bytes on others.
uint32_t metalLinearTextureAlignment(const MetalDevice* device, MTL::PixelFormat format);

// A texture buffer over the whole buffer, read as elements of the format.
struct MetalBufferFormattedView : RenderBufferFormattedView {
    const MetalBuffer* buffer = nullptr;
    MTL::Texture* texture = nullptr;

    MetalBufferFormattedView(const MetalBuffer* buffer, RenderFormat format);
    ~MetalBufferFormattedView() override;
    bool isValid() const override { return texture != nullptr; }
};

// Usage of a texture: shader reads always; render-target use for render and
// depth targets; shader writes for UNORDERED_ACCESS and for single-sample
// render and depth targets. A single-sample 2D colour texture may be the
// destination of a resolve whatever its flags, which Metal performs as a
// render pass storing into it (whole textures) or by the resolve kernel
// writing it (regions): it gets both uses too.
MTL::TextureUsage metalTextureUsage(const RenderTextureDesc& desc);

struct MetalTexture : ExtendedRenderTexture {
    MetalDevice* device = nullptr;
    MTL::Texture* mtl = nullptr;
    MetalPool* pool = nullptr;

    MetalTexture(MetalDevice* device, MetalPool* pool, const RenderTextureDesc& desc);
    ~MetalTexture() override;
    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) override;
    void setName(const std::string& name) override;
    bool isValid() const override { return mtl != nullptr; }
    MTL::Texture* getTexture() const override { return mtl; }
};

struct MetalTextureView : RenderTextureView {
    MTL::Texture* mtl = nullptr;
    const MetalTexture* texture = nullptr;
    RenderTextureViewDesc desc;

    MetalTextureView(const MetalTexture* texture, const RenderTextureViewDesc& desc);
    ~MetalTextureView() override;
    bool isValid() const override { return mtl != nullptr; }
};

struct MetalSampler : RenderSampler {
    MTL::SamplerState* state = nullptr;

    MetalSampler(MetalDevice* device, const RenderSamplerDesc& desc);
    ~MetalSampler() override;
    bool isValid() const override { return state != nullptr; }
};

// Metal has no memory pools here: resources are made on the device, with the
// pool recorded as theirs.
struct MetalPool : RenderPool {
    MetalDevice* device = nullptr;

    MetalPool(MetalDevice* device, const RenderPoolDesc& desc);
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
    bool isValid() const override { return true; }
};

// Ray tracing does not exist on this backend; the structure only remembers its
// kind, and the operations that take it do nothing.
struct MetalAccelerationStructure : RenderAccelerationStructure {
    MetalDevice* device = nullptr;
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;

    MetalAccelerationStructure(MetalDevice* device, const RenderAccelerationStructureDesc& desc);
    bool isValid() const override { return true; }
};

} // namespace sorvo
