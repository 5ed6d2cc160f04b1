/*
 * Wraps a sorvo::RenderCommandList so a test can see what the renderer asked of it. Each override
 * passes through the private record helper, which appends the call's name to `calls` and then
 * forwards the same arguments to the wrapped list when there is one. A few overrides also copy
 * their arguments into typed vectors before recording, so tests can inspect barriers, copies,
 * viewports, scissors, graphics push constants, pipelines and graphics descriptor sets. With no
 * wrapped list nothing is drawn, and the list still reports itself valid.
 */
#pragma once
// A command list that records the calls the renderer makes, in
// order, and passes each on to a real list when it wraps one.

#include <string>
#include <vector>

#include "sorvo/render_interface.h"

namespace Vesk::test {

// Every interface method is overridden, so any call made through a base pointer is recorded, not
// only the ones a test checks.
class RecordingCommandList : public sorvo::RenderCommandList {
public:
    // With a null `inner` the list only records. The list never deletes `inner`, so whoever passes
    // it must keep it alive while the recorder is used.
    explicit RecordingCommandList(sorvo::RenderCommandList* inner = nullptr) : inner(inner) {}

    // The interface's conveniences stay visible beside the overrides.
    using sorvo::RenderCommandList::barriers;
    using sorvo::RenderCommandList::setScissors;
    using sorvo::RenderCommandList::setViewports;

    // Holds copies of the caller's barrier arrays rather than its pointers, so a test can read
    // them after the call has returned.
    struct Barrier {
        uint32_t stages = 0;
        std::vector<sorvo::RenderBufferBarrier> buffers;
        std::vector<sorvo::RenderTextureBarrier> textures;
    };
    struct Copy {
        sorvo::RenderBufferReference destination;
        sorvo::RenderBufferReference source;
        uint64_t size = 0;
    };

    // One entry per call, in call order. Some entries carry arguments, e.g. dispatch(8, 4, 1)
    // gives "dispatch 8 4 1" and drawInstanced(3, 1, 0, 0) gives "drawInstanced 3 1", which drops
    // the first vertex and first instance.
    std::vector<std::string> calls;
    // The typed vectors below grow only in their own methods, so their indices count those calls
    // alone and do not line up with indices in `calls`.
    std::vector<Barrier> barrierCalls;
    std::vector<Copy> copies;
    // Flattened across calls: setViewports with 2 viewports and then with 1 leaves 3 entries here
    // and 2 entries in `calls`. The same holds for `scissors`.
    std::vector<sorvo::RenderViewport> viewports;
    std::vector<sorvo::RenderRect> scissors;
    // Only the bytes from each setGraphicsPushConstants call; `range` and `offset` are not kept.
    std::vector<std::vector<uint8_t>> graphicsPushConstants;
    // The stored pointers are only compared or read by tests; the recorder owns none of them.
    std::vector<const sorvo::RenderPipeline*> pipelines;
    std::vector<sorvo::RenderDescriptorSet*> graphicsDescriptorSets;

