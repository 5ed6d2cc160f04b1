#pragma once
// Game frames made by hand: a ring of four workloads that tests fill with
// view-projections, world transforms with their vertices, tiles, look-ats and
// framebuffer pairs of projections and calls, as the front end would record
// them; and an uploader that keeps what it was given.

#include <array>
#include <cstdint>
#include <vector>

#include "test_workload.h"
#include "vesk_dl/vesk_services.h"
#include "vesk_interpolation/vesk_game_frame.h"

namespace Vesk::test {

// A transform group with every setting given (the front end's default record
// otherwise).
TransformGroup groupWithId(uint32_t matrixId, uint8_t ordering = 1);

class InterpolationWorkload : public TestWorkload {
public:
    InterpolationWorkload() { clear(); }
    // Empty lists with the entries a workload starts with: identity matrices
    // and the default group at index 0.
    void clear();

    uint32_t addGroup(const TransformGroup& group);
    // View, projection and their product; returns the view-projection index.
    uint32_t addViewProjection(const hlsl::float4x4& view, const hlsl::float4x4& proj, uint32_t group = 0);
    // A world transform owning the vertices at the positions (and texture
    // coordinates, zero when not given); returns its index.
    uint32_t addWorldTransform(const hlsl::float4x4& world, uint32_t group, const std::vector<hlsl::float3>& positions,
                               const std::vector<hlsl::float2>& texcoords = {});
    uint32_t addTile(const interop::RDPTile& tile, uint64_t tmemHash = 0);
    uint32_t addLookAt(const interop::RSPLookAt& lookAt);
    // A projection of the type in the last pair (a 320-wide RGBA16 pair at
    // 0x100000 is opened when there is none).
    Projection& addProjection(Projection::Type type, uint32_t viewProjection);
    // A call of the last projection using world transforms [low, high] (high
    // below low: none) over one triangle of the transform's first vertices.
    GameCall& addCall(uint16_t low, uint16_t high, uint32_t geometryMode = 0, uint32_t firstTile = 0,
                      uint32_t tileCount = 0);
};

class InterpolationQueue : public WorkloadQueue {
public:
    Workload& writeWorkload() override { return workloads[0]; }
    Workload& workloadAt(uint32_t slot) override { return workloads[slot]; }
    uint32_t writeCursor() const override { return 0; }
    void advanceToNextWorkload() override {}
    uint32_t previousWriteCursor() const override { return 0; }
    void repeatLastWorkload() override {}
    void waitForWorkloadId(uint64_t) override {}
    void waitForIdle() override {}

    std::array<InterpolationWorkload, 4> workloads;
};

class KeepingUploader : public BufferUploader {
public:
    void submit(RenderWorker*, const std::vector<Upload>& uploads) override { submissions.push_back(uploads); }
    void commandListBeforeBarriers(sorvo::RenderCommandList*) override {}
    void commandListCopyResources(sorvo::RenderCommandList*) override {}
    void commandListAfterBarriers(sorvo::RenderCommandList*) override {}
    void wait() override {}

    std::vector<std::vector<Upload>> submissions;
};

// The elements an upload covers, read back as T.
template <typename T>
std::vector<T> uploadedElements(const BufferUploader::Upload& upload) {
    const T* first = static_cast<const T*>(upload.bytes);
    return std::vector<T>(first + upload.begin, first + upload.end);
}

// Sets the frame from one workload and matches it against the other frame.
GameFrame::MatchResult setAndMatch(InterpolationQueue& queue, GameFrame& frame, uint32_t slot,
                                   const GameFrame& previous, BufferUploader& uploader);

hlsl::float4x4 translation(float x, float y, float z);

} // namespace Vesk::test
