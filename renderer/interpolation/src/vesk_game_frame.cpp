// A game frame's scenes from its workloads' projections, and the identities
// matching uses: framebuffer-pair and scene compatibility, transform ids and
// call hashes.

#include <cstring>

#include <xxhash.h>

#include "vesk_interpolation/vesk_game_frame.h"
#include "vesk_game_frame_access.h"

namespace Vesk {

namespace {

// The largest matrixDifference, for the view and for the projection alike, at which two
// projections still share a scene.
constexpr float SceneTolerance = 1e-6f;
// A group with this matrix id puts its transforms in neither the id map nor the list without id.
constexpr uint32_t AutomaticId = 0xFFFFFFFF;

// Appends the projection to the first scene it is compatible with, else opens
// a scene with it.
void addToScenes(WorkloadQueue& queue, std::vector<GameScene>& scenes, const GameIndices::Projection& projection) {
    // Compatibility is tested against each scene's first projection only, so scenes keep the order
    // in which their first projections appeared.
    for (GameScene& scene : scenes) {
        if (GameFrame::isSceneCompatible(queue, scene, projection)) {
            scene.projections.push_back(projection);
            return;
        }
    }
    scenes.push_back(GameScene{{projection}});
}

bool usesDepth(const FramebufferPair& pair) { return pair.depthRead || pair.depthWrite; }

// The workload's lights go onto the projection once: setting a frame again from
// the same recording (a workload repeated while the debugger pauses) finds them
// already at the end of the projection's list.
void addWorkloadLights(Projection& projection, const std::vector<interop::PointLight>& lights) {
    const size_t n = lights.size();
    if (n == 0) return;
    // The count check keeps pointLightCount - n from wrapping; with 5 lights held and 2 recorded,
    // entries 3 and 4 are compared byte for byte with the workload's list.
    if (projection.pointLightCount >= n &&
        std::memcmp(&projection.pointLights[projection.pointLightCount - n], lights.data(),
                    n * sizeof(interop::PointLight)) == 0) {
        return;
    }
    for (const interop::PointLight& light : lights) projection.addPointLight(light);
}

} // namespace

void GameFrame::set(WorkloadQueue& queue, const uint32_t* ids, uint32_t count) {
    matched = false;
    perspectiveScenes.clear();
    orthographicScenes.clear();
    workloadIds.assign(ids, ids + count);

    // Projections are visited workload by workload, pair by pair, so the order inside each scene
    // follows that nesting; types other than perspective and orthographic join no scene.
    for (const uint32_t w : workloadIds) {
        Workload& workload = workloadOf(queue, w);
        for (uint32_t p = 0; p < workload.framebufferPairCount(); p++) {
            const FramebufferPair& pair = workload.framebufferPair(p);
            for (uint32_t k = 0; k < pair.projectionCount; k++) {
                const GameIndices::Projection index{w, p, k};
                switch (pair.projections[k].type) {
                case Projection::Type::Perspective: addToScenes(queue, perspectiveScenes, index); break;
                case Projection::Type::Orthographic: addToScenes(queue, orthographicScenes, index); break;
                default: break;
                }
            }
        }
    }

    // Only projections in perspective scenes receive point lights, each from its own workload's
    // draw data.
    for (const GameScene& scene : perspectiveScenes) {
        for (const GameIndices::Projection& index : scene.projections) {
            addWorkloadLights(projectionOf(queue, index), workloadOf(queue, index.workloadIndex).drawData().pointLights);
        }
    }

    // Clearing before resizing leaves all four maps freshly value-initialized, so no map from an
    // earlier match survives; match skips slots at or above this count.
    frameMap.workloadMaps.clear();
    frameMap.workloadMaps.resize(4);
}

bool GameFrame::isDebuggerCameraEnabled(WorkloadQueue& queue) const {
    for (const uint32_t w : workloadIds) {
        if (workloadOf(queue, w).debuggerCamera.enabled) return true;
    }
    return false;
}

bool GameFrame::areFramebufferPairsCompatible(WorkloadQueue& queue, const GameIndices::FramebufferPair& a,
                                              const GameIndices::FramebufferPair& b) {
    // A pair is always compatible with itself; depth images are compared only when both pairs read
    // or write depth.
    if (a.workloadIndex == b.workloadIndex && a.framebufferPairIndex == b.framebufferPairIndex) return true;
    const FramebufferPair& pa = workloadOf(queue, a.workloadIndex).framebufferPair(a.framebufferPairIndex);
    const FramebufferPair& pb = workloadOf(queue, b.workloadIndex).framebufferPair(b.framebufferPairIndex);
    if (usesDepth(pa) && usesDepth(pb) && pa.depthImage.address != pb.depthImage.address) return false;
    const FramebufferPair::ColorImage& ca = pa.colorImage;
    const FramebufferPair::ColorImage& cb = pb.colorImage;
    // Color images must agree in address, fmt, siz and width; the height is not compared.
    return ca.address == cb.address && ca.fmt == cb.fmt && ca.siz == cb.siz && ca.width == cb.width;
}

bool GameFrame::isSceneCompatible(WorkloadQueue& queue, const GameScene& scene,
                                  const GameIndices::Projection& projection) {
    const GameIndices::Projection& first = scene.projections.front();
    // The framebuffer check is skipped when the projection lies in the same pair as the scene's
    // first one.
    if ((first.workloadIndex != projection.workloadIndex ||
         first.framebufferPairIndex != projection.framebufferPairIndex) &&
        !areFramebufferPairsCompatible(queue, {first.workloadIndex, first.framebufferPairIndex},
                                       {projection.workloadIndex, projection.framebufferPairIndex})) {
        return false;
    }
    const DrawData& a = workloadOf(queue, first.workloadIndex).drawData();
    const DrawData& b = workloadOf(queue, projection.workloadIndex).drawData();
    const uint32_t va = projectionOf(queue, first).transformsIndex;
    const uint32_t vb = projectionOf(queue, projection).transformsIndex;
    const float4x4* viewA = entryOf(a.viewTransforms, va);
    const float4x4* viewB = entryOf(b.viewTransforms, vb);
    const float4x4* projA = entryOf(a.projTransforms, va);
    const float4x4* projB = entryOf(b.projTransforms, vb);
    // A projection whose transformsIndex lies past either recorded list is compatible with no
    // scene.
    if (viewA == nullptr || viewB == nullptr || projA == nullptr || projB == nullptr) return false;
    return matrixDifference(*viewA, *viewB) <= SceneTolerance && matrixDifference(*projA, *projB) <= SceneTolerance;
}

void GameFrame::buildTransformIdMap(const Workload& workload, std::multimap<uint32_t, uint32_t>& idMap,
                                    std::vector<uint32_t>& withoutId) {
    idMap.clear();
    withoutId.clear();
    const DrawData& data = dataOf(workload);
    // Only transforms whose group has a nonzero id other than AutomaticId and ordering 0 enter the
    // id map; id 0 goes to withoutId, and a nonzero ordering puts a transform in neither.
    for (uint32_t t = 0; t < data.worldTransforms.size(); t++) {
        const TransformGroup* group = worldTransformGroup(data, t);
        if (group == nullptr || group->matrixId == AutomaticId) continue;
        if (group->matrixId == 0) {
            withoutId.push_back(t);
        } else if (group->ordering == 0) {
            idMap.emplace(group->matrixId, t);
        }
    }
}

uint64_t GameFrame::hashFromCall(const GameCall& call, uint32_t transformsHash) {
    const DrawCall& d = call.callDesc;
    const uint32_t words[7] = {d.combine.L,     d.combine.H,        d.otherMode.L, d.otherMode.H,
                               d.geometryMode, d.triangleCount, transformsHash};
    uint8_t key[28];
    for (int i = 0; i < 7; i++) {
        // Each word is written low byte first, so the 28-byte key, and with it the hash, does not
        // depend on host byte order or struct layout; 0x11223344 becomes 44 33 22 11.
        for (int b = 0; b < 4; b++) key[i * 4 + b] = uint8_t(words[i] >> (8 * b));
    }
    return XXH3_64bits(key, sizeof(key));
}

const GameFrameMap::WorkloadMap* GameFrame::validMap(uint32_t slot) const {
    // Null before the frame is matched, for slots past the maps, and for maps that match left
    // invalid.
    if (!matched || slot >= frameMap.workloadMaps.size()) return nullptr;
    const GameFrameMap::WorkloadMap& map = frameMap.workloadMaps[slot];
    return map.valid ? &map : nullptr;
}

} // namespace Vesk
