/*
 * Shared parts of the interpolation processors: a threaded uploader on the worker's device, and a
 * workload-map lookup.
 */
#include "vesk_framebuffers/vesk_buffer_uploader.h"
#include "vesk_interpolation/vesk_interpolation_processors.h"

namespace Vesk {

void InterpolationProcessor::setup(RenderWorker* worker) {
    uploader = std::make_unique<ThreadedBufferUploader>(worker->device());
}

const GameFrameMap::WorkloadMap* InterpolationProcessor::validMap(const GameFrame& frame, uint32_t slot) {
    // Slots out of range and invalid maps both give null.
    if (slot >= frame.frameMap.workloadMaps.size()) return nullptr;
    const GameFrameMap::WorkloadMap& map = frame.frameMap.workloadMaps[slot];
    return map.valid ? &map : nullptr;
}

} // namespace Vesk
