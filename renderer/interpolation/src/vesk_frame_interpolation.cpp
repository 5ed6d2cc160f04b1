/*
 * Runs the interpolation of each displayed frame from game frames kept by number: setGameFrame
 * fills one from a single workload slot and matchGameFrames pairs it with the previous one.
 * beginFrame runs only the CPU processors this frame needs and collects in frameUploaders the
 * uploaders the caller must wait on. prepareWorkload, called after it for each workload, runs the
 * RSP processor and, only when beginFrame set worldSpace, the vertex processor.
 */
#include "vesk_interpolation/vesk_frame_interpolation.h"

#include <cmath>

namespace Vesk {

FrameInterpolation::FrameInterpolation(RenderWorker* worker)
    : rspProcessor(worker->device()), vertexProcessor(worker->device()) {
    projectionProcessor.setup(worker);
    transformProcessor.setup(worker);
    tileProcessor.setup(worker);
    lookAtProcessor.setup(worker);
}

void FrameInterpolation::setGameFrame(WorkloadQueue& queue, uint32_t frame, uint32_t slot) {
    gameFrames[frame].set(queue, &slot, 1);
}

GameFrame::MatchResult FrameInterpolation::matchGameFrames(WorkloadQueue& queue, uint32_t current,
                                                           uint32_t previous, RenderWorker* worker,
                                                           BufferUploader* uploader) {
    return gameFrames[current].match(worker, queue, gameFrames[previous], uploader);
}

void FrameInterpolation::beginFrame(const Frame& frame) {
    GameFrame& current = gameFrames[frame.currentGameFrame];
    const GameFrame& previous = gameFrames[frame.previousGameFrame];
    InterpolationParams params;
    params.worker = frame.worker;
    params.workloadQueue = frame.queue;
    params.curFrame = &current;
    params.prevFrame = &previous;
    params.curFrameWeight = frame.curWeight;
    params.prevFrameWeight = frame.prevWeight;

    frameUploaders.clear();
    // The match uploader is waited on only when matching actually submitted velocity lists.
    if (frame.match.velocitiesUploaded && frame.matchUploader != nullptr) frameUploaders.push_back(frame.matchUploader);
    worldSpace = previous.matched;
    // The projection processor runs when the target aspect ratio differs from the game's by more
    // than 1e-6, when the previous game frame was matched, or when any workload of the current one
    // enables the debugger's free camera.
    if (std::fabs(frame.aspectRatioScale - 1.0f) > 1e-6f || previous.matched ||
        current.isDebuggerCameraEnabled(*frame.queue)) {
        ProjectionProcessor::ProcessParams projection;
        static_cast<InterpolationParams&>(projection) = params;
        projection.aspectRatioScale = frame.aspectRatioScale;
        projectionProcessor.process(projection);
        projectionProcessor.upload(projection);
        frameUploaders.push_back(projectionProcessor.uploader.get());
    }
    if (previous.matched) {
        transformProcessor.process(params);
        transformProcessor.upload(params);
        frameUploaders.push_back(transformProcessor.uploader.get());
    }
    // Tiles and look-ats are processed only when matching reported that they changed.
    if (frame.match.tilesModified) {
        tileProcessor.process(params);
        tileProcessor.upload(params);
        frameUploaders.push_back(tileProcessor.uploader.get());
    }
    if (frame.match.lookAtsModified) {
        lookAtProcessor.process(params);
        lookAtProcessor.upload(params);
        frameUploaders.push_back(lookAtProcessor.uploader.get());
    }
}

void FrameInterpolation::prepareWorkload(const Frame& frame, Workload& workload) {
    DrawData& data = workload.drawData();
    workload.resetRSPOutputBuffers();
    rspProcessor.process(
        {frame.worker, &data, &workload.drawBuffers, &workload.outputBuffers, frame.prevWeight, frame.curWeight});
    if (worldSpace) {
        workload.resetWorldOutputBuffers();
        // The weights go in opposite orders in the two calls: the vertex processor's parameters
        // take the current weight first.
        vertexProcessor.process(
            {frame.worker, &data, &workload.drawBuffers, &workload.outputBuffers, frame.curWeight, frame.prevWeight});
    }
}

} // namespace Vesk
