#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "metal_common.h"

namespace sorvo {

struct MetalDevice;
struct MetalDescriptorSet;

// Metal buffer indices shared by the pipelines and the command list, the same
// for every stage: descriptor set n at n, push-constant range of binding b at
// 8 + b, vertex-buffer slot s at 12 + s.
constexpr uint32_t MetalMaxDescriptorSets = 8;
constexpr uint32_t MetalPushConstantsBufferIndex = 8;
constexpr uint32_t MetalVertexBufferIndex = 12;
constexpr uint32_t MetalMaxVertexBuffers = 19;
// Attribute locations of a vertex descriptor.
constexpr uint32_t MetalMaxVertexAttributes = 31;

// A compiled Metal library and the entry point to take from it.
struct MetalShader : RenderShader {
    NS::String* functionName = nullptr;
    RenderShaderFormat format = RenderShaderFormat::UNKNOWN;
    MTL::Library* library = nullptr;
    NS::String* debugName = nullptr;

    MetalShader(MetalDevice* device, const void* data, uint64_t size, const char* entryPointName,
                RenderShaderFormat format);
    ~MetalShader() override;
    void setName(const std::string& name) override;
    bool isValid() const override { return library != nullptr; }

    // The entry point specialised with the constants as 32-bit unsigned
    // function constants (+1, the caller releases it); null, after one line
    // on standard error, when there is no library or Metal refuses.
    MTL::Function* createFunction(const RenderSpecConstant* specConstants, uint32_t specConstantCount) const;
};

struct MetalPipelineLayout : RenderPipelineLayout {
    std::vector<RenderPushConstantRange> pushConstantRanges;
    uint32_t setLayoutCount = 0;

    MetalPipelineLayout(MetalDevice* device, const RenderPipelineLayoutDesc& desc);
    bool isValid() const override { return true; }

    // Binds the argument buffers of sets[startIndex] onwards, below the
    // layout's set count, at their set numbers (render encoders: fragment
    // stage, then vertex stage). Unless a residency set keeps resources
    // resident, each bound set joins residentSets.
    void bindDescriptorSets(MTL::CommandEncoder* encoder, MetalDescriptorSet* const* sets, uint32_t setCount,
                            bool isCompute, uint32_t startIndex, std::unordered_set<MetalDescriptorSet*>& residentSets,
                            bool residencySetInUse) const;
};

struct MetalPipeline : RenderPipeline {
    enum class Type : uint32_t { Unknown = 0, Compute = 1, Graphics = 2 };

    Type type = Type::Unknown;

    explicit MetalPipeline(Type type) : type(type) {}
    void setName(const std::string& name) const override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
};

// What the command list applies when a compute pipeline is bound.
struct MetalComputeStateBlock {
    MTL::ComputePipelineState* state = nullptr;
    uint32_t threadGroupSizeX = 0;
    uint32_t threadGroupSizeY = 0;
    uint32_t threadGroupSizeZ = 0;
};

struct MetalComputePipeline : MetalPipeline {
    MetalComputeStateBlock state;

    MetalComputePipeline(MetalDevice* device, const RenderComputePipelineDesc& desc);
    ~MetalComputePipeline() override;
    bool isValid() const override { return state.state != nullptr; }
};

// What the command list applies when a graphics pipeline is bound: the baked
// states and the rasterizer values Metal sets on the encoder.
struct MetalRenderStateBlock {
    MTL::RenderPipelineState* renderPipelineState = nullptr;
    MTL::DepthStencilState* depthStencilState = nullptr;
    MTL::CullMode cullMode = MTL::CullModeNone;
    MTL::DepthClipMode depthClipMode = MTL::DepthClipModeClip;
    MTL::Winding winding = MTL::WindingClockwise;
    MTL::PrimitiveType primitiveType = MTL::PrimitiveTypeTriangle;
    uint32_t stencilReference = 0;
    float depthBias = 0.0f;
    float depthBiasClamp = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    bool dynamicDepthBiasEnabled = false;
};

struct MetalGraphicsPipeline : MetalPipeline {
    MetalRenderStateBlock state;

    MetalGraphicsPipeline(MetalDevice* device, const RenderGraphicsPipelineDesc& desc);
    ~MetalGraphicsPipeline() override;
    bool isValid() const override { return state.renderPipelineState != nullptr && state.depthStencilState != nullptr; }
};

} // namespace sorvo
