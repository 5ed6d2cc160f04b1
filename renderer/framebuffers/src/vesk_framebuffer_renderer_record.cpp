// Recording a framebuffer's scenes: draw by draw, re-sending state only when
// it changes, with the depth target switched to read-only around decal draws
// and the vertex depth test's dispatches.

#include <algorithm>

#include "vesk_framebuffers/vesk_framebuffer_renderer.h"
#include "vesk_programs/vesk_raster_shader.h"
#include "vesk_programs/vesk_shader_library.h"

namespace Vesk {

using namespace sorvo;

namespace {

// Compared with the two-bit depth mode at bits 10–11 of the low other-mode word; draws in this
// mode make the depth target read-only.
constexpr uint32_t DepthModeDecal = 3;

bool decalDepth(const ShaderDescription& d) { return ((d.omL >> 10) & 3) == DepthModeDecal; }
// The same bit pipelineFor uses to enable depth writes.
bool updatesDepth(const ShaderDescription& d) { return ((d.omL >> 5) & 1) != 0; }
// Clear, TestZ and None instances are handled separately.
bool isDraw(FramebufferRenderer::InstanceType type) {
    return type == FramebufferRenderer::InstanceType::Projection ||
           type == FramebufferRenderer::InstanceType::Triangles || type == FramebufferRenderer::InstanceType::Rectangle;
}
bool sameRect(const RenderRect& a, const RenderRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

// The layouts set by these barriers are the starting state for every scene. Depth starts writable,
// which matches depthReadOnly being false below.
void FramebufferRenderer::recordFramebuffer(RenderWorker* worker, uint32_t index) {
    const Framebuffer& framebuffer = framebuffers[index];
    RenderFramebufferStorage* storage = framebuffer.fbStorage;
    RenderCommandList* list = worker->commandList();
    // The vector is reused across calls, one per thread, so recording on several workers never
    // shares it.
    static thread_local std::vector<RenderTextureBarrier> barriers;
    barriers.clear();
    for (RenderTarget* target : framebuffer.readTargets) {
        barriers.push_back({target->getResolvedTexture(), RenderTextureLayout::SHADER_READ});
    }
    if (storage->colorTarget != nullptr) {
        barriers.push_back({storage->colorTarget->texture.get(), RenderTextureLayout::COLOR_WRITE});
    }
    if (storage->depthTarget != nullptr) {
        barriers.push_back({storage->depthTarget->texture.get(), RenderTextureLayout::DEPTH_WRITE});
    }
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    list->setFramebuffer(storage->framebuffer.get());
    bool depthReadOnly = false;
    for (uint32_t sceneIndex : framebuffer.sceneOrder) {
        // Each scene starts with writable depth; the call does nothing if depth is already
        // writable.
        submitDepthAccess(worker, storage, false, depthReadOnly);
        submitRasterScene(worker, framebuffer, storage, framebuffer.scenes[sceneIndex], depthReadOnly);
    }
}

// Returns true only when it changed the layout and framebuffer, telling the caller to rebind set 3
// to match. With no depth target it never switches, and state stays unchanged.
bool FramebufferRenderer::submitDepthAccess(RenderWorker* worker, RenderFramebufferStorage* storage, bool readOnly,
                                            bool& state) {
    if (readOnly == state || storage->depthTarget == nullptr) {
        return false;
    }
    RenderCommandList* list = worker->commandList();
    list->barriers(RenderBarrierStage::GRAPHICS,
                   RenderTextureBarrier{storage->depthTarget->texture.get(),
                                        readOnly ? RenderTextureLayout::DEPTH_READ : RenderTextureLayout::DEPTH_WRITE});
    // The read-only framebuffer variant lets the depth target be sampled through depthReadSet
    // while bound.
    list->setFramebuffer(readOnly ? storage->framebufferDepthRead.get() : storage->framebuffer.get());
    state = readOnly;
    return true;
}

void FramebufferRenderer::submitRasterScene(RenderWorker* worker, const Framebuffer& framebuffer,
                                            RenderFramebufferStorage* storage, const RasterScene& scene,
                                            bool& depthReadOnly) {
    RenderCommandList* list = worker->commandList();
    RenderTarget* color = storage->colorTarget;
    RenderDescriptorSet* table = textureSet != nullptr ? textureSet->get() : nullptr;
    // Rebinds the whole graphics state, with set 3 matching the current depth mode. It runs once
    // at the start and again after each test-Z compute dispatch.
    auto bindGraphicsState = [&] {
        list->setGraphicsPipelineLayout(rasterLayout);
        list->setGraphicsDescriptorSet(commonSet->get(), 0);
        if (table != nullptr && tableMode == TextureTableMode::Indexed) {
            list->setGraphicsDescriptorSet(table, 1);
            list->setGraphicsDescriptorSet(table, 2);
        }
        list->setGraphicsDescriptorSet((depthReadOnly ? framebuffer.depthReadSet : framebuffer.depthWriteSet)->get(),
                                       3);
        list->setViewports(framebuffer.viewport);
    };
    // Without a colour target or layout, draws and test-Z dispatches are skipped, but clears still
    // run.
    const bool drawable = color != nullptr && rasterLayout != nullptr;
    if (drawable) bindGraphicsState();

    // Last-bound state is tracked to skip redundant commands; a test-Z dispatch resets it.
    InstanceType lastType = InstanceType::None;
    bool lastTestZ = false;
    bool scissorSet = false;
    RenderRect lastScissor;
    const RenderPipeline* lastPipeline = nullptr;
    const RenderDescriptorSet* lastTable = nullptr;
    for (uint32_t instanceIndex : scene.instanceIndices) {
        const RasterInstance& instance = instances[instanceIndex];
        if (isDraw(instance.type)) {
            if (!drawable || instance.pipeline == nullptr) continue;
            const bool testZ = (instance.flags & 1) != 0;
            if (instance.type == InstanceType::Projection) {
                // Projection draws rebind streams when coming from another type or when the test-Z
                // flag flips, because the two use different index buffers.
                if (lastType != InstanceType::Projection || testZ != lastTestZ) {
                    list->setVertexBuffers(0, drawVertexViews, 3, RasterInputSlots);
                    list->setIndexBuffer(testZ ? &testZIndexView : &faceIndexView);
                }
            } else if (instance.type != lastType) {
                list->setVertexBuffers(0, rectVertexViews, 3, RasterInputSlots);
                list->setIndexBuffer(nullptr);
            }
            // This is updated before the empty-scissor skip, since the buffers were already bound
            // above.
            lastType = instance.type;
            lastTestZ = testZ;
            // An empty scissor, such as one clipped by a disjoint viewport box, draws nothing.
            if (instance.scissor.left >= instance.scissor.right || instance.scissor.top >= instance.scissor.bottom) {
                continue;
            }
            // Decal draws need read-only depth, and depth-writing draws need writable depth. Any
            // other draw keeps whatever state is current.
            if (decalDepth(instance.description)) {
                if (submitDepthAccess(worker, storage, true, depthReadOnly)) {
                    list->setGraphicsDescriptorSet(framebuffer.depthReadSet->get(), 3);
                }
            } else if (updatesDepth(instance.description)) {
                if (submitDepthAccess(worker, storage, false, depthReadOnly)) {
                    list->setGraphicsDescriptorSet(framebuffer.depthWriteSet->get(), 3);
                }
            }
            if (!scissorSet || !sameRect(instance.scissor, lastScissor)) {
                list->setScissors(instance.scissor);
                lastScissor = instance.scissor;
                scissorSet = true;
            }
            if (instance.pipeline != lastPipeline) {
                list->setPipeline(instance.pipeline);
                lastPipeline = instance.pipeline;
            }
            // Change is detected through textureTable alone, and tmemTable is bound alongside it.
            if (instance.textureTable != nullptr && instance.textureTable != lastTable) {
                list->setGraphicsDescriptorSet(instance.textureTable, 1);
                list->setGraphicsDescriptorSet(instance.tmemTable, 2);
                lastTable = instance.textureTable;
            }
            interop::RasterParams params;
            params.renderIndex = instanceIndex;
            params.screenScale = instance.screenScale;
            params.screenOffset = instance.screenOffset;
            list->setGraphicsPushConstants(0, &params, 0, sizeof(params));
            auto draw = [&] {
                if (instance.type == InstanceType::Projection) {
                    list->drawIndexedInstanced(instance.triangleCount * 3, 1, instance.firstIndex, 0, 0);
                } else {
                    list->drawInstanced(instance.triangleCount * 3, 1, instance.firstIndex, 0);
                }
            };
            draw();
            // Positive noise adds the add pass and then the sub pass; negative noise adds only the
            // sub-negative pass. lastPipeline is cleared so the next draw re-sets its own
            // pipeline.
            if ((instance.flags & 2) != 0) {
                const bool negative = (instance.flags & 4) != 0;
                const RenderPipeline* passes[2] = {negative ? postBlendSubNegativePipeline : postBlendAddPipeline,
                                                   negative ? nullptr : postBlendSubPipeline};
                for (const RenderPipeline* pass : passes) {
                    if (pass == nullptr) continue;
                    list->setPipeline(pass);
                    draw();
                }
                lastPipeline = nullptr;
            }
        } else if (instance.type == InstanceType::Clear) {
            if (color != nullptr) {
                // Clear rectangles must lie inside the pass.
                const RenderRect whole{0, 0, int32_t(color->width), int32_t(color->height)};
                const RenderRect& r = instance.clearRect;
                const RenderRect clipped{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, whole.right),
                                         std::min(r.bottom, whole.bottom)};
                if (sameRect(clipped, whole)) {
                    list->clearColor(0, instance.clearValue);
                } else if (clipped.left < clipped.right && clipped.top < clipped.bottom) {
                    list->clearColor(0, instance.clearValue, &clipped, 1);
                }
            } else if (storage->depthTarget != nullptr) {
                list->clearDepthStencil(true, false, instance.clearValue.r, 0);
            }
        } else if (instance.type == InstanceType::TestZ) {
            if (!drawable || storage->depthTarget == nullptr) continue;
            // Depth becomes read-only so the dispatch can read it through depthReadSet at set 1.
            submitDepthAccess(worker, storage, true, depthReadOnly);
            const ShaderRecord& record =
                color->multisampling.sampleCount >= 2 ? shaderLibrary->rspVertexTestZMS : shaderLibrary->rspVertexTestZ;
            if (!record.isBuilt() || testZBuffer == nullptr) continue;
            // The barriers around the dispatch order its writes to the test-Z buffer before the
            // draws that index it.
            list->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{testZBuffer, 2});
            list->setPipeline(record.pipeline.get());
            list->setComputePipelineLayout(record.pipelineLayout.get());
            list->setComputePushConstants(0, &instance.testParams);
            list->setComputeDescriptorSet(vertexTestZSet->get(), 0);
            list->setComputeDescriptorSet(framebuffer.depthReadSet->get(), 1);
            list->dispatch(1, 1, 1);
            list->barriers(RenderBarrierStage::GRAPHICS, RenderBufferBarrier{testZBuffer, 1});
            // The compute pipeline replaced the graphics bindings, so all cached state is reset
            // and rebound.
            bindGraphicsState();
            lastType = InstanceType::None;
            scissorSet = false;
            lastPipeline = nullptr;
            lastTable = nullptr;
        }
    }
    if (color != nullptr) color->markForResolve();
    if (storage->depthTarget != nullptr) storage->depthTarget->markForResolve();
}

} // namespace Vesk