    void begin() override {
        record("begin", [&](auto* l) { l->begin(); });
    }
    void end() override {
        record("end", [&](auto* l) { l->end(); });
    }
    void barriers(uint32_t stages, const sorvo::RenderBufferBarrier* bufferBarriers, uint32_t bufferCount,
                  const sorvo::RenderTextureBarrier* textureBarriers, uint32_t textureCount) override {
        // Recorded before forwarding, so the copy exists even if the wrapped list changes the
        // arrays. A count of 0 gives an empty vector, even when the pointer is null.
        barrierCalls.push_back({stages,
                                {bufferBarriers, bufferBarriers + bufferCount},
                                {textureBarriers, textureBarriers + textureCount}});
        record("barriers",
               [&](auto* l) { l->barriers(stages, bufferBarriers, bufferCount, textureBarriers, textureCount); });
    }
    void dispatch(uint32_t x, uint32_t y, uint32_t z) override {
        // All three group counts go into the name, so a test can match the exact dispatch size as
        // a string.
        record("dispatch " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z),
               [&](auto* l) { l->dispatch(x, y, z); });
    }
    void traceRays(uint32_t width, uint32_t height, uint32_t depth, sorvo::RenderBufferReference table,
                   const sorvo::RenderShaderBindingGroupsInfo& info) override {
        record("traceRays", [&](auto* l) { l->traceRays(width, height, depth, table, info); });
    }
    void drawInstanced(uint32_t vertices, uint32_t instances, uint32_t firstVertex, uint32_t firstInstance) override {
        record("drawInstanced " + std::to_string(vertices) + " " + std::to_string(instances),
               [&](auto* l) { l->drawInstanced(vertices, instances, firstVertex, firstInstance); });
    }
    void drawIndexedInstanced(uint32_t indices, uint32_t instances, uint32_t firstIndex, int32_t baseVertex,
                              uint32_t firstInstance) override {
        record("drawIndexedInstanced",
               [&](auto* l) { l->drawIndexedInstanced(indices, instances, firstIndex, baseVertex, firstInstance); });
    }
    void setPipeline(const sorvo::RenderPipeline* pipeline) override {
        pipelines.push_back(pipeline);
        record("setPipeline", [&](auto* l) { l->setPipeline(pipeline); });
    }
    void setComputePipelineLayout(const sorvo::RenderPipelineLayout* layout) override {
        record("setComputePipelineLayout", [&](auto* l) { l->setComputePipelineLayout(layout); });
    }
    void setComputePushConstants(uint32_t range, const void* data, uint32_t offset, uint32_t size) override {
        record("setComputePushConstants", [&](auto* l) { l->setComputePushConstants(range, data, offset, size); });
    }
    void setComputeDescriptorSet(sorvo::RenderDescriptorSet* set, uint32_t index) override {
        record("setComputeDescriptorSet", [&](auto* l) { l->setComputeDescriptorSet(set, index); });
    }
    void setGraphicsPipelineLayout(const sorvo::RenderPipelineLayout* layout) override {
        record("setGraphicsPipelineLayout", [&](auto* l) { l->setGraphicsPipelineLayout(layout); });
    }
    void setGraphicsPushConstants(uint32_t range, const void* data, uint32_t offset, uint32_t size) override {
        // The size of the video-interface block; enough for what these tests read.
        const auto* bytes = static_cast<const uint8_t*>(data);
        // With size 0, 20 bytes are copied, so `data` must then point at at least 20 readable
        // bytes. Otherwise exactly `size` bytes are copied, starting at `data` whatever `offset`
        // is.
        graphicsPushConstants.emplace_back(bytes, bytes + (size != 0 ? size : 20));
        record("setGraphicsPushConstants", [&](auto* l) { l->setGraphicsPushConstants(range, data, offset, size); });
    }
    void setGraphicsDescriptorSet(sorvo::RenderDescriptorSet* set, uint32_t index) override {
        graphicsDescriptorSets.push_back(set);
        record("setGraphicsDescriptorSet", [&](auto* l) { l->setGraphicsDescriptorSet(set, index); });
    }
    void setGraphicsRootDescriptor(sorvo::RenderBufferReference reference, uint32_t index) override {
        record("setGraphicsRootDescriptor", [&](auto* l) { l->setGraphicsRootDescriptor(reference, index); });
    }
    void setRaytracingPipelineLayout(const sorvo::RenderPipelineLayout* layout) override {
        record("setRaytracingPipelineLayout", [&](auto* l) { l->setRaytracingPipelineLayout(layout); });
    }
    void setRaytracingPushConstants(uint32_t range, const void* data, uint32_t offset, uint32_t size) override {
        record("setRaytracingPushConstants",
               [&](auto* l) { l->setRaytracingPushConstants(range, data, offset, size); });
    }
    void setRaytracingDescriptorSet(sorvo::RenderDescriptorSet* set, uint32_t index) override {
        record("setRaytracingDescriptorSet", [&](auto* l) { l->setRaytracingDescriptorSet(set, index); });
    }
    void setIndexBuffer(const sorvo::RenderIndexBufferView* view) override {
        record("setIndexBuffer", [&](auto* l) { l->setIndexBuffer(view); });
    }
    void setVertexBuffers(uint32_t first, const sorvo::RenderVertexBufferView* views, uint32_t count,
                          const sorvo::RenderInputSlot* slots) override {
        // Only the buffer count reaches the name; the views and slots are forwarded but not kept.
        record("setVertexBuffers " + std::to_string(count),
               [&](auto* l) { l->setVertexBuffers(first, views, count, slots); });
    }
    void setViewports(const sorvo::RenderViewport* list, uint32_t count) override {
        // Appends all `count` entries from `list`; a count of 0 adds nothing but still records the
        // call.
        viewports.insert(viewports.end(), list, list + count);
        record("setViewports", [&](auto* l) { l->setViewports(list, count); });
    }
    void setScissors(const sorvo::RenderRect* rects, uint32_t count) override {
        scissors.insert(scissors.end(), rects, rects + count);
        record("setScissors", [&](auto* l) { l->setScissors(rects, count); });
    }
    void setFramebuffer(const sorvo::RenderFramebuffer* framebuffer) override {
        record("setFramebuffer", [&](auto* l) { l->setFramebuffer(framebuffer); });
    }
    void setDepthBias(float bias, float clamp, float slope) override {
        record("setDepthBias", [&](auto* l) { l->setDepthBias(bias, clamp, slope); });
    }
    void clearColor(uint32_t attachment, sorvo::RenderColor color, const sorvo::RenderRect* rects,
                    uint32_t count) override {
        // The rectangle count is in the name, so a full-target clear with 0 rects reads
        // "clearColor 0".
        record("clearColor " + std::to_string(count), [&](auto* l) { l->clearColor(attachment, color, rects, count); });
    }
    void clearDepthStencil(bool depth, bool stencil, float depthValue, uint32_t stencilValue,
                           const sorvo::RenderRect* rects, uint32_t count) override {
        record("clearDepthStencil",
               [&](auto* l) { l->clearDepthStencil(depth, stencil, depthValue, stencilValue, rects, count); });
    }
    void copyBufferRegion(sorvo::RenderBufferReference destination, sorvo::RenderBufferReference source,
                          uint64_t size) override {
        // Buffer references are stored by value, so a test can compare destination, source and
        // size for each copy in order.
        copies.push_back({destination, source, size});
        record("copyBufferRegion", [&](auto* l) { l->copyBufferRegion(destination, source, size); });
    }
    void copyTextureRegion(const sorvo::RenderTextureCopyLocation& destination,
                           const sorvo::RenderTextureCopyLocation& source, uint32_t x, uint32_t y, uint32_t z,
                           const sorvo::RenderBox* box) override {
        record("copyTextureRegion", [&](auto* l) { l->copyTextureRegion(destination, source, x, y, z, box); });
    }
    void copyBuffer(const sorvo::RenderBuffer* destination, const sorvo::RenderBuffer* source) override {
        record("copyBuffer", [&](auto* l) { l->copyBuffer(destination, source); });
    }
    void copyTexture(const sorvo::RenderTexture* destination, const sorvo::RenderTexture* source) override {
        record("copyTexture", [&](auto* l) { l->copyTexture(destination, source); });
    }
    void resolveTexture(const sorvo::RenderTexture* destination, const sorvo::RenderTexture* source) override {
        record("resolveTexture", [&](auto* l) { l->resolveTexture(destination, source); });
    }
    void resolveTextureRegion(const sorvo::RenderTexture* destination, uint32_t x, uint32_t y,
                              const sorvo::RenderTexture* source, const sorvo::RenderRect* rect,
                              sorvo::RenderResolveMode mode) override {
        record("resolveTextureRegion",
               [&](auto* l) { l->resolveTextureRegion(destination, x, y, source, rect, mode); });
    }
    void buildBottomLevelAS(const sorvo::RenderAccelerationStructure* destination, sorvo::RenderBufferReference scratch,
                            const sorvo::RenderBottomLevelASBuildInfo& info) override {
        record("buildBottomLevelAS", [&](auto* l) { l->buildBottomLevelAS(destination, scratch, info); });
    }
    void buildTopLevelAS(const sorvo::RenderAccelerationStructure* destination, sorvo::RenderBufferReference scratch,
                         sorvo::RenderBufferReference instances,
                         const sorvo::RenderTopLevelASBuildInfo& info) override {
        record("buildTopLevelAS", [&](auto* l) { l->buildTopLevelAS(destination, scratch, instances, info); });
    }
    void discardTexture(const sorvo::RenderTexture* texture) override {
        record("discardTexture", [&](auto* l) { l->discardTexture(texture); });
    }
    void resetQueryPool(const sorvo::RenderQueryPool* pool, uint32_t first, uint32_t count) override {
        record("resetQueryPool", [&](auto* l) { l->resetQueryPool(pool, first, count); });
    }
    void writeTimestamp(const sorvo::RenderQueryPool* pool, uint32_t index) override {
        record("writeTimestamp " + std::to_string(index), [&](auto* l) { l->writeTimestamp(pool, index); });
    }
    // Reports true without a wrapped list, so code that checks validity before recording still
    // runs against a bare recorder.
    bool isValid() const override { return inner == nullptr || inner->isValid(); }

private:
    // Every override goes through here. The name is appended before forwarding, so if the wrapped
    // call throws, the call still appears in `calls`.
    template <typename Forward>
    void record(std::string call, Forward&& forward) {
        calls.push_back(std::move(call));
        // The lambdas capture the override's arguments by reference, which holds because `forward`
        // runs at once, inside the override.
        if (inner != nullptr) forward(inner);
    }

    // Null when the recorder stands alone; never reassigned after construction.
    sorvo::RenderCommandList* inner;
};

} // namespace Vesk::test
