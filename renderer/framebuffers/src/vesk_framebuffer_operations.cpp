/*
 * Records a list of framebuffer operations into the worker's command list in phases. Each
 * operation is first handled by its type: reinterpretations and tile copies go through their
 * record helpers into thread-local recording lists, while change writes run as they are met.
 * Textures collected for discard then get one barrier to color-write and are discarded. Every copy
 * is drawn next, between one barrier call before and one after. Every reinterpretation is then
 * dispatched in the same pattern. The copy and reinterpret phases are skipped while their pipeline
 * is not built.
 */
#include <cmath>

#include "vesk_framebuffer_recording.h"
#include "vesk_programs/vesk_shader_library.h"

namespace Vesk {

using namespace sorvo;

void FramebufferManager::recordOperations(RenderWorker* worker, FramebufferChangePool& pool,
                                          const FramebufferStorage* storage, TextureCacheServices* cache,
                                          const std::vector<FramebufferOperation>& operations,
                                          RenderTargetManager& targets, hlsl::float2, uint32_t pairIndex,
                                          uint64_t frameIndex) {
    // One set of lists per thread, cleared on each call so its vectors keep their capacity across
    // calls.
    static thread_local RecordingLists lists;
    lists.clear();
    for (const FramebufferOperation& op : operations) {
        switch (op.type) {
        case FramebufferOperation::Type::ReinterpretTile:
            reinterpretTileRecord(worker, op, cache, frameIndex, lists);
            break;
        case FramebufferOperation::Type::CreateTileCopy:
            createTileCopyRecord(worker, op, storage, targets, pairIndex, lists);
            break;
        case FramebufferOperation::Type::WriteChanges: writeChanges(worker, pool, op, targets); break;
        }
    }

    RenderCommandList* list = worker->commandList();
    // Discarding needs the texture in the color-write layout, so all discards share one barrier
    // call before any is discarded.
    if (!lists.discards.empty()) {
        lists.barriers.clear();
        for (RenderTexture* texture : lists.discards)
            lists.barriers.push_back({texture, RenderTextureLayout::COLOR_WRITE});
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, lists.barriers.data(),
                       uint32_t(lists.barriers.size()));
        for (RenderTexture* texture : lists.discards) list->discardTexture(texture);
    }

    // Copies first, whatever their order among the operations: the
    // reinterpretations read them.
    if (!lists.copies.empty() && library->textureCopy.isBuilt()) {
        lists.barriers.clear();
        lists.afterBarriers.clear();
        for (const CopyRecord& copy : lists.copies) {
            lists.barriers.push_back({copy.destination, RenderTextureLayout::COLOR_WRITE});
            lists.afterBarriers.push_back({copy.destination, RenderTextureLayout::SHADER_READ});
        }
        // Sources come from a set, so a target read by several copies gets a single shader-read
        // barrier.
        for (RenderTarget* source : lists.copySources) {
            lists.barriers.push_back({source->getResolvedTexture(), RenderTextureLayout::SHADER_READ});
        }
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, lists.barriers.data(),
                       uint32_t(lists.barriers.size()));
        list->setPipeline(library->textureCopy.pipeline.get());
        list->setGraphicsPipelineLayout(library->textureCopy.pipelineLayout.get());
        // Remembers the last bound set so consecutive copies that share one descriptor set skip
        // rebinding.
        const TextureCopyDescriptorSet* bound = nullptr;
        for (const CopyRecord& copy : lists.copies) {
            list->setFramebuffer(copy.framebuffer);
            // uvScale serves as the viewport size, and the scissor takes it rounded: 320.4 by
            // 239.6 gives a 320 by 240 scissor.
            list->setViewports(
                RenderViewport{0.0f, 0.0f, copy.constants.uvScale.x, copy.constants.uvScale.y, 0.0f, 1.0f});
            list->setScissors(RenderRect{0, 0, int32_t(std::round(copy.constants.uvScale.x)),
                                         int32_t(std::round(copy.constants.uvScale.y))});
            if (copy.set != bound) {
                list->setGraphicsDescriptorSet(copy.set->get(), 0);
                bound = copy.set;
            }
            list->setGraphicsPushConstants(0, &copy.constants);
            // One triangle of three vertices, one instance, per copy.
            list->drawInstanced(3, 1, 0, 0);
        }
        // Leaves every copy destination readable by both graphics and compute, which the
        // reinterpretation dispatches below rely on.
        list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0,
                       lists.afterBarriers.data(), uint32_t(lists.afterBarriers.size()));
    }

    if (!lists.reinterpretations.empty() && library->fbReinterpret.isBuilt()) {
        lists.barriers.clear();
        lists.afterBarriers.clear();
        for (const ReinterpretRecord& record : lists.reinterpretations) {
            // Destinations written by the compute pass go to the general layout first.
            lists.barriers.push_back({record.destination, RenderTextureLayout::GENERAL});
            lists.afterBarriers.push_back({record.destination, RenderTextureLayout::SHADER_READ});
        }
        list->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, lists.barriers.data(), uint32_t(lists.barriers.size()));
        list->setPipeline(library->fbReinterpret.pipeline.get());
        list->setComputePipelineLayout(library->fbReinterpret.pipelineLayout.get());
        for (const ReinterpretRecord& record : lists.reinterpretations) {
            list->setComputeDescriptorSet(record.set->get(), 0);
            list->setComputePushConstants(0, &record.constants);
            // The division by 8 rounds up so partial edge blocks still get a group: 320 by 240
            // gives 40 by 30, and 321 wide gives 41.
            list->dispatch((record.constants.resolution.x + 7) / 8, (record.constants.resolution.y + 7) / 8, 1);
        }
        list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0,
                       lists.afterBarriers.data(), uint32_t(lists.afterBarriers.size()));
    }
}

} // namespace Vesk
