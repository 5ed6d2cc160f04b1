// The contents of two paired scenes of consecutive game frames: the camera,
// the world transforms of calls recognised in both frames, the tiles they
// sample and the look-ats of their texture generation. Each pairing records
// the motion the interpolated frames are drawn with.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>

#include <xxhash.h>

#include "vesk_interpolation/vesk_game_frame.h"
#include "vesk_game_frame_access.h"

namespace Vesk {

namespace {

// matrixId values: AutomaticId matches without comparing ids, 0 never matches, and any other id
// matches the same id in the other frame.
constexpr uint32_t AutomaticId = 0xFFFFFFFF;
// A call's look-at is paired only when its geometryMode has both bits set in both frames.
constexpr uint32_t GeometryLighting = 0x20000;
constexpr uint32_t GeometryTextureGen = 0x40000;

using CheckSet = std::set<std::pair<uint32_t, uint32_t>>;

// Per thread, kept between calls.
struct SceneMatchScratch {
    // Maps a call hash to the call's projection and call indices; a multimap because identical
    // calls share a hash.
    std::multimap<uint64_t, GameCallMap> curCallHashMap;
    std::multimap<uint64_t, GameCallMap> prevCallHashMap;
    // Pairs of (current index, previous index). The set drops pairs reached through several call
    // pairs and iterates in ascending order, which decides which pair wins a tie below.
    CheckSet transformCheckSet;
    CheckSet tileCheckSet;
    CheckSet lookAtCheckSet;
    std::vector<MatchCandidate> matchCandidates;
};

// matchScene clears each container before use, so only allocations carry over between calls.
thread_local SceneMatchScratch scratch;

float nearest(float x) { return std::round(x); }

// The non-negative remainder; the value itself for a period of 0.
float wrapInto(float x, float period) {
    // For example, x = -3 with period 8: fmod gives -3, which is returned as 5.
    if (period == 0.0f) return x;
    const float r = std::fmod(x, period);
    return r < 0.0f ? r + period : r;
}

float3 unitOrZero(const float3& v) {
    const float length = hlsl::length(v);
    // A zero vector is returned unchanged, so its dot products are 0.
    return length > 0.0f ? v / length : v;
}

// First vertex and vertex count of a world transform: from its start to the
// next transform's start (the last one to the vertex count).
void vertexRange(const DrawData& data, uint32_t transform, uint32_t& start, uint32_t& count) {
    // For example, starts {0, 12, 30} with 40 vertices: transform 1 gives start 12 and count 18,
    // transform 2 gives 30 and 10, and transform 5 gives 40 and 0.
    const uint32_t vertices = data.vertexCount();
    const std::vector<uint32_t>& starts = data.worldTransformVertexStarts;
    const uint32_t first = transform < starts.size() ? std::min(starts[transform], vertices) : vertices;
    const uint32_t end = transform + 1 < starts.size() ? std::min(starts[transform + 1], vertices) : vertices;
    start = first;
    count = end > first ? end - first : 0;
}

template <typename T>
uint64_t hashRange(const std::vector<T>& list, uint32_t start, uint32_t count) {
    // Hashes the raw bytes of count elements from start; callers check beforehand that the range
    // lies inside the vector.
    return XXH3_64bits(list.data() + start, size_t(count) * sizeof(T));
}

const GameCall& callOf(WorkloadQueue& queue, const GameScene& scene, const GameCallMap& c) {
    return projectionOf(queue, scene.projections[c.projectionIndex]).gameCalls[c.callIndex];
}

const DrawData& callData(WorkloadQueue& queue, const GameScene& scene, const GameCallMap& c) {
    return workloadOf(queue, scene.projections[c.projectionIndex].workloadIndex).drawData();
}

// Ordered groups are paired by position within a call's transform span.
bool orderedGroup(const TransformGroup& g) { return g.matrixId == AutomaticId || (g.matrixId != 0 && g.ordering == 1); }

// The look-at a call's texture generation uses: that of the vertex of its first
// face index.
bool callLookAt(const DrawData& data, const GameCall& call, uint32_t& lookAt) {
    const uint32_t* vertex = entryOf(data.faceIndices, call.faceIndicesStart);
    const uint16_t* index = vertex != nullptr ? entryOf(data.lookAtIndices, *vertex) : nullptr;
    // Returns false when the call's first face index, or the vertex it names, has no look-at
    // entry.
    if (index == nullptr) return false;
    lookAt = uint32_t(*index) >> 2;
    return true;
}

// Candidate pairs of transforms, tiles and look-ats of two calls with the
// same hash.
void addChecks(const DrawData& data, const GameCall& call, const GameCallMap& c, const DrawData& prevData,
               const GameCall& prevCall, const GameCallMap& p) {
    const DrawCall& cd = call.callDesc;
    const DrawCall& pd = prevCall.callDesc;
    // Spans pair position by position when both calls order their transforms and cover equally
    // many matrices; current 5..7 and previous 2..4 give (5,2), (6,3) and (7,4).
    if (c.orderTransforms && p.orderTransforms &&
        int32_t(cd.maxModelMatrix) - int32_t(cd.minModelMatrix) ==
            int32_t(pd.maxModelMatrix) - int32_t(pd.minModelMatrix)) {
        for (uint32_t k = 0; k <= uint32_t(cd.maxModelMatrix - cd.minModelMatrix); k++) {
            const uint32_t t = cd.minModelMatrix + k;
            const uint32_t u = pd.minModelMatrix + k;
            const TransformGroup* g = worldTransformGroup(data, t);
            const TransformGroup* pg = worldTransformGroup(prevData, u);
            // A pair also needs the same matrixId in both frames and an ordered current group.
            if (g != nullptr && pg != nullptr && g->matrixId == pg->matrixId && orderedGroup(*g)) {
                scratch.transformCheckSet.insert({t, u});
            }
        }
    }
    // Tiles pair position by position when both calls interpolate tiles with the same non-zero
    // tile count.
    if (c.interpolateTiles && p.interpolateTiles && cd.tileCount != 0 && cd.tileCount == pd.tileCount) {
        // When both calls check hashes, only tiles whose tmemHashOrTileCopyId agree are paired.
        const bool checkHashes = c.checkTileHashes && p.checkTileHashes;
        for (uint32_t k = 0; k < cd.tileCount; k++) {
            const uint32_t t = cd.tileIndex + k;
            const uint32_t u = pd.tileIndex + k;
            if (checkHashes) {
                const DrawCallTile* a = entryOf(data.callTiles, t);
                const DrawCallTile* b = entryOf(prevData.callTiles, u);
                if (a == nullptr || b == nullptr || a->tmemHashOrTileCopyId != b->tmemHashOrTileCopyId) continue;
            }
            scratch.tileCheckSet.insert({t, u});
        }
    }
    constexpr uint32_t generated = GeometryLighting | GeometryTextureGen;
    // Both calls need lighting and texture generation on.
    if ((cd.geometryMode & generated) == generated && (pd.geometryMode & generated) == generated) {
        uint32_t lookAt = 0;
        uint32_t prevLookAt = 0;
        if (callLookAt(data, call, lookAt) && callLookAt(prevData, prevCall, prevLookAt)) {
            scratch.lookAtCheckSet.insert({lookAt, prevLookAt});
        }
    }
}

// The camera of a projection pair: the group settings decide whether it is
// matched; a matched camera continues the previous frame's rigid body.
void matchViewProjection(GameFrameMap::ViewProjectionMap& entry, const DrawData& data, uint32_t v,
                         const DrawData& prevData, uint32_t y, const GameFrameMap::WorkloadMap* prevMap) {
    // Only the current group's id decides automatic matching; the previous group just has to
    // exist.
    const TransformGroup* group = viewProjectionGroup(data, v);
    const TransformGroup* prevGroup = viewProjectionGroup(prevData, y);
    const float4x4* cur = entryOf(data.viewTransforms, v);
    const float4x4* prev = entryOf(prevData.viewTransforms, y);
    TransformGroup settings;
    bool matched = false;
    if (group != nullptr && prevGroup != nullptr && cur != nullptr && prev != nullptr) {
        // Automatic cameras get position, rotation, scale and skew set to 1 and no decomposition.
        // An id of 0, or ids that differ, leave the camera unmatched.
        if (group->matrixId == AutomaticId) {
            matched = true;
            settings.positionInterpolation = 1;
            settings.rotationInterpolation = 1;
            settings.scaleInterpolation = 1;
            settings.skewInterpolation = 1;
            settings.decompose = 0;
        } else if (group->matrixId != 0 && prevGroup->matrixId == group->matrixId) {
            matched = true;
            settings = *group;
        }
    }
    // Resetting the rigid body keeps an unmatched camera from carrying motion into a later match.
    if (!matched) {
        entry.matched = false;
        entry.rigidBody = RigidBody();
        return;
    }
    // Copying the previous frame's body at y carries its velocity and latest decomposition, which
    // updateLinear and lerp compare against; without it, each match would start from rest.
    if (prevMap != nullptr) {
        if (const GameFrameMap::ViewProjectionMap* previous = entryOf(prevMap->viewProjections, y)) {
            entry.rigidBody = previous->rigidBody;
        }
    }
    RigidBody& body = entry.rigidBody;
    body.updateLinear(*prev, *cur, settings.positionInterpolation);
    body.updateAngular(*prev, *cur, settings.rotationInterpolation, settings.scaleInterpolation,
                       settings.skewInterpolation);
    // Cameras get no updatePerspective call, so perspectiveEnabled is left as it was.
    body.updateDecomposition(*cur, settings.decompose != 0);
    entry.prevIndex = y;
    entry.matched = true;
}

float tileCoordinate(const interop::RDPTile& tile, int k) {
    // k 0 and 2 are s coordinates, and 1 and 3 are t coordinates, matching matchTile's k % 2 test.
    const float coordinates[4] = {tile.uls, tile.ult, tile.lrs, tile.lrt};
    return coordinates[k];
}

// Tiles whose format, size, stride, masks, clamps or shifts differ are never paired.
bool sameTileLayout(const interop::RDPTile& a, const interop::RDPTile& b) {
    return a.fmt == b.fmt && a.siz == b.siz && a.stride == b.stride && a.masks == b.masks && a.maskt == b.maskt &&
           a.cms == b.cms && a.cmt == b.cmt && a.shifts == b.shifts && a.shiftt == b.shiftt;
}

// A tile drawn in both frames: its per-frame delta, kept through wraps of the
// texture and through jumps larger than the texture.
void matchTile(GameFrameMap::TileMap& entry, const interop::RDPTile& cur, const interop::RDPTile& prev,
               const GameFrameMap::TileMap* prevEntry, bool& tilesModified) {
    // Starting from the previous frame's entry keeps its delta, which old holds so it can survive
    // wraps and large jumps.
    if (prevEntry != nullptr) entry = *prevEntry;
    float old[4];
    std::copy(std::begin(entry.delta), std::end(entry.delta), old);
    bool moved = false;
    for (int k = 0; k < 4; k++) {
        const bool horizontal = k % 2 == 0;
        const float mask = float(horizontal ? cur.masks : cur.maskt);
        const int32_t clamp = horizontal ? cur.cms : cur.cmt;
        const float a = tileCoordinate(cur, k);
        const float b = tileCoordinate(prev, k);
        const float o = old[k];
        const float period = 4.0f * mask;
        // A wrap is recognised only for a clamp field of 0. With mask 32 the period is 128; with
        // old delta 2, previous 0 and current 130, both sides round to 2 after wrapping, so the
        // delta stays 2 instead of 130.
        const bool wrapped = clamp == 0 && nearest(wrapInto(a, period)) == nearest(wrapInto(b + o, period));
        // prevCoords is where the coordinate would have been one delta back.
        entry.prevCoords[k] = a - o;
        const float d = a - b;
        // A move of two masks or more (64 for mask 32), or a NaN, also keeps the old delta; with
        // mask 0, every move does.
        entry.delta[k] = (wrapped || !(std::fabs(d) < 2.0f * mask)) ? o : d;
        // moved tracks raw change, so a wrap or a jump still marks tiles modified.
        moved = moved || d != 0.0f;
    }
    entry.matched = true;
    tilesModified = tilesModified || moved;
}

} // namespace

// Scores how well a previous world transform explains a current one by distance from the predicted
// position, orientation change of the basis rows and screen-space distance; lower is closer.
TransformMatch computeTransformMatch(const float4x4& world, const float4x4& viewProj, const float4x4& prevWorld,
                                     const float4x4& prevViewProj, const RigidBody* prevRigidBody) {
    // A mirrored transform is a different object; a zero or NaN product is not
    // negative.
    if (hlsl::determinant(extract3x3(world)) * hlsl::determinant(extract3x3(prevWorld)) < 0.0f) {
        return {FLT_MAX, FLT_MAX, FLT_MAX, false};
    }
    TransformMatch match;
    // The previous position is pushed forward by the previous rigid body's velocity, so steadily
    // moving objects score near 0.
    float3 predicted = prevWorld[3].xyz();
    if (prevRigidBody != nullptr) predicted += prevRigidBody->linearVelocity.xyz();
    match.positionDistance = hlsl::length(world[3].xyz() - predicted);
    for (int r = 0; r < 3; r++) {
        // Each basis row adds 1 minus the cosine between frames: 0 when aligned, 2 when reversed,
        // and 1 for a zero-length row.
        match.rotationDifference += 1.0f - hlsl::dot(unitOrZero(world[r].xyz()), unitOrZero(prevWorld[r].xyz()));
    }
    auto project = [](const float4& row, const float4x4& viewProj) {
        const float4 p = hlsl::mul(row, viewProj);
        // The perspective divide is skipped when w is within 1e-6 of 0.
        return std::fabs(p.w) < 1e-6f ? p.xyz() : p.xyz() / p.w;
    };
    // Each position is projected with its own frame's view-projection, so camera motion counts
    // toward the screen distance.
    match.screenDistance = hlsl::length(project(world[3], viewProj) - project(prevWorld[3], prevViewProj));
    match.valid = true;
    return match;
}

// Adds every call of the projection under a hash of the call and its transform ids, with flags
// saying how its transforms and tiles may be paired.
void GameFrame::buildCallHashMap(uint32_t projectionIndex, const Workload& workload, const Projection& projection,
                                 std::multimap<uint64_t, GameCallMap>& map) const {
    const DrawData& data = dataOf(workload);
    for (uint32_t i = 0; i < projection.gameCallCount; i++) {
        const GameCall& call = projection.gameCalls[i];
        GameCallMap entry;
        // Indices are cut to 10 and 20 bits, so larger ones wrap.
        entry.projectionIndex = projectionIndex & 0x3FF;
        entry.callIndex = i & 0xFFFFF;
        uint32_t transformsHash = 0;
        const DrawCall& d = call.callDesc;
        // A span whose max is below its min runs no iterations and hashes as 0.
        for (uint32_t t = d.minModelMatrix; d.maxModelMatrix >= d.minModelMatrix && t <= d.maxModelMatrix; t++) {
            const TransformGroup* group = worldTransformGroup(data, t);
            if (group == nullptr) continue;
            // An order-dependent mix of group ids: ids 1 then 2 give 35, while 2 then 1 give 67,
            // so reordered spans hash differently. Missing groups are skipped.
            transformsHash = group->matrixId ^ (transformsHash * 33u);
            // Each flag is raised if any group in the span asks for it.
            if (orderedGroup(*group)) entry.orderTransforms = 1;
            if (group->tileInterpolation != 0) entry.interpolateTiles = 1;
            if (group->tileInterpolation == 2) entry.checkTileHashes = 1;
        }
        // The key combines the call with transformsHash, so calls whose transforms carry different
        // ids never pair.
        map.emplace(hashFromCall(call, transformsHash), entry);
    }
}

// Pairs two scenes: cameras by projection position, then calls by hash, then transforms, tiles and
// look-ats from the candidate pairs those calls produce.
void GameFrame::matchScene(WorkloadQueue& queue, const GameFrame& prevFrame, const GameScene& scene,
                           const GameScene& prevScene,
                           std::unordered_map<uint32_t, ModifiedBuffers>& workloadsModified, bool& tilesModified,
                           bool& lookAtsModified) {
    // A scene that is empty in either frame has nothing to pair.
    if (scene.projections.empty() || prevScene.projections.empty()) return;
    const GameIndices::Projection& first = scene.projections.front();
    const GameIndices::Projection& prevFirst = prevScene.projections.front();
    const uint32_t slot = first.workloadIndex;
    // A workload without a counterpart in the previous frame has an empty map.
    if (slot >= frameMap.workloadMaps.size() || !frameMap.workloadMaps[slot].valid) return;
    GameFrameMap::WorkloadMap& map = frameMap.workloadMaps[slot];
    // prevMap may be null; matches then take no state from the previous frame's map.
    const GameFrameMap::WorkloadMap* prevMap = prevFrame.validMap(prevFirst.workloadIndex);
    Workload& workload = workloadOf(queue, slot);
    const Workload& prevWorkload = workloadOf(queue, prevFirst.workloadIndex);
    const DrawData& data = workload.drawData();
    const DrawData& prevData = dataOf(prevWorkload);
    scratch.curCallHashMap.clear();
    scratch.prevCallHashMap.clear();

    // The first projection pair that matches decides the camera motion of the
    // whole scene; the later projections share it.
    int64_t sceneCamera = -1;
    // The current call map is built in the same pass that pairs cameras by projection position.
    for (uint32_t i = 0; i < scene.projections.size(); i++) {
        const GameIndices::Projection& x = scene.projections[i];
        const Projection& projection = projectionOf(queue, x);
        buildCallHashMap(i, workloadOf(queue, x.workloadIndex), projection, scratch.curCallHashMap);
        const uint32_t v = projection.transformsIndex;
        GameFrameMap::ViewProjectionMap* entry = entryOf(map.viewProjections, v);
        if (entry == nullptr) continue;
        // sceneCamera holds the chosen transformsIndex, and later projections copy its entry.
        if (sceneCamera >= 0) {
            *entry = map.viewProjections[sceneCamera];
            continue;
        }
        // A projection with no previous projection at the same position is left as it is.
        if (i >= prevScene.projections.size()) continue;
        // An entry that is already matched becomes the scene camera without being matched again.
        if (entry->matched) {
            sceneCamera = v;
            continue;
        }
        const uint32_t y = projectionOf(queue, prevScene.projections[i]).transformsIndex;
        matchViewProjection(*entry, data, v, prevData, y, prevMap);
        if (entry->matched) sceneCamera = v;
    }
    for (uint32_t j = 0; j < prevScene.projections.size(); j++) {
        const GameIndices::Projection& y = prevScene.projections[j];
        buildCallHashMap(j, workloadOf(queue, y.workloadIndex), projectionOf(queue, y), scratch.prevCallHashMap);
    }

    scratch.transformCheckSet.clear();
    scratch.tileCheckSet.clear();
    scratch.lookAtCheckSet.clear();
    // Every pair of calls with equal hashes, across all projections of both scenes, adds
    // candidates; the sets collapse repeats.
    for (const auto& [hash, c] : scratch.curCallHashMap) {
        const auto [begin, end] = scratch.prevCallHashMap.equal_range(hash);
        for (auto it = begin; it != end; ++it) {
            const GameCallMap& p = it->second;
            addChecks(callData(queue, scene, c), callOf(queue, scene, c), c, callData(queue, prevScene, p),
                      callOf(queue, prevScene, p), p);
        }
    }

    // Both frames are scored with the view-projection of their scene's first projection.
    const float4x4* viewProj = entryOf(data.viewProjTransforms, projectionOf(queue, first).transformsIndex);
    const float4x4* prevViewProj =
        entryOf(prevData.viewProjTransforms, projectionOf(queue, prevFirst).transformsIndex);
    std::vector<MatchCandidate>& candidates = scratch.matchCandidates;
    candidates.clear();
    for (const auto& [t, u] : scratch.transformCheckSet) {
        const float4x4* world = entryOf(data.worldTransforms, t);
        const float4x4* prevWorld = entryOf(prevData.worldTransforms, u);
        if (world == nullptr || prevWorld == nullptr || viewProj == nullptr || prevViewProj == nullptr) continue;
        const GameFrameMap::TransformMap* prevEntry = prevMap != nullptr ? entryOf(prevMap->transforms, u) : nullptr;
        // Passing the previous rigid body lets the position term predict motion.
        const TransformMatch r = computeTransformMatch(*world, *viewProj, *prevWorld, *prevViewProj,
                                                       prevEntry != nullptr ? &prevEntry->rigidBody : nullptr);
        if (!r.valid) continue;
        // Unbounded terms (and NaNs, which would break the ordering) are left
        // out of the score.
        float score = 0.0f;
        for (const float term : {r.positionDistance, r.rotationDifference, r.screenDistance}) {
            if (term < FLT_MAX) score += term;
        }
        candidates.push_back({t, u, score});
    }
    // stable_sort keeps the set's ascending order among candidates that compare equal.
    std::stable_sort(candidates.begin(), candidates.end());
    ModifiedBuffers modified;
    for (const MatchCandidate& c : candidates) {
        // Assignment is greedy: a pair is taken only while neither its current nor its previous
        // transform is claimed, and matchTransform marks both.
        if (map.transforms[c.index].matched || isUsed(map.prevTransformsUsed, c.prevIndex)) continue;
        matchTransform(workload, prevWorkload, map, prevMap, c.index, c.prevIndex, modified);
    }
    // A workload's flags are created only when something changed, and they are only raised here,
    // never cleared.
    if (modified.velFloats || modified.tcVelFloats) {
        ModifiedBuffers& entry = workloadsModified[slot];
        entry.velFloats = entry.velFloats || modified.velFloats;
        entry.tcVelFloats = entry.tcVelFloats || modified.tcVelFloats;
    }

    // Tiles pair greedily in ascending set order, with each previous tile used at most once.
    for (const auto& [t, u] : scratch.tileCheckSet) {
        GameFrameMap::TileMap* entry = entryOf(map.tiles, t);
        const interop::RDPTile* cur = entryOf(data.rdpTiles, t);
        const interop::RDPTile* prev = entryOf(prevData.rdpTiles, u);
        if (entry == nullptr || cur == nullptr || prev == nullptr || entry->matched ||
            isUsed(map.prevTilesUsed, u) || !sameTileLayout(*cur, *prev)) {
            continue;
        }
        // A missing previous entry makes matchTile start from this entry's own delta.
        matchTile(*entry, *cur, *prev, prevMap != nullptr ? entryOf(prevMap->tiles, u) : nullptr, tilesModified);
        map.prevTilesUsed[u] = true;
    }

    for (const auto& [t, u] : scratch.lookAtCheckSet) {
        GameFrameMap::LookAtMap* entry = entryOf(map.lookAts, t);
        const interop::RSPLookAt* cur = entryOf(data.rspLookAtVector, t);
        const interop::RSPLookAt* prev = entryOf(prevData.rspLookAtVector, u);
        if (entry == nullptr || cur == nullptr || prev == nullptr || entry->matched || isUsed(map.prevLookAtsUsed, u)) {
            continue;
        }
        entry->matched = true;
        // Deltas are current minus previous for x and y, with w set to 0; LookAtProcessor
        // subtracts them scaled by the part of the frame not yet reached.
        entry->deltaX = float4(cur->x - prev->x, 0.0f);
        entry->deltaY = float4(cur->y - prev->y, 0.0f);
        map.prevLookAtsUsed[u] = true;
        lookAtsModified = true;
    }
}

// Records one transform pair: continues and updates its rigid body, then writes vertex and
// texcoord velocities where the group asks for them and the data changed.
void GameFrame::matchTransform(Workload& workload, const Workload& prevWorkload, GameFrameMap::WorkloadMap& map,
                               const GameFrameMap::WorkloadMap* prevMap, uint32_t t, uint32_t u,
                               ModifiedBuffers& modified) {
    DrawData& data = workload.drawData();
    const DrawData& prevData = dataOf(prevWorkload);
    GameFrameMap::TransformMap* entry = entryOf(map.transforms, t);
    const float4x4* cur = entryOf(data.worldTransforms, t);
    const float4x4* prev = entryOf(prevData.worldTransforms, u);
    const TransformGroup* group = worldTransformGroup(data, t);
    if (entry == nullptr || cur == nullptr || prev == nullptr || group == nullptr) return;
    // As for cameras, the previous body is continued so its velocity and decomposition feed this
    // update.
    if (prevMap != nullptr) {
        if (const GameFrameMap::TransformMap* previous = entryOf(prevMap->transforms, u)) {
            entry->rigidBody = previous->rigidBody;
        }
    }
    RigidBody& body = entry->rigidBody;
    body.updateLinear(*prev, *cur, group->positionInterpolation);
    body.updateAngular(*prev, *cur, group->rotationInterpolation, group->scaleInterpolation,
                       group->skewInterpolation);
    body.updatePerspective(*prev, *cur, group->perspectiveInterpolation);
    body.updateDecomposition(*cur, group->decompose != 0);
    entry->prevIndex = u;
    entry->matched = true;
    // Marks the previous transform so later candidates skip it.
    if (u < map.prevTransformsUsed.size()) map.prevTransformsUsed[u] = true;

    uint32_t s = 0, n = 0, ps = 0, pn = 0;
    vertexRange(data, t, s, n);
    vertexRange(prevData, u, ps, pn);
    const bool sameCount = n == pn;
    const uint8_t vertexSetting = group->vertexInterpolation;
    const uint8_t texcoordSetting = group->texcoordInterpolation;

    uint64_t posHash = 0, prevPosHash = 0;
    // n is used for both ranges because hashes matter only when the counts match.
    const bool positionsRecorded = s + n <= data.pos.size() && ps + n <= prevData.pos.size();
    // Hashes are taken only when vertex interpolation is on, or when texcoord setting 2 needs to
    // know whether positions changed. Otherwise both stay 0 and compare equal, as they also do
    // when counts differ.
    if ((vertexSetting != 0 || texcoordSetting == 2) && sameCount && positionsRecorded) {
        posHash = hashRange(data.pos, s, n);
        prevPosHash = hashRange(prevData.pos, ps, n);
    }
    // Velocities are written only when positions changed, as current minus previous position per
    // vertex.
    if (vertexSetting != 0 && posHash != prevPosHash && n != 0 && s + n <= data.vel.size()) {
        for (uint32_t k = 0; k < n; k++) data.vel[s + k] = data.pos[s + k] - prevData.pos[ps + k];
        modified.velFloats = true;
    }

    // Texcoord velocity needs texcoord interpolation on and matching counts.
    if (texcoordSetting == 0 || !sameCount) return;
    // The flag is raised before the range checks, so it is set even when no velocity is written
    // below.
    modified.tcVelFloats = true;
    if (s + n > data.tc.size() || ps + n > prevData.tc.size() || s + n > data.tcVel.size()) return;
    const uint64_t tcHash = hashRange(data.tc, s, n);
    const uint64_t prevTcHash = hashRange(prevData.tc, ps, n);
    // Setting 2 skips transforms whose positions changed; unchanged or empty texcoords write
    // nothing.
    if ((posHash != prevPosHash && texcoordSetting == 2) || tcHash == prevTcHash || n == 0) return;
    // texcoordWrapPoint gives separate wrap distances for s and t.
    const float wrap[2] = {workload.texcoordWrapPoint.x, workload.texcoordWrapPoint.y};
    for (uint32_t k = 0; k < n; k++) {
        for (int c = 0; c < 2; c++) {
            // For example, with wrap 1 and d = 0.9, |0.9| exceeds 0.5, so d becomes 0.9 - 1 =
            // -0.1.
            float d = data.tc[s + k][c] - prevData.tc[ps + k][c];
            // A coordinate that wrapped moves the short way; a wrap point of 0
            // (none given) wraps nothing.
            if (wrap[c] > 0.0f && std::fabs(d) > wrap[c] / 2.0f) d -= nearest(d / wrap[c]) * wrap[c];
            data.tcVel[s + k][c] = d;
        }
    }
}

} // namespace Vesk
