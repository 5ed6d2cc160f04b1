#pragma once
// How game-frame matching and the interpolation processors reach the records
// a game frame names: workloads by ring slot, pairs and projections by their
// indices, and the transform group of a world transform or view-projection.
// Indices that the recorded lists do not hold give null: a frame never reads
// past what its workloads recorded.

#include <cstdint>
#include <vector>

#include "vesk_dl/vesk_services.h"
#include "vesk_interpolation/vesk_game_frame.h"

namespace Vesk {

inline Workload& workloadOf(WorkloadQueue& queue, uint32_t slot) { return queue.workloadAt(slot); }

// The draw data of a workload only read here (the accessor is not const because
// the front end appends through it).
inline const DrawData& dataOf(const Workload& workload) { return const_cast<Workload&>(workload).drawData(); }

inline FramebufferPair& pairOf(WorkloadQueue& queue, const GameIndices::Projection& p) {
    return queue.workloadAt(p.workloadIndex).framebufferPair(p.framebufferPairIndex);
}

inline Projection& projectionOf(WorkloadQueue& queue, const GameIndices::Projection& p) {
    return pairOf(queue, p).projections[p.projectionIndex];
}

template <typename T>
const T* entryOf(const std::vector<T>& list, uint64_t index) {
    return index < list.size() ? &list[index] : nullptr;
}

template <typename T>
T* entryOf(std::vector<T>& list, uint64_t index) {
    return index < list.size() ? &list[index] : nullptr;
}

inline const TransformGroup* groupOf(const DrawData& data, const std::vector<uint32_t>& groupIndices,
                                     uint32_t index) {
    const uint32_t* group = entryOf(groupIndices, index);
    return group != nullptr ? entryOf(data.transformGroups, *group) : nullptr;
}

inline const TransformGroup* worldTransformGroup(const DrawData& data, uint32_t transform) {
    return groupOf(data, data.worldTransformGroups, transform);
}

inline const TransformGroup* viewProjectionGroup(const DrawData& data, uint32_t viewProjection) {
    return groupOf(data, data.viewProjTransformGroups, viewProjection);
}

// A bit of a "used" list; bits beyond the list read as set, so nothing is
// paired with an entry the previous workload does not have.
inline bool isUsed(const std::vector<bool>& bits, uint32_t index) { return index >= bits.size() || bits[index]; }

} // namespace Vesk
