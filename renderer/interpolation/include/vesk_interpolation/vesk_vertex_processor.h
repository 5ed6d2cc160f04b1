#pragma once
// World-space vertices of a displayed frame on the GPU (RSPWorldCS): each
// vertex's position at the frame's weight through the interpolated world
// transforms, its normal through their inverse transposes, and its velocity
// since the previous displayed frame, into the workload's world output buffers.
// "Vesk Workload" thread only.

#include <memory>

#include "vesk_dl/vesk_services.h"
#include "vesk_framebuffers/vesk_framebuffer_renderer.h"
#include "vesk_programs/vesk_rsp_descriptor_sets.h"
#include "vesk_programs/vesk_shader_records.h"

namespace Vesk {

class VertexProcessor : public FrameProcessor {
public:
    struct ProcessParams {
        RenderWorker* worker = nullptr;
        const DrawData* drawData = nullptr;
        const DrawBuffers* drawBuffers = nullptr;
        OutputBuffers* outputBuffers = nullptr;
        // The current weight first, unlike the push constants.
        float curFrameWeight = 1.0f;
        float prevFrameWeight = 0.0f;
    };

    explicit VertexProcessor(sorvo::RenderDevice* device);
    ~VertexProcessor() override;

    void process(const ProcessParams& params);
    void recordCommandList(RenderWorker* worker, const ShaderLibrary& library,
                           const OutputBuffers& outputBuffers) override;

    interop::RSPWorldCB worldConstants;
    std::unique_ptr<RSPWorldDescriptorSet> worldSet;
};

} // namespace Vesk
