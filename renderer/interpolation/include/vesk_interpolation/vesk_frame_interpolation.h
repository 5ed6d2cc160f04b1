#pragma once
// Frame interpolation as the workload queue drives it: the two game frames
// used alternately, the CPU processors that compute a displayed frame's
// cameras, world transforms, tiles and look-ats, and the GPU processors that
// transform the workload's vertices (screen space and world space), run in the
// order of a displayed frame. The framebuffer renderer records the GPU
// processors and the uploaders' copies. "Vesk Workload" thread only.

#include <cstdint>
#include <vector>

#include "vesk_dl/vesk_services.h"
#include "vesk_framebuffers/vesk_rsp_processor.h"
#include "vesk_interpolation/vesk_game_frame.h"
#include "vesk_interpolation/vesk_interpolation_processors.h"
#include "vesk_interpolation/vesk_vertex_processor.h"

namespace Vesk {

class FrameInterpolation {
public:
    // One displayed frame.
    struct Frame {
        RenderWorker* worker = nullptr;
        WorkloadQueue* queue = nullptr;
        // Indices into gameFrames.
        uint32_t currentGameFrame = 0;
        uint32_t previousGameFrame = 1;
        // Where the frame lies between the previous game frame (0) and the
        // current one (1), and where the frame displayed before it lay.
        float curWeight = 1.0f;
        float prevWeight = 0.0f;
        // The target aspect ratio over the game's.
        float aspectRatioScale = 1.0f;
        // What matching the current game frame reported, and the uploader it
        // submitted the velocities to.
        GameFrame::MatchResult match;
        BufferUploader* matchUploader = nullptr;
    };

    // The processors live on the worker's device; their uploaders too.
    explicit FrameInterpolation(RenderWorker* worker);

    // The current game frame is made of the workload in the slot.
    void setGameFrame(WorkloadQueue& queue, uint32_t frame, uint32_t slot);
    GameFrame::MatchResult matchGameFrames(WorkloadQueue& queue, uint32_t current, uint32_t previous,
                                           RenderWorker* worker, BufferUploader* uploader);
    const std::vector<uint32_t>& gameFrameSlots(uint32_t frame) const { return gameFrames[frame].workloadIds; }

    // Before the frame's workloads: the cameras, world transforms, tiles and
    // look-ats the frame needs, computed and submitted to the processors'
    // uploaders.
    void beginFrame(const Frame& frame);
    // For each workload of the current game frame: the GPU processors take all
    // its vertices at the frame's weights.
    void prepareWorkload(const Frame& frame, Workload& workload);
    // The uploaders whose copies the frame records (after the GPU tiles'):
    // matching's when it uploaded velocities, then the processors that ran.
    const std::vector<BufferUploader*>& uploaders() const { return frameUploaders; }
    // What the framebuffer renderer records before the draws; the vertex
    // processor only when world-space vertices were computed.
    FrameProcessor* rspFrameProcessor() { return &rspProcessor; }
    FrameProcessor* vertexFrameProcessor() { return worldSpace ? &vertexProcessor : nullptr; }

    GameFrame gameFrames[2];
    RSPProcessor rspProcessor;
    VertexProcessor vertexProcessor;
    ProjectionProcessor projectionProcessor;
    TransformProcessor transformProcessor;
    TileProcessor tileProcessor;
    LookAtProcessor lookAtProcessor;

private:
    std::vector<BufferUploader*> frameUploaders;
    // The previous game frame was matched: world transforms and world-space
    // vertices are interpolated this frame.
    bool worldSpace = false;
};

} // namespace Vesk
