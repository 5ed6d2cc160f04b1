/*
 * Prepares and records the compute pass that moves a draw's new vertices into world space. process
 * takes the new vertex range and stores the frame weights in worldConstants. It also grows the
 * position, normal and velocity outputs, then binds the sources, the three matrix lists and the
 * outputs into worldSet. recordCommandList dispatches rspWorld with those same constants and set,
 * so process must run before it.
 */
#include "vesk_interpolation/vesk_vertex_processor.h"

#include "vesk_framebuffers/vesk_vertex_pass.h"

namespace Vesk {

VertexProcessor::VertexProcessor(sorvo::RenderDevice* device)
    : worldSet(std::make_unique<RSPWorldDescriptorSet>(device)) {}

VertexProcessor::~VertexProcessor() { worldSet.reset(); }

void VertexProcessor::process(const ProcessParams& params) {
    constexpr uint32_t BytesPerVertex = 16;
    std::array<ComputedBuffer, OutputBuffers::Count>& outputs = params.outputBuffers->buffers;
    // vertexStart and vertexCount are read after this call for the vertices this draw adds, at 16
    // bytes each.
    takeNewVertices(*params.drawData, outputs[OutputBuffers::WorldPos], BytesPerVertex, worldConstants.vertexStart,
                    worldConstants.vertexCount);
    worldConstants.prevFrameWeight = params.prevFrameWeight;
    worldConstants.curFrameWeight = params.curFrameWeight;
    for (const OutputBuffers::Index index : {OutputBuffers::WorldPos, OutputBuffers::WorldNorm, OutputBuffers::WorldVel}) {
        // All three outputs grow by the same amount: 100 new vertices add 1600 bytes to each.
        outputs[index].computedSize += uint64_t(worldConstants.vertexCount) * BytesPerVertex;
    }

    sorvo::RenderDescriptorSet* set = worldSet->get();
    const std::array<BufferPair, DrawBuffers::Count>& pairs = params.drawBuffers->pairs;
    bindFormatted(set, worldSet->srcPos, pairs[DrawBuffers::Pos]);
    bindFormatted(set, worldSet->srcVel, pairs[DrawBuffers::Vel]);
    // Normals are the colour bytes read signed: the pair's second view.
    bindFormatted(set, worldSet->srcNorm, pairs[DrawBuffers::Col], 1);
    bindFormatted(set, worldSet->srcIndices, pairs[DrawBuffers::WorldIndices]);
    constexpr uint32_t Matrix = sizeof(hlsl::float4x4);
    // The three matrix lists are bound as structured buffers with a stride of one float4x4,
    // matching the layout that TransformProcessor uploads.
    bindStructured(set, worldSet->worldMats, pairs[DrawBuffers::WorldTransforms], Matrix);
    bindStructured(set, worldSet->invTWorldMats, pairs[DrawBuffers::InvTWorldTransforms], Matrix);
    bindStructured(set, worldSet->prevWorldMats, pairs[DrawBuffers::PrevWorldTransforms], Matrix);
    bindOutput(set, worldSet->dstPos, outputs[OutputBuffers::WorldPos], BytesPerVertex);
    bindOutput(set, worldSet->dstNorm, outputs[OutputBuffers::WorldNorm], BytesPerVertex);
    bindOutput(set, worldSet->dstVel, outputs[OutputBuffers::WorldVel], BytesPerVertex);
}

void VertexProcessor::recordCommandList(RenderWorker* worker, const ShaderLibrary& library,
                                        const OutputBuffers& outputBuffers) {
    // When the draw adds no vertices, no pass is recorded.
    if (worldConstants.vertexCount == 0) return;
    recordComputePass(worker->commandList(), library.rspWorld, worldSet->get(), &worldConstants,
                      worldConstants.vertexCount,
                      {outputBuffers.buffers[OutputBuffers::WorldPos].buffer.get(),
                       outputBuffers.buffers[OutputBuffers::WorldNorm].buffer.get(),
                       outputBuffers.buffers[OutputBuffers::WorldVel].buffer.get()},
                      sorvo::RenderBarrierStage::COMPUTE);
}

} // namespace Vesk
