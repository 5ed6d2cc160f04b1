#pragma once
// The GPU side of the RSP: transforms, lights, fogs and projects a workload's
// recorded vertices into its screen-space output buffers (RSPProcessCS), with
// positions and texture coordinates taken at the frame's weight between the
// previous and the current game frame, then applies the recorded screen-position
// modifications (RSPModifyCS). Only the vertices added since the output
// buffers were last reset are processed. One thread uses a processor: the
// front end's on the Gfx Thread (weights 0 and 1), the workload queue's on
// "Vesk Workload".

#include <memory>

#include "vesk_dl/vesk_services.h"
#include "vesk_framebuffers/vesk_framebuffer_renderer.h"
#include "vesk_programs/vesk_rsp_descriptor_sets.h"
#include "vesk_programs/vesk_shader_records.h"

namespace Vesk {

class RSPProcessor : public FrameProcessor {
public:
    struct ProcessParams {
        // Not used by process.
        RenderWorker* worker = nullptr;
        const DrawData* drawData = nullptr;
        const DrawBuffers* drawBuffers = nullptr;
        // Their computed sizes advance by the vertices processed.
        OutputBuffers* outputBuffers = nullptr;
        float prevFrameWeight = 0.0f;
        float curFrameWeight = 1.0f;
    };

    explicit RSPProcessor(sorvo::RenderDevice* device);
    ~RSPProcessor() override;

    // Push constants and bindings; records nothing. The bound buffers must
    // stay until the recorded list executed.
    void process(const ProcessParams& params);
    void recordCommandList(RenderWorker* worker, const ShaderLibrary& library,
                           const OutputBuffers& outputBuffers) override;

    interop::RSPProcessCB processConstants;
    interop::RSPModifyCB modifyConstants;
    std::unique_ptr<RSPProcessDescriptorSet> processSet;
    std::unique_ptr<RSPModifyDescriptorSet> modifySet;
};

} // namespace Vesk
