#pragma once

#include <array>
#include <atomic>
#include <unordered_set>
#include <vector>

#include "metal_common.h"
#include "metal_pipelines.h"

namespace sorvo {

struct MetalDevice;
struct MetalFramebuffer;
struct MetalDescriptorSet;
struct MetalQueryPool;

// One signal of the completion handler per submission that names it; each
// waitForCommandFence consumes one.
struct MetalCommandFence : RenderCommandFence {
    dispatch_semaphore_t semaphore = nullptr;

    explicit MetalCommandFence(MetalDevice* device);
    ~MetalCommandFence() override;
    bool isValid() const override { return semaphore != nullptr; }
};

// An event and the value the next signal posts and the next wait waits for.
// A signal posts the value as it is; a wait takes it and advances it, so that
// signals and waits taken in turns pair up (1, 1, then 2, 2, ...) and a wait
// posted before its signal is met by that later signal.
struct MetalCommandSemaphore : RenderCommandSemaphore {
    MTL::Event* event = nullptr;
    // Read by signalling threads, advanced by waiting threads (acquisition and
    // submission may run on different threads).
    std::atomic<uint64_t> value{1};

    explicit MetalCommandSemaphore(MetalDevice* device);
    ~MetalCommandSemaphore() override;
    bool isValid() const override { return event != nullptr; }
};

struct MetalCommandQueue : RenderCommandQueue {
    MTL::CommandQueue* mtl = nullptr;
    MetalDevice* device = nullptr;

    MetalCommandQueue(MetalDevice* device, RenderCommandListType type);
    ~MetalCommandQueue() override;
    std::unique_ptr<RenderCommandList> createCommandList() override;
    std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc) override;
    void executeCommandLists(const RenderCommandList** commandLists, uint32_t commandListCount,
                             RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount,
                             RenderCommandSemaphore** signalSemaphores, uint32_t signalSemaphoreCount,
                             RenderCommandFence* signalFence) override;
    void waitForCommandFence(RenderCommandFence* fence) override;
    bool isValid() const override { return mtl != nullptr; }
};

enum class EncoderType : uint32_t { None = 0, Render = 1, Compute = 2, Blit = 3, Resolve = 4 };

// Bit i of a RenderBarrierStage mask is stage i; render encoders belong to the
// graphics stage, compute encoders to compute, blit and resolve encoders to
// copy.
enum MetalBarrierStage : uint32_t { MetalStageGraphics = 0, MetalStageCompute = 1, MetalStageCopy = 2 };
constexpr uint32_t MetalStageCount = 3;

// The dirty marks of the graphics state.
namespace GraphicsDirty {
enum Bits : uint32_t {
    PIPELINE = 1u << 0,
    DESCRIPTOR_SETS = 1u << 1,
    PUSH_CONSTANTS = 1u << 2,
    VIEWPORTS = 1u << 3,
    SCISSORS = 1u << 4,
    DEPTH_BIAS = 1u << 6,
    DEPTH_STENCIL = 1u << 7,
    RASTERIZER = 1u << 8,
    ALL = 0x1FF,
};
} // namespace GraphicsDirty

namespace ComputeDirty {
enum Bits : uint32_t { PIPELINE = 1u << 0, DESCRIPTOR_SETS = 1u << 1, PUSH_CONSTANTS = 1u << 2, ALL = 0x7 };
} // namespace ComputeDirty

constexpr uint32_t AllVertexBuffers = (1u << MetalMaxVertexBuffers) - 1;
constexpr uint32_t NoDirtySet = MetalMaxDescriptorSets;

// A command list on one Metal command buffer. State is recorded as the
// interface sets it and applied to an encoder only when a draw or dispatch
// needs it, compared with what the encoder already has; encoders of one kind
// stay open across operations of that kind; whole-target clears become the
// next render pass's load actions; barriers become fences per stage. One
// thread records at a time, so the list has no lock; the device's residency
// list it reads is under the device's residency mutex.
struct MetalCommandList : RenderCommandList {
    struct ClearValue {
        float values[4] = {};
    };

