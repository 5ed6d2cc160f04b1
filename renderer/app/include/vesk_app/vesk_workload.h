#pragma once
// The work the display-list front end records between two RDP full syncs, as
// one slot of the workload ring holds it: the draw data and its GPU copies, the
// buffers the compute passes fill from it, the framebuffer pairs drawn into,
// and what the frame renderer keeps per workload. Slots are reused, never
// freed: lists and buffers keep their capacity.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "hlsl/vector.h"
#include "vesk_base/vesk_gpu_buffers.h"
#include "vesk_dl/vesk_services.h"

namespace Vesk {

class FrameServices;

// A pair of element indices [begin, end) of one draw-data array.
struct DrawRange {
    uint64_t begin = 0;
    uint64_t end = 0;
};

// Written by the front end on the Gfx Thread while its slot is the ring's write
// slot; read by the workload thread once the ring handed the slot over. The
// ring's cursors order the two.
class WorkloadSlot : public Workload {
public:
    // Ranges over the draw-data arrays: which part changed since the last
    // upload, by array.
    enum Range : uint32_t {
        PosRange = 0,
        VelRange,
        TcRange,
        TcVelRange,
        ColRange,
        ViewProjIndicesRange,
        WorldIndicesRange,
        FogIndicesRange,
        LightIndicesRange,
        LightCountsRange,
        LookAtIndicesRange,
        FaceIndicesRange,
        ModifyPosRange,
        RDPParamsRange,
        ExtraParamsRange,
        RenderParamsRange,
        ViewProjTransformsRange,
        WorldTransformsRange,
        RDPTilesRange,
        GPUTilesRange,
        CallTilesRange,
        RSPViewportsRange,
        RSPFogsRange,
        RSPLightsRange,
        RSPLookAtsRange,
        VertexStreamARange,
        VertexStreamBRange,
        VertexStreamCRange,
        RangeCount,
    };

    // The draw-buffer pairs this layer fills itself.
    static constexpr uint32_t GPUTilesPair = DrawBuffers::GPUTiles;
    static constexpr uint32_t WorldTransformsPair = DrawBuffers::WorldTransforms;
    static constexpr uint32_t ViewProjTransformsPair = DrawBuffers::ViewProjTransforms;

    WorkloadSlot();

    bool addFramebufferPair(uint32_t colorAddress, uint8_t fmt, uint8_t siz, uint16_t width,
                            uint32_t depthAddress) override;
    uint32_t currentFramebufferPairIndex() const override { return fbPairCount > 0 ? fbPairCount - 1 : 0; }
    uint32_t framebufferPairCount() const override { return fbPairCount; }
    FramebufferPair& framebufferPair(uint32_t index) override { return fbPairs[index]; }
    uint32_t submittedFramebufferPairCount() const override { return submittedPairCount; }
    void markFramebufferPairSubmitted() override { submittedPairCount++; }
    uint32_t nextCallIndex() override { return callCounter++; }
    void addVertexTestZCount(uint32_t vertices) override { testZIndexCount += vertices; }
    void addSpriteCommand(const SpriteCommandRecord& record) override { spriteCommands.push_back(record); }
    void addCommandWarning(const CommandWarning& warning) override { commandWarnings.push_back(warning); }
    DrawData& drawData() override { return data; }
    // The framebuffer layer's objects, made for this slot by it.
    FramebufferStorage& framebufferStorage() override { return *fbStorage; }
    FramebufferChangePool& framebufferChangePool() override { return *fbChangePool; }

    // reset(), then the submission id.
    void begin(uint64_t sequence) override;
    uint64_t submissionId() const override { return sequenceId; }
    void reset();
    // Every array empty, with its first entries seeded.
    void resetDrawData();
    void resetDrawDataRanges();
    // Each range's end becomes its array's element count.
    void updateDrawDataRanges() override;
    void uploadDrawData(RenderWorker* worker, BufferUploader* uploader) override;
    // The view-projection and world transforms, to pairs 24 and 23.
    void uploadTransforms(RenderWorker* worker, BufferUploader* uploader) override;
    void nextDrawDataRanges() override;
    void nextDrawDataRange(uint32_t range) { drawRanges[range].begin = drawRanges[range].end; }
    // Grows the output buffers that the vertex or index count outgrew.
    void updateOutputBuffers(RenderWorker* worker) override;
    // Game calls recorded in all live pairs.
    uint32_t gameCallCount() const;

    // Set by the ring at set-up: the device the output buffers are made on,
    // whether acceleration structures are built from them, and the framebuffer
    // layer, which makes and resets its per-workload objects (null without it).
    sorvo::RenderDevice* device = nullptr;
    bool raytracing = false;
    FrameServices* frameServices = nullptr;
    std::shared_ptr<FramebufferStorage> fbStorage;
    std::shared_ptr<FramebufferChangePool> fbChangePool;

    uint64_t sequenceId = 0;
    DrawData data;
    std::array<DrawRange, RangeCount> drawRanges;
    // Only the first fbPairCount are live; the rest stay for reuse.
    std::vector<FramebufferPair> fbPairs;
    std::vector<CommandWarning> commandWarnings;
    std::vector<SpriteCommandRecord> spriteCommands;
    uint32_t fbPairCount = 0;
    uint32_t submittedPairCount = 0;
    uint32_t callCounter = 0;
    // Indices of the vertex depth-test output.
    uint32_t testZIndexCount = 0;

private:
    // The element count of each range's array.
    uint64_t rangeSize(uint32_t range) const;
    std::vector<BufferUploader::Upload> uploads;
};

} // namespace Vesk
