#pragma once

#include <array>
#include <compare>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "metal_common.h"

namespace sorvo {

struct MetalInterface : RenderInterface {
    RenderInterfaceCapabilities capabilities;
    std::vector<std::string> deviceNames;

    MetalInterface();
    std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName) override;
    const std::vector<std::string>& getDeviceNames() const override;
    const RenderInterfaceCapabilities& getCapabilities() const override;
};

// What tells clear pipelines apart: each colour attachment's pixel format and
// write mask (which attachment a colour clear reaches), the depth and stencil
// pixel formats, the raster sample count and the two write flags.
struct ClearPipelineKey {
    std::array<MTL::PixelFormat, RenderMaxRenderTargets> colorFormats = {};
    std::array<MTL::ColorWriteMask, RenderMaxRenderTargets> writeMasks = {};
    MTL::PixelFormat depthFormat = MTL::PixelFormatInvalid;
    MTL::PixelFormat stencilFormat = MTL::PixelFormatInvalid;
    NS::UInteger sampleCount = 0;
    bool depthClear = false;
    bool stencilClear = false;

    auto operator<=>(const ClearPipelineKey&) const = default;
};

ClearPipelineKey createClearPipelineKey(const MTL::RenderPipelineDescriptor* pipelineDescriptor, bool depthClear,
                                        bool stencilClear);

// The GPU's PCI vendor id from the registry entry above its service; 0 when
// any step fails.
uint32_t getRenderDeviceVendor(uint64_t registryID);

struct MetalDevice : RenderDevice {
    MTL::Device* mtl = nullptr;
    MetalInterface* renderInterface = nullptr;
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
    bool argumentBuffersTier2 = false;
    bool metal3 = false;
    MTL::ComputePipelineState* resolveComputePipelineState = nullptr;
    MTL::Function* clearVertexFunction = nullptr;
    MTL::Function* clearColorFunction = nullptr;
    MTL::Function* clearDepthFunction = nullptr;
    MTL::DepthStencilState* depthClearState = nullptr;
    MTL::DepthStencilState* stencilClearState = nullptr;
    MTL::DepthStencilState* depthStencilClearState = nullptr;
    // Colour clears on a framebuffer with depth: no depth writes, no test.
    MTL::DepthStencilState* colorClearDepthState = nullptr;
    // Guards clearPipelines; taken by command lists recording on any thread.
    std::mutex clearPipelineMutex;
    std::map<ClearPipelineKey, MTL::RenderPipelineState*> clearPipelines;
    MTL::BlitPassDescriptor* blitPassDescriptor = nullptr;
    std::unique_ptr<RenderBuffer> nullVertexBuffer;
    // Guards residentResources and the residency set's contents; taken by
    // resources made and destroyed on any thread and by command lists
    // declaring residency.
    std::mutex residencyMutex;
    std::vector<const MTL::Resource*> residentResources;
    // Made once at construction where the platform has residency sets.
    MTL::ResidencySet* residencySet = nullptr;
    MTL::CounterSet* timestampCounterSet = nullptr;

    MetalDevice(MetalInterface* renderInterface, const std::string& preferredDeviceName);
    ~MetalDevice() override;

    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) override;
    std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                               RenderShaderFormat format) override;
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) override;
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                             const RenderPipeline* previousPipeline) override;
    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
    std::unique_ptr<RenderAccelerationStructure>
    createAccelerationStructure(const RenderAccelerationStructureDesc& desc) override;
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) override;
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) override;
    std::unique_ptr<RenderCommandFence> createCommandFence() override;
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override;
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) override;
    std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) override;
    void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes,
                                   uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) override;
    void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                                uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) override;
    void setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                                   const RenderPipeline* pipeline, RenderDescriptorSet** descriptorSets,
                                   uint32_t descriptorSetCount) override;
    const RenderDeviceCapabilities& getCapabilities() const override;
    const RenderDeviceDescription& getDescription() const override;
    uint32_t getSampleCountsSupported(RenderFormat format) const override;
    bool beginCapture() override;
    bool endCapture() override;

    // Residency of a buffer or texture for its lifetime: with a residency set
    // every resource is an allocation of it; without one, resources kept
    // resident (ALWAYS_RESIDENT buffers) are declared by every render and
    // compute encoder.
    void addResource(const MTL::Resource* resource, bool keepResident);
    void removeResource(const MTL::Resource* resource, bool keepResident);

    // The cached clear pipeline of the descriptor's formats, sample count and
    // write flags, made on a miss; null (and nothing cached) when Metal
    // refuses it.
    MTL::RenderPipelineState* getOrCreateClearRenderPipelineState(const MTL::RenderPipelineDescriptor* descriptor,
                                                                  bool depthClear, bool stencilClear);

private:
    void createClearLibrary();
    void createResolvePipeline();
    void fillCapabilities(long osMajorVersion);
};

} // namespace sorvo

namespace sorvo {

// Metal source of the device's clear functions ("clearVert", "clearColorFrag",
// "clearDepthFrag") and of the multisample resolve kernel ("msaaResolve"),
// compiled when a device is made.
extern const char* const MetalClearShaderSource;
extern const char* const MetalResolveShaderSource;

} // namespace sorvo
