/*
 * Manages one workload slot's recorded draw data and its GPU buffers. reset, run by the
 * constructor and begin, clears per-workload state, keeps one cleared framebuffer pair and seeds
 * index 0 of the transform arrays with identities. updateDrawDataRanges sets each range's end to
 * its array's size. uploadDrawData and uploadTransforms then hand those ranges to the
 * BufferUploader, the former driven by the uploadRows table. updateOutputBuffers grows the
 * computed output buffers to fit the vertex and index counts, and addFramebufferPair overwrites an
 * empty last pair rather than appending.
 */
#include "vesk_app/vesk_workload.h"

#include "hlsl/matrix.h"
#include "vesk_app/vesk_frame_services.h"

namespace Vesk {

namespace {

using namespace sorvo::RenderBufferFlag;
using sorvo::RenderFormat;

// Bytes each output buffer needs per vertex (per index for the depth-test
// indices) and bytes it allocates, with its buffer flags.
struct OutputBufferRow {
    uint32_t neededPerElement;
    // Every row allocates 1.5 times what it needs (16 to 24, 8 to 12, 4 to 6), leaving room to
    // grow before the buffer is recreated.
    uint32_t allocatedPerElement;
    uint32_t flags;
    // Sizes the buffer by testZIndexCount instead of the vertex count.
    bool perIndex;
};

// Rows follow the OutputBuffers indices; the first three rows add VERTEX, and the testZIndices row
// adds INDEX and is sized per index.
constexpr OutputBufferRow outputBufferRows[OutputBuffers::Count] = {
    {16, 24, VERTEX | STORAGE | UNORDERED_ACCESS, false}, // screenPos
    {8, 12, VERTEX | STORAGE | UNORDERED_ACCESS, false},  // screenTc
    {16, 24, VERTEX | STORAGE | UNORDERED_ACCESS, false}, // screenCol
    {16, 24, STORAGE | UNORDERED_ACCESS, false},          // worldPos
    {16, 24, STORAGE | UNORDERED_ACCESS, false},          // worldNorm
    {16, 24, STORAGE | UNORDERED_ACCESS, false},          // worldVel
    {4, 6, INDEX | STORAGE | UNORDERED_ACCESS, true},     // testZIndices
};

// One draw-data array uploaded at the full sync: its range, the pair it goes
// to, its element size, the buffer's flags and its typed views. The arrays'
// elements are read as `stride`-byte units (floats of a vertex position,
// bytes of a colour).
struct UploadRow {
    // Index into drawRanges, whose begin and end are counted in stride units.
    uint32_t range;
    // Index into drawBuffers.pairs that receives the upload.
    uint32_t pair;
    // Bytes per counted unit: 4 for a float, 1 for a colour byte, 2 for a 16-bit index.
    uint32_t stride;
    uint32_t flags;
    // Typed views requested for the buffer; empty where the row asks for none.
    std::vector<RenderFormat> formats;
    // Returns the start of the source array in a DrawData, from which begin and end are measured.
    // For example, 100 positions give a PosRange end of 300 floats, 1200 bytes at stride 4.
    const void* (*bytes)(const DrawData& data);
};

using Slot = WorkloadSlot;
// Colour bytes get both unsigned and signed views, and the index arrays 16-bit views.
// FaceIndicesRange is the only index-buffer row and also gains ACCELERATION_STRUCTURE_INPUT under
// raytracing. The two transform ranges go through uploadTransforms instead.
const UploadRow uploadRows[] = {
    {Slot::PosRange,
     0,
     4,
     FORMATTED,
     {RenderFormat::R32_FLOAT},
     [](const DrawData& d) -> const void* { return d.pos.data(); }},
    {Slot::VelRange,
     1,
     4,
     FORMATTED,
     {RenderFormat::R32_FLOAT},
     [](const DrawData& d) -> const void* { return d.vel.data(); }},
    {Slot::TcRange,
     2,
     4,
     FORMATTED,
     {RenderFormat::R32_FLOAT},
     [](const DrawData& d) -> const void* { return d.tc.data(); }},
    {Slot::TcVelRange,
     3,
     4,
     FORMATTED,
     {RenderFormat::R32_FLOAT},
     [](const DrawData& d) -> const void* { return d.tcVel.data(); }},
    {Slot::ColRange,
     4,
     1,
     FORMATTED | STORAGE,
     {RenderFormat::R8_UINT, RenderFormat::R8_SINT},
     [](const DrawData& d) -> const void* { return d.normCol.data(); }},
    {Slot::ViewProjIndicesRange,
     5,
     2,
     FORMATTED | STORAGE,
     {RenderFormat::R16_UINT},
     [](const DrawData& d) -> const void* { return d.viewProjIndices.data(); }},
    {Slot::WorldIndicesRange,
     6,
     2,
     FORMATTED | STORAGE,
     {RenderFormat::R16_UINT},
     [](const DrawData& d) -> const void* { return d.worldIndices.data(); }},
    {Slot::FogIndicesRange,
     7,
     2,
     FORMATTED | STORAGE,
     {RenderFormat::R16_UINT},
     [](const DrawData& d) -> const void* { return d.fogIndices.data(); }},
    {Slot::LightIndicesRange,
     8,
     2,
     FORMATTED | STORAGE,
     {RenderFormat::R16_UINT},
     [](const DrawData& d) -> const void* { return d.lightIndices.data(); }},
    {Slot::LightCountsRange,
     9,
     1,
     FORMATTED | STORAGE,
     {RenderFormat::R8_UINT},
     [](const DrawData& d) -> const void* { return d.lightCounts.data(); }},
    {Slot::LookAtIndicesRange,
     10,
     2,
     FORMATTED | STORAGE,
     {RenderFormat::R16_UINT},
     [](const DrawData& d) -> const void* { return d.lookAtIndices.data(); }},
    {Slot::FaceIndicesRange,
     11,
     4,
     INDEX | STORAGE,
     {},
     [](const DrawData& d) -> const void* { return d.faceIndices.data(); }},
    {Slot::ModifyPosRange,
     12,
     4,
     FORMATTED,
     {RenderFormat::R32_UINT},
     [](const DrawData& d) -> const void* { return d.modifyPos.data(); }},
    {Slot::RDPParamsRange,
     13,
     sizeof(interop::RDPParams),
     STORAGE,
     {},
     [](const DrawData& d) -> const void* { return d.rdpParams.data(); }},
    {Slot::RenderParamsRange,
     16,
     sizeof(interop::RenderParams),
     STORAGE,
     {},
     [](const DrawData& d) -> const void* { return d.renderParams.data(); }},
    {Slot::RDPTilesRange,
     17,
     sizeof(interop::RDPTile),
     STORAGE,
     {},
     [](const DrawData& d) -> const void* { return d.rdpTiles.data(); }},
    {Slot::RSPViewportsRange,
     19,
     sizeof(interop::RSPViewport),
     STORAGE,
     {},
     [](const DrawData& d) -> const void* { return d.rspViewportVector.data(); }},
    {Slot::RSPFogsRange,
     20,
     sizeof(interop::RSPFog),
     STORAGE,
     {},
     [](const DrawData& d) -> const void* { return d.rspFogVector.data(); }},
    {Slot::RSPLightsRange,
     21,
     sizeof(interop::RSPLight),
     STORAGE,
     {},
     [](const DrawData& d) -> const void* { return d.rspLightVector.data(); }},
    {Slot::RSPLookAtsRange,
     22,
     sizeof(interop::RSPLookAt),
     STORAGE,
     {},
     [](const DrawData& d) -> const void* { return d.rspLookAtVector.data(); }},
    {Slot::VertexStreamARange,
     27,
     4,
     VERTEX,
     {},
     [](const DrawData& d) -> const void* { return d.rawPositions.data(); }},
    {Slot::VertexStreamBRange,
     28,
     4,
     VERTEX,
     {},
     [](const DrawData& d) -> const void* { return d.rawTexcoords.data(); }},
    {Slot::VertexStreamCRange, 29, 4, VERTEX, {}, [](const DrawData& d) -> const void* { return d.rawColors.data(); }},
};

// Rounds up to a multiple of 256: 1000 becomes 1024, 256 stays 256 and 0 stays 0.
constexpr uint64_t roundUp256(uint64_t bytes) { return (bytes + 255) / 256 * 256; }

} // namespace

// While frameServices is null, reset skips the frame services' storage reset.
WorkloadSlot::WorkloadSlot() { reset(); }

void WorkloadSlot::begin(uint64_t sequence) {
    reset();
    // Set after reset, since reset zeroes sequenceId.
    sequenceId = sequence;
}

void WorkloadSlot::reset() {
    sequenceId = 0;
    fbPairCount = 0;
    submittedPairCount = 0;
    callCounter = 0;
    gameRate = 0;
    workloadId = 0;
    testZIndexCount = 0;
    ditherNoiseStrength = 1.0f;
    commandWarnings.clear();
    spriteCommands.clear();
    transformIdMap.clear();
    transformsWithoutId.clear();
    // Room for two pairs on first use, so an early second pair does not reallocate.
    if (fbPairs.capacity() == 0) {
        fbPairs.reserve(2);
    }
    if (fbPairs.empty()) {
        // At least one pair always exists. Pair 0 is cleared while fbPairCount is 0, so the first
        // addFramebufferPair reuses it without resizing.
        fbPairs.resize(1);
    }
    fbPairs[0].reset();
    // Lets the frame services clear what they keep for this slot.
    if (frameServices != nullptr) frameServices->resetWorkloadStorage(*this);
    resetDrawData();
    resetDrawDataRanges();
    resetRSPOutputBuffers();
    resetWorldOutputBuffers();
}

// Index 0 of the per-projection and per-transform arrays is what a draw
// without its own projection or transform uses.
void WorkloadSlot::resetDrawData() {
    data.clear();
    const hlsl::float4x4 identity = hlsl::float4x4::identity();
    data.viewTransforms.push_back(identity);
    data.projTransforms.push_back(identity);
    data.viewProjTransforms.push_back(identity);
    data.worldTransforms.push_back(identity);
    interop::RSPViewport viewport;
    viewport.scale = {1.0f, 1.0f, 1.0f};
    viewport.translate = {0.0f, 0.0f, 0.0f};
    data.rspViewportVector.push_back(viewport);
    // Four clip-ratio values for the default viewport at index 0, alongside its identity scale and
    // zero translate.
    data.viewportClipRatios.insert(data.viewportClipRatios.end(), {1, 1, -1, -1});
    data.viewportOrigins.push_back(0);
    // The group, address and vertex-start arrays also get one entry each, so index 0 is valid in
    // all of them.
    data.transformGroups.push_back(TransformGroup{});
    data.worldTransformGroups.push_back(0);
    data.viewProjTransformGroups.push_back(0);
    data.worldTransformSegmentedAddresses.push_back(0);
    data.worldTransformPhysicalAddresses.push_back(0);
    data.worldTransformVertexStarts.push_back(0);
}

// Zeroes both begin and end of every range.
void WorkloadSlot::resetDrawDataRanges() { drawRanges.fill({}); }

uint64_t WorkloadSlot::rangeSize(uint32_t range) const {
    switch (Range(range)) {
    // Lengths are in the upload row's stride units: positions and velocities count three floats
    // each, texture coordinates two, colours four bytes; the other ranges count elements. Unknown
    // ranges give 0.
    case PosRange: return data.pos.size() * 3;
    case VelRange: return data.vel.size() * 3;
    case TcRange: return data.tc.size() * 2;
    case TcVelRange: return data.tcVel.size() * 2;
    case ColRange: return data.normCol.size() * 4;
    case ViewProjIndicesRange: return data.viewProjIndices.size();
    case WorldIndicesRange: return data.worldIndices.size();
    case FogIndicesRange: return data.fogIndices.size();
    case LightIndicesRange: return data.lightIndices.size();
    case LightCountsRange: return data.lightCounts.size();
    case LookAtIndicesRange: return data.lookAtIndices.size();
    case FaceIndicesRange: return data.faceIndices.size();
    case ModifyPosRange: return data.modifyPos.size();
    case RDPParamsRange: return data.rdpParams.size();
    case ExtraParamsRange: return data.extraParams.size();
    case RenderParamsRange: return data.renderParams.size();
    case ViewProjTransformsRange: return data.viewProjTransforms.size();
    case WorldTransformsRange: return data.worldTransforms.size();
    case RDPTilesRange: return data.rdpTiles.size();
    case GPUTilesRange: return data.gpuTiles.size();
    case CallTilesRange: return data.callTiles.size();
    case RSPViewportsRange: return data.rspViewportVector.size();
    case RSPFogsRange: return data.rspFogVector.size();
    case RSPLightsRange: return data.rspLightVector.size();
    case RSPLookAtsRange: return data.rspLookAtVector.size();
    case VertexStreamARange: return data.rawPositions.size();
    case VertexStreamBRange: return data.rawTexcoords.size();
    case VertexStreamCRange: return data.rawColors.size();
    default: return 0;
    }
}

void WorkloadSlot::updateDrawDataRanges() {
    // Only ends move here; each begin keeps its value.
    for (uint32_t i = 0; i < RangeCount; i++) drawRanges[i].end = rangeSize(i);
}

void WorkloadSlot::nextDrawDataRanges() {
    for (uint32_t i = 0; i < RangeCount; i++) nextDrawDataRange(i);
}

void WorkloadSlot::uploadDrawData(RenderWorker* worker, BufferUploader* uploader) {
    // The uploads vector is scratch, refilled on each call with one entry per table row, even for
    // rows whose range is empty.
    uploads.clear();
    for (const UploadRow& row : uploadRows) {
        uint32_t flags = row.flags;
        // Face indices become acceleration-structure input when raytracing is on.
        if (row.range == FaceIndicesRange && raytracing) flags |= ACCELERATION_STRUCTURE_INPUT;
        const DrawRange& range = drawRanges[row.range];
        uploads.push_back(
            {row.bytes(data), range.begin, range.end, row.stride, flags, row.formats, &drawBuffers.pairs[row.pair]});
    }
    uploader->submit(worker, uploads);
}

void WorkloadSlot::uploadTransforms(RenderWorker* worker, BufferUploader* uploader) {
    const DrawRange& viewProj = drawRanges[ViewProjTransformsRange];
    const DrawRange& world = drawRanges[WorldTransformsRange];
    // Transforms are uploaded as whole float4x4 matrices, the units rangeSize counts for these two
    // ranges.
    constexpr uint64_t stride = sizeof(hlsl::float4x4);
    uploads.clear();
    uploads.push_back({data.viewProjTransforms.data(),
                       viewProj.begin,
                       viewProj.end,
                       stride,
                       STORAGE,
                       {},
                       &drawBuffers.pairs[ViewProjTransformsPair]});
    uploads.push_back({data.worldTransforms.data(),
                       world.begin,
                       world.end,
                       stride,
                       STORAGE,
                       {},
                       &drawBuffers.pairs[WorldTransformsPair]});
    uploader->submit(worker, uploads);
}

bool WorkloadSlot::addFramebufferPair(uint32_t colorAddress, uint8_t fmt, uint8_t siz, uint16_t width,
                                      uint32_t depthAddress) {
    bool appended = false;
    // A pair is added only when there is none or the last one holds something; an empty last pair
    // is overwritten, and the return value tells whether fbPairCount grew.
    if (fbPairCount == 0 || !fbPairs[fbPairCount - 1].isEmpty()) {
        fbPairCount++;
        // Capacity goes to twice the count, e.g. a third pair reserves six.
        if (fbPairs.capacity() < fbPairCount) fbPairs.reserve(size_t(fbPairCount) * 2);
        // Pairs past fbPairCount stay from earlier workloads and are reused, so the vector only
        // resizes when it is shorter.
        if (fbPairs.size() < fbPairCount) fbPairs.resize(fbPairCount);
        appended = true;
    }
    FramebufferPair& pair = fbPairs[fbPairCount - 1];
    // Clears whatever a reused pair held before its new images are set.
    pair.reset();
    pair.colorImage = {colorAddress, fmt, siz, width};
    pair.depthImage = {depthAddress};
    return appended;
}

void WorkloadSlot::updateOutputBuffers(RenderWorker*) {
    const uint64_t vertices = data.vertexCount();
    for (uint32_t i = 0; i < OutputBuffers::Count; i++) {
        const OutputBufferRow& row = outputBufferRows[i];
        // The testZIndices row is sized by index count, every other row by vertex count.
        const uint64_t elements = row.perIndex ? testZIndexCount : vertices;
        ComputedBuffer& output = outputBuffers.buffers[i];
        // Buffers only grow: one already large enough is kept, however much bigger than needed.
        if (output.allocatedSize >= elements * row.neededPerElement) {
            continue;
        }
        uint32_t flags = row.flags;
        // World positions become acceleration-structure input when raytracing is on.
        if (i == OutputBuffers::WorldPos && raytracing) flags |= ACCELERATION_STRUCTURE_INPUT;
        // For example, 1000 vertices in a 16/24 row need 16000 bytes and allocate
        // roundUp256(24000) = 24064.
        output.allocatedSize = roundUp256(elements * row.allocatedPerElement);
        output.buffer = device->createBuffer(sorvo::RenderBufferDesc::DefaultBuffer(output.allocatedSize, flags));
        // The new buffer holds nothing computed yet.
        output.computedSize = 0;
    }
}

uint32_t WorkloadSlot::gameCallCount() const {
    uint32_t count = 0;
    // Counts only the pairs in use; pairs kept past fbPairCount are ignored.
    for (uint32_t p = 0; p < fbPairCount; p++) count += fbPairs[p].gameCallCount;
    return count;
}

} // namespace Vesk
