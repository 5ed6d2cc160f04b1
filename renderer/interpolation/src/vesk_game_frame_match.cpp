// Matching a game frame against the previous one: workloads position by
// position, transforms by group id, then scenes by camera, each scene's
// contents by call (vesk_scene_match.cpp); finally the velocity lists that
// changed are uploaded again.

#include <algorithm>

#include "vesk_interpolation/vesk_game_frame.h"
#include "vesk_game_frame_access.h"

namespace Vesk {

namespace {

// Per thread, kept between calls.
struct FrameMatchScratch {
    // Velocity flags per current workload slot, merged over all transform and scene matches of one
    // match call.
    std::unordered_map<uint32_t, ModifiedBuffers> workloadsModified;
    std::vector<MatchCandidate> matchCandidates;
    std::vector<bool> curScenesMatched;
    std::vector<bool> prevScenesMatched;
    std::vector<BufferUploader::Upload> uploads;
};

// Each thread has its own copy; every use clears or reassigns a member first, so only capacity
// carries over between calls.
thread_local FrameMatchScratch scratch;

// Null when the projection's transformsIndex lies past the workload's recorded view transforms;
// projOf likewise for projections.
const float4x4* viewOf(WorkloadQueue& queue, const GameIndices::Projection& p) {
    return entryOf(workloadOf(queue, p.workloadIndex).drawData().viewTransforms,
                   projectionOf(queue, p).transformsIndex);
}

const float4x4* projOf(WorkloadQueue& queue, const GameIndices::Projection& p) {
    return entryOf(workloadOf(queue, p.workloadIndex).drawData().projTransforms,
                   projectionOf(queue, p).transformsIndex);
}

void addModified(std::unordered_map<uint32_t, ModifiedBuffers>& all, uint32_t slot, const ModifiedBuffers& flags) {
    // Entries are created only when a flag is set, so an empty map means nothing to upload, and
    // flags are ORed so a later match never clears an earlier one.
    if (!flags.velFloats && !flags.tcVelFloats) return;
    ModifiedBuffers& entry = all[slot];
    entry.velFloats = entry.velFloats || flags.velFloats;
    entry.tcVelFloats = entry.tcVelFloats || flags.tcVelFloats;
}

// Every scene of this frame goes with the best remaining scene of the
// previous one, best pairs first; there is no threshold.
void matchScenes(GameFrame& frame, WorkloadQueue& queue, const GameFrame& prevFrame,
                 const std::vector<GameScene>& scenes, const std::vector<GameScene>& prevScenes, bool& tilesModified,
                 bool& lookAtsModified) {
    std::vector<MatchCandidate>& candidates = scratch.matchCandidates;
    candidates.clear();
    for (uint32_t i = 0; i < scenes.size(); i++) {
        const GameIndices::Projection& f = scenes[i].projections.front();
        for (uint32_t j = 0; j < prevScenes.size(); j++) {
            const GameIndices::Projection& g = prevScenes[j].projections.front();
            const float4x4* viewF = viewOf(queue, f);
            const float4x4* viewG = viewOf(queue, g);
            const float4x4* projF = projOf(queue, f);
            const float4x4* projG = projOf(queue, g);
            // A pair in which either scene lacks a view or projection gets no candidate, so such
            // scenes can stay unmatched.
            if (viewF == nullptr || viewG == nullptr || projF == nullptr || projG == nullptr) continue;
            // The score sums the view and projection differences between the two scenes' first
            // projections.
            candidates.push_back({i, j, matrixDifference(*viewF, *viewG) + matrixDifference(*projF, *projG)});
        }
    }
    scratch.curScenesMatched.assign(scenes.size(), false);
    scratch.prevScenesMatched.assign(prevScenes.size(), false);
    // stable_sort keeps candidates that compare equal in the order they were generated: by current
    // scene, then by previous scene.
    std::stable_sort(candidates.begin(), candidates.end());
    for (const MatchCandidate& c : candidates) {
        // Greedy: with candidates in order (A,X), (B,X), (B,Y), A takes X, (B,X) is skipped
        // because X is taken, and B takes Y; when the counts differ, the extra scenes stay
        // unmatched.
        if (scratch.curScenesMatched[c.index] || scratch.prevScenesMatched[c.prevIndex]) continue;
        frame.matchScene(queue, prevFrame, scenes[c.index], prevScenes[c.prevIndex], scratch.workloadsModified,
                         tilesModified, lookAtsModified);
        scratch.curScenesMatched[c.index] = true;
        scratch.prevScenesMatched[c.prevIndex] = true;
    }
}

// Transforms with equal ids in both workloads, first with first: both maps
// are ordered by id and keep insertion order within an id.
void matchTransformsById(Workload& workload, const Workload& prevWorkload, GameFrameMap::WorkloadMap& map,
                         const GameFrameMap::WorkloadMap* prevMap, ModifiedBuffers& modified) {
    auto a = workload.transformIdMap.begin();
    auto b = prevWorkload.transformIdMap.begin();
    // Merge over both ordered id lists: equal ids pair their k-th transforms, surplus ones stay
    // unpaired, so current {5: t2, 5: t7} against previous {5: t1} pairs t2 with t1 and leaves t7.
    while (a != workload.transformIdMap.end() && b != prevWorkload.transformIdMap.end()) {
        if (a->first < b->first) {
            ++a;
        } else if (b->first < a->first) {
            ++b;
        } else {
            GameFrame::matchTransform(workload, prevWorkload, map, prevMap, a->second, b->second, modified);
            ++a;
            ++b;
        }
    }
}

} // namespace

GameFrame::MatchResult GameFrame::match(RenderWorker* worker, WorkloadQueue& queue, const GameFrame& prevFrame,
                                        BufferUploader* uploader) {
    MatchResult result;
    matched = true;
    scratch.workloadsModified.clear();

    // Workloads pair by position up to the shorter list; any beyond it in either frame get no map.
    const size_t common = std::min(workloadIds.size(), prevFrame.workloadIds.size());
    for (size_t i = 0; i < common; i++) {
        const uint32_t cur = workloadIds[i];
        const uint32_t prev = prevFrame.workloadIds[i];
        // Slots at or past the map count (four after set) are skipped and keep an invalid map.
        if (cur >= frameMap.workloadMaps.size()) continue;
        GameFrameMap::WorkloadMap& map = frameMap.workloadMaps[cur];
        map.prevWorkloadIndex = prev;
        map.valid = true;

        Workload& workload = workloadOf(queue, cur);
        const Workload& prevWorkload = workloadOf(queue, prev);
        const DrawData& data = workload.drawData();
        const DrawData& prevData = dataOf(prevWorkload);
        // The current-side lists are sized to this workload's records and the used flags to the
        // previous workload's, all reset so nothing from an earlier match remains.
        map.viewProjections.assign(data.viewProjTransforms.size(), {});
        map.transforms.assign(data.worldTransforms.size(), {});
        map.tiles.assign(data.rdpTiles.size(), {});
        map.lookAts.assign(data.rspLookAtVector.size(), {});
        map.prevTransformsUsed.assign(prevData.worldTransforms.size(), false);
        map.prevTilesUsed.assign(prevData.rdpTiles.size(), false);
        map.prevLookAtsUsed.assign(prevData.rspLookAtVector.size(), false);

        buildTransformIdMap(workload, workload.transformIdMap, workload.transformsWithoutId);
        ModifiedBuffers modified;
        // The previous frame's map for the previous slot, null unless that frame was matched and
        // holds a valid map there.
        matchTransformsById(workload, prevWorkload, map, prevFrame.validMap(prev), modified);
        addModified(scratch.workloadsModified, cur, modified);
        // Transforms of no group are paired neither by id nor by order.
        for (const uint32_t t : workload.transformsWithoutId) map.transforms[t] = {};
    }

    // Perspective and orthographic scenes are matched separately, so a scene never pairs with one
    // of the other kind; both calls write into the same result flags.
    matchScenes(*this, queue, prevFrame, perspectiveScenes, prevFrame.perspectiveScenes, result.tilesModified,
                result.lookAtsModified);
    matchScenes(*this, queue, prevFrame, orthographicScenes, prevFrame.orthographicScenes, result.tilesModified,
                result.lookAtsModified);

    // With nothing modified no upload is made and velocitiesUploaded stays false, so beginFrame
    // does not wait on this uploader.
    if (scratch.workloadsModified.empty()) return result;
    std::vector<BufferUploader::Upload>& uploads = scratch.uploads;
    uploads.clear();
    for (const auto& [slot, flags] : scratch.workloadsModified) {
        Workload& workload = workloadOf(queue, slot);
        const DrawData& data = workload.drawData();
        if (flags.velFloats) {
            // Counts are in floats: a vel list of 100 entries uploads 300 R32_FLOAT elements,
            // tcVel below 2 per entry; each list goes whole from offset 0.
            uploads.push_back({data.vel.data(), 0, data.vel.size() * 3, sizeof(float),
                               sorvo::RenderBufferFlag::FORMATTED, {sorvo::RenderFormat::R32_FLOAT},
                               &workload.drawBuffers.pairs[DrawBuffers::Vel]});
        }
        if (flags.tcVelFloats) {
            uploads.push_back({data.tcVel.data(), 0, data.tcVel.size() * 2, sizeof(float),
                               sorvo::RenderBufferFlag::FORMATTED, {sorvo::RenderFormat::R32_FLOAT},
                               &workload.drawBuffers.pairs[DrawBuffers::TcVel]});
        }
    }
    uploader->submit(worker, uploads);
    result.velocitiesUploaded = true;
    return result;
}

} // namespace Vesk
