/*
 * Helpers for the vertex compute passes. They bind buffers to descriptor sets as formatted or
 * structured views, work out which vertices of a draw still need computing, and record one 64-wide
 * compute dispatch with barriers on its output buffers before and after.
 */
#include "vesk_framebuffers/vesk_vertex_pass.h"

#include <vector>

namespace Vesk {

using namespace sorvo;

void bindFormatted(RenderDescriptorSet* set, uint32_t index, const BufferPair& pair, uint32_t view) {
    // A view index past the end of formattedViews binds the buffer with no formatted view.
    const RenderBufferFormattedView* formatted = view < pair.formattedViews.size() ? pair.formattedViews[view].get()
                                                                                    : nullptr;
    set->setBuffer(index, pair.defaultBuffer.get(), 0, nullptr, formatted);
}

void bindStructured(RenderDescriptorSet* set, uint32_t index, const BufferPair& pair, uint32_t stride) {
    const RenderBufferStructuredView structured{stride, 0};
    set->setBuffer(index, pair.defaultBuffer.get(), 0, &structured);
}

void bindOutput(RenderDescriptorSet* set, uint32_t index, const ComputedBuffer& output, uint32_t stride) {
    const RenderBufferStructuredView structured{stride, 0};
    set->setBuffer(index, output.buffer.get(), 0, &structured);
}

void takeNewVertices(const DrawData& data, const ComputedBuffer& first, uint32_t bytesPerVertex, uint32_t& start,
                     uint32_t& count) {
    // Vertices already computed are skipped: computedSize 960 at 32 bytes per vertex gives start
    // 30, and a draw of 50 vertices then gives count 20. A draw with 30 or fewer gives count 0.
    start = uint32_t(first.computedSize / bytesPerVertex);
    const uint32_t vertices = data.vertexCount();
    count = vertices > start ? vertices - start : 0;
}

void recordComputePass(RenderCommandList* list, const ShaderRecord& record, RenderDescriptorSet* set,
                       const void* constants, uint32_t elements, std::initializer_list<RenderBuffer*> outputs,
                       uint32_t nextStage) {
    std::vector<RenderBufferBarrier> barriers;
    for (RenderBuffer* output : outputs) barriers.push_back({output, 2});
    list->barriers(RenderBarrierStage::COMPUTE, barriers.data(), uint32_t(barriers.size()), nullptr, 0);
    list->setPipeline(record.pipeline.get());
    list->setComputePipelineLayout(record.pipelineLayout.get());
    list->setComputePushConstants(0, constants);
    list->setComputeDescriptorSet(set, 0);
    // One group per 64 elements, rounded up: 130 elements give 3 groups and 0 elements give none.
    list->dispatch((elements + 63) / 64, 1, 1);
    for (RenderBufferBarrier& barrier : barriers) barrier.access = 1;
    list->barriers(nextStage, barriers.data(), uint32_t(barriers.size()), nullptr, 0);
}

} // namespace Vesk