    struct PushConstantData {
        uint32_t binding = 0;
        uint32_t set = 0;
        uint32_t offset = 0;
        // The range's size rounded up to 16 bytes.
        uint32_t size = 0;
        uint32_t stageFlags = 0;
        std::vector<uint8_t> data;

        bool operator==(const PushConstantData& other) const {
            return offset == other.offset && size == other.size && stageFlags == other.stageFlags && data == other.data;
        }
    };

    // What the open encoders actually have.
    struct StateCache {
        const MTL::RenderPipelineState* renderPipelineState = nullptr;
        const MTL::ComputePipelineState* computePipelineState = nullptr;
        const MTL::DepthStencilState* depthStencilState = nullptr;
        uint32_t stencilReference = 0;
        MTL::CullMode cullMode = MTL::CullModeNone;
        MTL::Winding winding = MTL::WindingClockwise;
        MTL::DepthClipMode depthClipMode = MTL::DepthClipModeClip;
        float depthBias = 0.0f;
        float depthBiasClamp = 0.0f;
        float slopeScale = 0.0f;
        std::vector<MTL::Viewport> viewports;
        std::vector<MTL::ScissorRect> scissors;
        std::vector<PushConstantData> pushConstants;
    };

    MetalDevice* device = nullptr;
    MetalCommandQueue* queue = nullptr;
    // From begin to submission, where the queue commits and releases it.
    MTL::CommandBuffer* commandBuffer = nullptr;

    EncoderType activeEncoderType = EncoderType::None;
    bool encodedWork = false;
    MTL::RenderCommandEncoder* renderEncoder = nullptr;
    MTL::ComputeCommandEncoder* computeEncoder = nullptr;
    MTL::BlitCommandEncoder* blitEncoder = nullptr;
    MTL::ComputeCommandEncoder* resolveEncoder = nullptr;

    uint32_t computeDirty = 0;
    uint32_t firstDirtyComputeSet = 0;
    uint32_t graphicsDirty = 0;
    uint32_t firstDirtyGraphicsSet = 0;
    uint32_t dirtyVertexBuffers = 0;
    // Set when a rectangle clear changed the encoder behind the shadow: the
    // next application sets every piece without comparing.
    bool stateCacheInvalid = false;

    const MetalFramebuffer* framebuffer = nullptr;
    // One per colour attachment, then depth, then stencil.
    std::vector<MTL::LoadAction> loadActions;
    std::vector<ClearValue> clearValues;
    bool pendingClears = false;

    const MetalPipelineLayout* graphicsLayout = nullptr;
    const MetalPipelineLayout* computeLayout = nullptr;
    const MetalRenderStateBlock* activeRenderState = nullptr;
    const MetalComputeStateBlock* activeComputeState = nullptr;
    std::array<MetalDescriptorSet*, MetalMaxDescriptorSets> graphicsSets = {};
    std::array<MetalDescriptorSet*, MetalMaxDescriptorSets> computeSets = {};

    MTL::PrimitiveType primitiveType = MTL::PrimitiveTypeTriangle;
    MTL::IndexType indexType = MTL::IndexTypeUInt32;
    MTL::Buffer* indexBuffer = nullptr;
    uint32_t indexBufferOffset = 0;
    uint32_t indexElementSize = 4;
    std::array<MTL::Buffer*, MetalMaxVertexBuffers> vertexBuffers = {};
    std::array<uint32_t, MetalMaxVertexBuffers> vertexBufferOffsets = {};

    std::vector<MTL::Viewport> viewports;
    // As set; clamped to the framebuffer when applied, so that a scissor never
    // reaches past the target it is used with.
    std::vector<RenderRect> scissorRects;
    // One store shared by both bind points.
    std::vector<PushConstantData> pushConstants;
    float dynamicDepthBias = 0.0f;
    float dynamicDepthBiasClamp = 0.0f;
    float dynamicSlopeScaledDepthBias = 0.0f;

    StateCache stateCache;

    uint32_t pendingBarrierStages = 0x7;
    std::array<int32_t, MetalStageCount> fenceIndex = {-1, -1, -1};
    // Row: the waiting stage; column: the stage waited for.
    std::array<std::array<int32_t, MetalStageCount>, MetalStageCount> waitIndex = {};
    std::array<std::vector<MTL::Fence*>, MetalStageCount> stageFences;
    MTL::Fence* timestampFence = nullptr;

