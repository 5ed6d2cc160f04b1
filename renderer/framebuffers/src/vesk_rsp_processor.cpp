/*
 * Prepares and records the two compute passes that turn a draw's vertex data into screen-space
 * buffers. process binds the draw's input buffers and the ScreenPos, ScreenTc and ScreenCol
 * outputs into the process set. It grows the outputs' computedSize for the new vertices and fills
 * the modify set. recordCommandList then records the process pass followed by the modify pass, and
 * both write ScreenPos. process must run first, since recordCommandList reads the counts it
 * stored.
 */
#include "vesk_framebuffers/vesk_rsp_processor.h"

#include "vesk_framebuffers/vesk_vertex_pass.h"

namespace Vesk {

RSPProcessor::RSPProcessor(sorvo::RenderDevice* device)
    : processSet(std::make_unique<RSPProcessDescriptorSet>(device)),
      modifySet(std::make_unique<RSPModifyDescriptorSet>(device)) {}

RSPProcessor::~RSPProcessor() {
    modifySet.reset();
    processSet.reset();
}

void RSPProcessor::process(const ProcessParams& params) {
    OutputBuffers::Index screen[3] = {OutputBuffers::ScreenPos, OutputBuffers::ScreenTc, OutputBuffers::ScreenCol};
    // Bytes per vertex for ScreenPos, ScreenTc and ScreenCol, matching the output strides bound
    // below.
    constexpr uint32_t bytesPerVertex[3] = {16, 8, 16};
    std::array<ComputedBuffer, OutputBuffers::Count>& outputs = params.outputBuffers->buffers;
    takeNewVertices(*params.drawData, outputs[OutputBuffers::ScreenPos], bytesPerVertex[0],
                    processConstants.vertexStart, processConstants.vertexCount);
    processConstants.prevFrameWeight = params.prevFrameWeight;
    processConstants.curFrameWeight = params.curFrameWeight;
    // Example: 100 new vertices add 1600, 800 and 1600 bytes to the three outputs.
    for (int k = 0; k < 3; k++) outputs[screen[k]].computedSize += uint64_t(processConstants.vertexCount) * bytesPerVertex[k];

    sorvo::RenderDescriptorSet* set = processSet->get();
    const std::array<BufferPair, DrawBuffers::Count>& pairs = params.drawBuffers->pairs;
    // Each row pairs a process-set binding with the draw buffer pair it views.
    const uint32_t formatted[12][2] = {
        {processSet->srcPos, DrawBuffers::Pos},
        {processSet->srcVel, DrawBuffers::Vel},
        {processSet->srcTc, DrawBuffers::Tc},
        {processSet->srcTcVel, DrawBuffers::TcVel},
        {processSet->srcCol, DrawBuffers::Col},
        {processSet->srcNorm, DrawBuffers::Col},
        {processSet->srcViewProjIndices, DrawBuffers::ViewProjIndices},
        {processSet->srcWorldIndices, DrawBuffers::WorldIndices},
        {processSet->srcFogIndices, DrawBuffers::FogIndices},
        {processSet->srcLightIndices, DrawBuffers::LightIndices},
        {processSet->srcLightCounts, DrawBuffers::LightCounts},
        {processSet->srcLookAtIndices, DrawBuffers::LookAtIndices},
    };
    for (const auto& [binding, pair] : formatted) {
        // Normals are the colour bytes read signed: the pair's second view.
        bindFormatted(set, binding, pairs[pair], binding == processSet->srcNorm ? 1 : 0);
    }
    // These rows add the element stride in bytes for structured bindings.
    const uint32_t structured[6][3] = {
        {processSet->rspViewportVector, DrawBuffers::RSPViewports, sizeof(interop::RSPViewport)},
        {processSet->rspFogVector, DrawBuffers::RSPFogs, sizeof(interop::RSPFog)},
        {processSet->rspLightVector, DrawBuffers::RSPLights, sizeof(interop::RSPLight)},
        {processSet->rspLookAtVector, DrawBuffers::RSPLookAts, sizeof(interop::RSPLookAt)},
        {processSet->viewProjTransforms, DrawBuffers::ViewProjTransforms, sizeof(hlsl::float4x4)},
        {processSet->worldTransforms, DrawBuffers::WorldTransforms, sizeof(hlsl::float4x4)},
    };
    for (const auto& [binding, pair, stride] : structured) bindStructured(set, binding, pairs[pair], stride);
    bindOutput(set, processSet->dstPos, outputs[OutputBuffers::ScreenPos], 16);
    bindOutput(set, processSet->dstTc, outputs[OutputBuffers::ScreenTc], 8);
    bindOutput(set, processSet->dstCol, outputs[OutputBuffers::ScreenCol], 16);

    // One modification is two values.
    modifyConstants.modifyCount = uint32_t(params.drawData->modifyPos.size() / 2);
    bindFormatted(modifySet->get(), modifySet->srcModifyPos, pairs[DrawBuffers::ModifyPos]);
    bindOutput(modifySet->get(), modifySet->screenPos, outputs[OutputBuffers::ScreenPos], 16);
}

void RSPProcessor::recordCommandList(RenderWorker* worker, const ShaderLibrary& library,
                                     const OutputBuffers& outputBuffers) {
    sorvo::RenderCommandList* list = worker->commandList();
    sorvo::RenderBuffer* screenPos = outputBuffers.buffers[OutputBuffers::ScreenPos].buffer.get();
    // Each pass is skipped when it has no work.
    if (processConstants.vertexCount != 0) {
        recordComputePass(list, library.rspProcess, processSet->get(), &processConstants, processConstants.vertexCount,
                          {screenPos, outputBuffers.buffers[OutputBuffers::ScreenTc].buffer.get(),
                           outputBuffers.buffers[OutputBuffers::ScreenCol].buffer.get()},
                          sorvo::RenderBarrierStage::GRAPHICS);
    }
    if (modifyConstants.modifyCount != 0) {
        // Recorded after the process pass, so its writes to ScreenPos follow the process pass's
        // writes.
        recordComputePass(list, library.rspModify, modifySet->get(), &modifyConstants, modifyConstants.modifyCount,
                          {screenPos}, sorvo::RenderBarrierStage::GRAPHICS);
    }
}

} // namespace Vesk
