#pragma once
// The processors that turn the matches of a game frame into the data of one
// displayed frame on the CPU and upload it, once per displayed frame on the
// "Vesk Workload" thread: world transforms, texture tiles, cameras (view,
// projection and view-projection, also widened to the target aspect ratio or
// replaced by the debugger's free camera) and look-ats. Each owns the buffer
// uploader its lists go through; the caller records the uploader's copies and
// waits for it before the recorded list executes, and the lists stay unchanged
// until then.

#include <algorithm>
#include <memory>
#include <vector>

#include "vesk_dl/vesk_services.h"
#include "vesk_interpolation/vesk_game_frame.h"

namespace Vesk {

// One displayed frame between the previous game frame (weight 0) and the
// current one (weight 1).
struct InterpolationParams {
    // Whose command list records the copies.
    RenderWorker* worker = nullptr;
    WorkloadQueue* workloadQueue = nullptr;
    GameFrame* curFrame = nullptr;
    // Null: nothing is interpolated.
    const GameFrame* prevFrame = nullptr;
    float curFrameWeight = 1.0f;
    // The weight of the frame displayed before this one.
    float prevFrameWeight = 0.0f;
};

class InterpolationProcessor {
public:
    using ProcessParams = InterpolationParams;

    virtual ~InterpolationProcessor() = default;
    // A new uploader on the worker's device.
    void setup(RenderWorker* worker);

    std::unique_ptr<BufferUploader> uploader;
    std::vector<BufferUploader::Upload> uploads;

protected:
    // The map of a workload slot that match filled, or null.
    static const GameFrameMap::WorkloadMap* validMap(const GameFrame& frame, uint32_t slot);
    // Uploads `computed` of each workload with a valid map (as many elements as
    // `recorded` holds) to the pair; submits only when there is one. Workloads
    // left out keep what the front end uploaded from `recorded`.
    template <typename T>
    void uploadMatched(const ProcessParams& params, std::vector<T> DrawData::*computed,
                       std::vector<T> DrawData::*recorded, DrawBuffers::Pair pair);
};

// vesk_transform_processor.cpp: world transforms at both weights and the
// inverse transposes, to pairs 23, 25 and 26.
class TransformProcessor : public InterpolationProcessor {
public:
    void process(const ProcessParams& params);
    void upload(const ProcessParams& params);
};

// vesk_tile_processor.cpp: scrolling tiles, to pair 17.
class TileProcessor : public InterpolationProcessor {
public:
    void process(const ProcessParams& params);
    void upload(const ProcessParams& params);
};

// vesk_projection_processor.cpp: view-projections to pair 24.
class ProjectionProcessor : public InterpolationProcessor {
public:
    struct ProcessParams : InterpolationParams {
        // The target aspect ratio over the game's.
        float aspectRatioScale = 1.0f;
    };

    void process(const ProcessParams& params);
    void upload(const ProcessParams& params);
    // sceneIndex: the scene's position in its own list.
    void processScene(const ProcessParams& params, const GameScene& scene, size_t sceneIndex);
};

// vesk_look_at_processor.cpp: look-ats to pair 22.
class LookAtProcessor : public InterpolationProcessor {
public:
    void process(const ProcessParams& params);
    void upload(const ProcessParams& params);
};

template <typename T>
void InterpolationProcessor::uploadMatched(const ProcessParams& params, std::vector<T> DrawData::*computed,
                                           std::vector<T> DrawData::*recorded, DrawBuffers::Pair pair) {
    uploads.clear();
    if (params.prevFrame == nullptr) return;
    for (const uint32_t slot : params.curFrame->workloadIds) {
        if (validMap(*params.curFrame, slot) == nullptr) continue;
        Workload& workload = params.workloadQueue->workloadAt(slot);
        const DrawData& data = workload.drawData();
        const std::vector<T>& list = data.*computed;
        uploads.push_back({list.data(), 0, std::min((data.*recorded).size(), list.size()), sizeof(T),
                           sorvo::RenderBufferFlag::STORAGE, {}, &workload.drawBuffers.pairs[pair]});
    }
    if (!uploads.empty()) uploader->submit(params.worker, uploads);
}

} // namespace Vesk
