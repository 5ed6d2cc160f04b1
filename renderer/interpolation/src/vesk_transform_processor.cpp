/*
 * Builds the world matrices used to draw an interpolated frame. process fills three lists for each
 * workload: the matrix at the current-frame weight, its inverse transpose, and the matrix at the
 * previous-frame weight. upload then sends the three lists to the workload's buffer pairs in one
 * submit. process must run first, because upload recognises an interpolated workload by its
 * interpolated list holding one entry per world transform.
 */
#include <algorithm>

#include "vesk_interpolation/vesk_interpolation_processors.h"
#include "vesk_game_frame_access.h"

namespace Vesk {

namespace {

// The inverse transpose carries normals through a matrix that scales unevenly.
float4x4 inverseTranspose(const float4x4& m) { return hlsl::transpose(hlsl::inverse(m)); }

BufferUploader::Upload matrices(const std::vector<float4x4>& list, uint64_t count, BufferPair& pair) {
    return {list.data(), 0, count, sizeof(float4x4), sorvo::RenderBufferFlag::STORAGE, {}, &pair};
}

} // namespace

void TransformProcessor::process(const ProcessParams& params) {
    WorkloadQueue& queue = *params.workloadQueue;
    for (const uint32_t slot : params.curFrame->workloadIds) {
        DrawData& data = workloadOf(queue, slot).drawData();
        // Clearing rebuilds the lists each call; without it they would grow from frame to frame.
        data.interpWorldTransforms.clear();
        data.invTWorldTransforms.clear();
        data.prevWorldTransforms.clear();
        const GameFrameMap::WorkloadMap* map = validMap(*params.curFrame, slot);
        // With no previous frame or no valid map, only the inverse transposes are filled, so
        // interp and prev stay empty and upload falls back to worldTransforms.
        if (params.prevFrame == nullptr || map == nullptr) {
            for (const float4x4& m : data.worldTransforms) data.invTWorldTransforms.push_back(inverseTranspose(m));
            continue;
        }
        // The matched transforms are read from the previous frame's workload, which is found in
        // the same queue by prevWorkloadIndex.
        const DrawData& prevData = workloadOf(queue, map->prevWorkloadIndex).drawData();
        for (uint32_t t = 0; t < data.worldTransforms.size(); t++) {
            const float4x4& cur = data.worldTransforms[t];
            const GameFrameMap::TransformMap* entry = entryOf(map->transforms, t);
            const float4x4* prev = entry != nullptr && entry->matched ? entryOf(prevData.worldTransforms, entry->prevIndex)
                                                                      : nullptr;
            // An unmatched transform is stored unchanged in all three lists, so the lists stay
            // aligned with worldTransforms.
            if (prev == nullptr) {
                data.interpWorldTransforms.push_back(cur);
                data.invTWorldTransforms.push_back(inverseTranspose(cur));
                data.prevWorldTransforms.push_back(cur);
                continue;
            }
            // Both matrices come from one rigid-body lerp between the same pair, evaluated at the
            // two frame weights.
            const float4x4 atPrevious = entry->rigidBody.lerp(params.prevFrameWeight, *prev, cur, true);
            const float4x4 atCurrent = entry->rigidBody.lerp(params.curFrameWeight, *prev, cur, true);
            data.interpWorldTransforms.push_back(atCurrent);
            data.invTWorldTransforms.push_back(inverseTranspose(atCurrent));
            data.prevWorldTransforms.push_back(atPrevious);
        }
    }
}

// A workload that was not interpolated (no previous frame, or no map) sends its
// recorded transforms for both weights, so the three lists keep one element
// per world transform.
void TransformProcessor::upload(const ProcessParams& params) {
    WorkloadQueue& queue = *params.workloadQueue;
    uploads.clear();
    for (const uint32_t slot : params.curFrame->workloadIds) {
        Workload& workload = workloadOf(queue, slot);
        const DrawData& data = workload.drawData();
        const uint64_t n = data.worldTransforms.size();
        // A size mismatch means process took the fallback path for this workload, leaving its
        // interp list empty.
        const bool interpolated = params.prevFrame != nullptr && data.interpWorldTransforms.size() == n;
        DrawBuffers::Pair pairs[3] = {DrawBuffers::WorldTransforms, DrawBuffers::PrevWorldTransforms,
                                      DrawBuffers::InvTWorldTransforms};
        const std::vector<float4x4>* lists[3] = {interpolated ? &data.interpWorldTransforms : &data.worldTransforms,
                                                 interpolated ? &data.prevWorldTransforms : &data.worldTransforms,
                                                 &data.invTWorldTransforms};
        for (int k = 0; k < 3; k++) {
            // The count is capped by the list's size. For 3 transforms with no previous frame, all
            // three lists hold 3 matrices, so each count is 3.
            uploads.push_back(matrices(*lists[k], std::min<uint64_t>(n, lists[k]->size()),
                                       workload.drawBuffers.pairs[pairs[k]]));
        }
    }
    // Every workload's uploads go out in this single submit; uploads is reused across calls.
    uploader->submit(params.worker, uploads);
}

} // namespace Vesk
