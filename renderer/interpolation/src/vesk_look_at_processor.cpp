/*
 * Moves each matched look-at of the current frame's workloads back toward its previous-frame value
 * by the part of the frame not yet reached. upload then passes the interpolated and the recorded
 * look-at vectors to the look-at draw buffer.
 */
#include "vesk_interpolation/vesk_interpolation_processors.h"
#include "vesk_game_frame_access.h"

namespace Vesk {

void LookAtProcessor::process(const ProcessParams& params) {
    // Without a previous frame the interpolated look-ats are not touched.
    if (params.prevFrame == nullptr) return;
    WorkloadQueue& queue = *params.workloadQueue;
    // A weight of 1 leaves look-ats at their recorded values; a weight of 0.25 subtracts three
    // quarters of each delta.
    const float remaining = 1.0f - params.curFrameWeight;
    for (const uint32_t slot : params.curFrame->workloadIds) {
        const GameFrameMap::WorkloadMap* map = validMap(*params.curFrame, slot);
        if (map == nullptr) continue;
        DrawData& data = workloadOf(queue, slot).drawData();
        // Starting from a copy keeps unmatched look-ats at their recorded values.
        data.interpRspLookAts = data.rspLookAtVector;
        for (uint32_t k = 0; k < data.interpRspLookAts.size(); k++) {
            const GameFrameMap::LookAtMap* entry = entryOf(map->lookAts, k);
            if (entry == nullptr || !entry->matched) continue;
            interop::RSPLookAt& lookAt = data.interpRspLookAts[k];
            lookAt.x -= entry->deltaX.xyz() * remaining;
            lookAt.y -= entry->deltaY.xyz() * remaining;
        }
    }
}

void LookAtProcessor::upload(const ProcessParams& params) {
    uploadMatched(params, &DrawData::interpRspLookAts, &DrawData::rspLookAtVector, DrawBuffers::RSPLookAts);
}

} // namespace Vesk
