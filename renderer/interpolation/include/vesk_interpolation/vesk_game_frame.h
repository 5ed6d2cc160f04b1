#pragma once
// A game frame: what one displayed frame of the game was made of (the
// workloads of the ring it came from, their projections grouped into scenes)
// and, once matched against the previous game frame, the map that pairs every
// view-projection, world transform, texture tile and look-at with its
// counterpart there. The pairing carries the motion the interpolated frames
// are drawn with: a rigid body per matched matrix, a per-frame delta per tile
// and look-at, and per-vertex velocities written into the workloads' draw
// data. The workload queue owns two frames and uses them alternately; both are
// used on the "Vesk Workload" thread only.

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vesk_dl/vesk_services.h"
#include "vesk_interpolation/vesk_rigid_body.h"

namespace Vesk {

namespace GameIndices {

// A framebuffer pair: the workload's slot in the ring (0 to 3) and the pair's
// index in it.
struct FramebufferPair {
    uint32_t workloadIndex = 0;
    uint32_t framebufferPairIndex = 0;
};

struct Projection {
    uint32_t workloadIndex = 0;
    uint32_t framebufferPairIndex = 0;
    uint32_t projectionIndex = 0;
};

} // namespace GameIndices

// Projections drawn with the same camera into compatible framebuffers; the
// first one stands for the scene.
struct GameScene {
    std::vector<GameIndices::Projection> projections;
};

// A pairing of an entry of this frame with one of the previous frame; lower
// scores are better.
struct MatchCandidate {
    uint32_t index = 0;
    uint32_t prevIndex = 0;
    float score = 0.0f;

    bool operator<(const MatchCandidate& other) const { return score < other.score; }
};

// Which velocity lists of a workload were written and must be uploaded again.
struct ModifiedBuffers {
    bool velFloats = false;
    bool tcVelFloats = false;
};

// A game call found by its hash, packed low bits first.
struct GameCallMap {
    uint64_t projectionIndex : 10 = 0;
    uint64_t callIndex : 20 = 0;
    // Some transform of the call is matched by order.
    uint64_t orderTransforms : 1 = 0;
    uint64_t interpolateTiles : 1 = 0;
    uint64_t checkTileHashes : 1 = 0;
};

static_assert(sizeof(GameCallMap) == 8);

struct GameFrameMap {
    struct ViewProjectionMap {
        RigidBody rigidBody;
        uint32_t prevIndex = 0;
        bool matched = false;
    };
    using TransformMap = ViewProjectionMap;

    struct TileMap {
        // Per-frame change of uls, ult, lrs, lrt.
        float delta[4] = {};
        // Where interpolation starts: the current coordinates minus the delta
        // carried over from the previous frame's pairing.
        float prevCoords[4] = {};
        bool matched = false;
    };

    struct LookAtMap {
        hlsl::float4 deltaX = hlsl::float4(0.0f);
        hlsl::float4 deltaY = hlsl::float4(0.0f);
        bool matched = false;
    };

    struct WorkloadMap {
        std::vector<ViewProjectionMap> viewProjections;
        std::vector<TransformMap> transforms;
        std::vector<TileMap> tiles;
        std::vector<LookAtMap> lookAts;
        // One per entry of the previous workload: already taken by a match.
        std::vector<bool> prevTransformsUsed;
        std::vector<bool> prevTilesUsed;
        std::vector<bool> prevLookAtsUsed;
        uint32_t prevWorkloadIndex = 0;
        // Filled by match.
        bool valid = false;
    };

    // Four after set, by workload slot.
    std::vector<WorkloadMap> workloadMaps;
};

// Motion between two float4x4 of consecutive frames; see computeTransformMatch.
struct TransformMatch {
    float positionDistance = 0.0f;
    float rotationDifference = 0.0f;
    float screenDistance = 0.0f;
    bool valid = false;
};

// How well world transform `world` (drawn with `viewProj`) continues
// `prevWorld` (drawn with `prevViewProj`): invalid when it was mirrored
// between the frames.
TransformMatch computeTransformMatch(const float4x4& world, const float4x4& viewProj, const float4x4& prevWorld,
                                     const float4x4& prevViewProj, const RigidBody* prevRigidBody);

class GameFrame {
public:
    // What match hands on to frame rendering.
    struct MatchResult {
        // Velocity lists were submitted to the uploader.
        bool velocitiesUploaded = false;
        // A matched tile moved: the tile processor has work.
        bool tilesModified = false;
        // A look-at was matched: the look-at processor has work.
        bool lookAtsModified = false;
    };

    // vesk_game_frame.cpp
    // Rebuilds the frame from the given workloads, whose projections are
    // recorded.
    void set(WorkloadQueue& queue, const uint32_t* workloadIds, uint32_t workloadCount);
    bool isDebuggerCameraEnabled(WorkloadQueue& queue) const;
    static bool areFramebufferPairsCompatible(WorkloadQueue& queue, const GameIndices::FramebufferPair& a,
                                              const GameIndices::FramebufferPair& b);
    static bool isSceneCompatible(WorkloadQueue& queue, const GameScene& scene,
                                  const GameIndices::Projection& projection);
    static void buildTransformIdMap(const Workload& workload, std::multimap<uint32_t, uint32_t>& idMap,
                                    std::vector<uint32_t>& withoutId);
    // Identifies a draw call across frames.
    static uint64_t hashFromCall(const GameCall& call, uint32_t transformsHash);

    // vesk_game_frame_match.cpp
    // Pairs this frame with prevFrame and submits the changed velocity lists
    // to the uploader for recording into the worker's list.
    MatchResult match(RenderWorker* worker, WorkloadQueue& queue, const GameFrame& prevFrame,
                      BufferUploader* uploader);

    // vesk_scene_match.cpp: the contents of two paired scenes.
    void matchScene(WorkloadQueue& queue, const GameFrame& prevFrame, const GameScene& scene,
                    const GameScene& prevScene, std::unordered_map<uint32_t, ModifiedBuffers>& workloadsModified,
                    bool& tilesModified, bool& lookAtsModified);
    static void matchTransform(Workload& workload, const Workload& prevWorkload, GameFrameMap::WorkloadMap& map,
                               const GameFrameMap::WorkloadMap* prevMap, uint32_t transformIndex,
                               uint32_t prevTransformIndex, ModifiedBuffers& modified);
    void buildCallHashMap(uint32_t projectionIndex, const Workload& workload, const Projection& projection,
                          std::multimap<uint64_t, GameCallMap>& map) const;

    // The previous frame's map of a workload slot, when it may be used.
    const GameFrameMap::WorkloadMap* validMap(uint32_t slot) const;

    GameFrameMap frameMap;
    std::vector<GameScene> perspectiveScenes;
    std::vector<GameScene> orthographicScenes;
    // Workload slots in the order given to set.
    std::vector<uint32_t> workloadIds;
    // Match ran since the last set: the maps may serve the next frame.
    bool matched = false;
};

} // namespace Vesk