    // The descriptor sets bound on the open render or compute encoder.
    std::unordered_set<MetalDescriptorSet*> encoderSets;

    explicit MetalCommandList(MetalCommandQueue* queue);
    ~MetalCommandList() override;
    void begin() override;
    void end() override;
    void barriers(uint32_t stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                  const RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) override;
    void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) override;
    void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                   const RenderShaderBindingGroupsInfo& shaderBindingGroupsInfo) override;
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                       uint32_t startInstanceLocation) override;
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                              int32_t baseVertexLocation, uint32_t startInstanceLocation) override;
    void setPipeline(const RenderPipeline* pipeline) override;
    void setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) override;
    void setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setIndexBuffer(const RenderIndexBufferView* view) override;
    void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                          const RenderInputSlot* inputSlots) override;
    void setViewports(const RenderViewport* viewports, uint32_t count) override;
    void setScissors(const RenderRect* scissorRects, uint32_t count) override;
    void setFramebuffer(const RenderFramebuffer* framebuffer) override;
    void setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) override;
    void clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects,
                    uint32_t clearRectsCount) override;
    void clearDepthStencil(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                           const RenderRect* clearRects, uint32_t clearRectsCount) override;
    void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) override;
    void copyTextureRegion(const RenderTextureCopyLocation& dstLocation, const RenderTextureCopyLocation& srcLocation,
                           uint32_t dstX, uint32_t dstY, uint32_t dstZ, const RenderBox* srcBox) override;
    void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) override;
    void copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                              const RenderTexture* srcTexture, const RenderRect* srcRect,
                              RenderResolveMode resolveMode) override;
    void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                            RenderBufferReference scratchBuffer,
                            const RenderBottomLevelASBuildInfo& buildInfo) override;
    void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                         RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                         const RenderTopLevelASBuildInfo& buildInfo) override;
    void discardTexture(const RenderTexture* texture) override;
    void resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex, uint32_t queryCount) override;
    void writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) override;
    bool isValid() const override { return timestampFence != nullptr; }

    // Commits the command buffer and lets go of it.
    void commit();

    // The encoder machine: each check ends the encoder of another kind, makes
    // its own kind the active one and opens its encoder when none is open.
    void endOtherEncoders(EncoderType type);
    // False when there is no framebuffer to begin a render pass on.
    bool checkActiveRenderEncoder();
    void checkActiveComputeEncoder();
    void checkActiveBlitEncoder();
    void checkActiveResolveEncoder();
    void endActiveRenderEncoder();
    void endActiveComputeEncoder();
    void endActiveBlitEncoder();
    void endActiveResolveEncoder();
    // Begins and ends a render pass when whole-target clears are pending.
    void handlePendingClears();
    void checkForUpdatesInGraphicsState();
    void applyComputeState();
    // Declares the resources the encoder's shaders reach through argument
    // buffers (and the always-resident buffers) as used.
    void bindEncoderResources(MTL::CommandEncoder* encoder, bool isCompute);

    // The fence of a stage that the next encoder of that stage updates: a
    // fresh one after a barrier named the stage as a source; null until the
    // stage has one.
    MTL::Fence* getBarrierStageFence(MetalBarrierStage stage);
    void barrierWait(MetalBarrierStage stage, MTL::CommandEncoder* encoder, EncoderType type);
    void barrierUpdate(MetalBarrierStage stage, MTL::CommandEncoder* encoder, EncoderType type);
    void setBarrier(uint32_t sourceStages, uint32_t destinationStages);

    // Clears of rectangles: one quad per rectangle with the device's clear
    // functions (see metal_clears.cpp).
    void setCommonClearState();
    void invalidateGraphicsState();

private:
    void storePushConstants(const MetalPipelineLayout* layout, uint32_t rangeIndex, const void* data, uint32_t offset,
                            uint32_t size);
    void setLayout(const MetalPipelineLayout*& current, const RenderPipelineLayout* pipelineLayout,
                   std::array<MetalDescriptorSet*, MetalMaxDescriptorSets>& sets);
};

} // namespace sorvo
