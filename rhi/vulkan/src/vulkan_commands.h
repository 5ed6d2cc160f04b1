/*
 * Declares the Vulkan side of the render interface's submission objects. Fences and semaphores
 * each wrap one handle, and a command queue hands out command lists and swap chains and submits
 * recorded lists. A command list records its draw, dispatch, copy, clear and barrier calls into
 * one VkCommandBuffer. Fences, semaphores and lists keep the VulkanDevice or queue they were made
 * on, and report isValid by a non-null handle. Between calls a list keeps its current framebuffer,
 * render pass and one pipeline layout for each of the compute, graphics and ray-tracing kinds,
 * which its descriptor-set and push-constant calls take.
 */
#pragma once

#include <atomic>
#include <memory>
#include <set>
#include <vector>

#include "vulkan_common.h"

namespace sorvo {

// Declared by name only; this header uses them through pointers.
struct VulkanDevice;
struct VulkanQueue;
struct VulkanFramebuffer;
struct VulkanPipelineLayout;
struct VulkanSwapChain;

struct VulkanCommandFence : RenderCommandFence {
    // Stays VK_NULL_HANDLE when creation fails, which isValid reports.
    VkFence vk = VK_NULL_HANDLE;
    // Kept because destroying a Vulkan fence takes the device that made it.
    VulkanDevice* device = nullptr;
    // Set by a submission that failed to reach the GPU, so that the wait for it
    // returns instead of hanging on a fence nobody will signal. Written by the
    // submitting thread, read by the waiting thread.
    std::atomic<bool> submitFailed{false};

    explicit VulkanCommandFence(VulkanDevice* device);
    ~VulkanCommandFence() override;
    bool isValid() const override { return vk != VK_NULL_HANDLE; }
};

struct VulkanCommandSemaphore : RenderCommandSemaphore {
    // Stays VK_NULL_HANDLE when creation fails, which isValid reports.
    VkSemaphore vk = VK_NULL_HANDLE;
    // Kept because destroying a Vulkan semaphore takes the device that made it.
    VulkanDevice* device = nullptr;

    explicit VulkanCommandSemaphore(VulkanDevice* device);
    ~VulkanCommandSemaphore() override;
    bool isValid() const override { return vk != VK_NULL_HANDLE; }
};

// A virtual queue attached to one real queue of its kind's family.
struct VulkanCommandQueue : RenderCommandQueue {
    VulkanQueue* queue = nullptr;
    VulkanDevice* device = nullptr;
    // Index of the queue family of this queue's kind.
    uint32_t familyIndex = 0;
    uint32_t queueIndex = 0;
    // Swap chains made on this queue; written on the presenting thread.
    std::set<VulkanSwapChain*> swapChains;
    // Kind of command lists this queue takes; UNKNOWN by default.
    RenderCommandListType type = RenderCommandListType::UNKNOWN;

    VulkanCommandQueue(VulkanDevice* device, RenderCommandListType type);
    ~VulkanCommandQueue() override;
    // The list is constructed from a VulkanCommandQueue pointer, which it keeps in its
    // commandQueue field.
    std::unique_ptr<RenderCommandList> createCommandList() override;
    std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc) override;
    // Submits the lists in array order, with semaphores to wait on before them and to signal after
    // them; the fence, when given, is the object waitForCommandFence waits on.
    void executeCommandLists(const RenderCommandList** commandLists, uint32_t commandListCount,
                             RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount,
                             RenderCommandSemaphore** signalSemaphores, uint32_t signalSemaphoreCount,
                             RenderCommandFence* signalFence) override;
    void waitForCommandFence(RenderCommandFence* fence) override;
    bool isValid() const override;
};

// The queue family of a command-list kind: copy, compute, else direct.
uint32_t vulkanFamilyForType(const VulkanDevice* device, RenderCommandListType type);

struct VulkanCommandList : RenderCommandList {
    // Recording target between begin and end; VK_NULL_HANDLE when allocation fails, which isValid
    // reports.
    VkCommandBuffer vk = VK_NULL_HANDLE;
    // Pool held by the list itself rather than by the queue.
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VulkanCommandQueue* commandQueue = nullptr;
    const VulkanFramebuffer* targetFramebuffer = nullptr;
    // One layout per bind point, because Vulkan keeps compute, graphics and ray-tracing bindings
    // apart, and a layout set for one kind must not be used by another kind's push constants or
    // descriptor sets.
    const VulkanPipelineLayout* activeComputePipelineLayout = nullptr;
    const VulkanPipelineLayout* activeGraphicsPipelineLayout = nullptr;
    const VulkanPipelineLayout* activeRaytracingPipelineLayout = nullptr;
    // VK_NULL_HANDLE when no render pass is recorded as open.
    VkRenderPass activeRenderPass = VK_NULL_HANDLE;

    explicit VulkanCommandList(VulkanCommandQueue* commandQueue);
    ~VulkanCommandList() override;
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
    bool isValid() const override { return vk != VK_NULL_HANDLE; }

    // Vulkan forbids copies and most pipeline barriers inside a render pass, so commands of that
    // sort need any active pass ended before they are recorded.
    void checkActiveRenderPass();
    void endActiveRenderPass();
    // Takes the bind point and layout as parameters, so that one routine can serve the three
    // kind-specific descriptor-set setters.
    void setDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout* pipelineLayout,
                          RenderDescriptorSet* descriptorSet, uint32_t setIndex);

private:
    // rangeIndex selects an entry of layout->pushConstantRanges; kindStages is the stage mask of
    // the calling kind.
    void pushConstants(const VulkanPipelineLayout* layout, VkShaderStageFlags kindStages, uint32_t rangeIndex,
                       const void* data, uint32_t offset, uint32_t size);
};

// Vulkan pipeline stages of RenderBarrierStage bits on a device.
VkPipelineStageFlags vulkanBarrierStages(uint32_t stages, bool geometryShader, bool raytracing);

// Clear rectangles over a framebuffer: the whole of it when none are given.
void clearCommonRectVector(uint32_t width, uint32_t height, const RenderRect* rects, uint32_t rectCount,
                           std::vector<VkClearRect>& out);

} // namespace sorvo
