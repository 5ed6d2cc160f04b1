#pragma once
// The draw-data arrays of a workload that the RSP and RDP append to while the
// workload is recorded: per-vertex lists and their transforms, the records the
// vertex tags point at, screen-space vertices of rectangles and raw triangles,
// TMEM load operations, the tiles of draw calls and the per-call records the
// full sync builds. The GPU side uploads them
// after the full sync hands the workload over. Every list is indexed by
// position: a vertex's index is its position in the per-vertex lists, which all
// grow by one entry per vertex.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "hlsl/interop.h"
#include "vesk_dl/vesk_draw_call.h"
#include "vesk_dl/vesk_gpu_records.h"
#include "vesk_dl/vesk_light_manager.h"
#include "vesk_dl/vesk_rsp_records.h"

namespace Vesk {

struct DrawData {
    // Per vertex (all the same length).
    std::vector<interop::float3> pos;
    std::vector<interop::float3> vel;
    std::vector<interop::float2> tc;
    std::vector<interop::float2> tcVel;
    // Colour or normal bytes in N64 order (r or nx first).
    std::vector<std::array<uint8_t, 4>> normCol;
    std::vector<uint16_t> viewProjIndices;
    std::vector<uint16_t> worldIndices;
    std::vector<uint16_t> fogIndices;
    std::vector<uint16_t> lightIndices;
    std::vector<uint8_t> lightCounts;
    std::vector<uint16_t> lookAtIndices;
    // Clip-space and screen positions worked out on the CPU.
    std::vector<interop::float4> posTransformed;
    std::vector<interop::float4> posScreen;

    // Three vertex indices per indexed triangle.
    std::vector<uint32_t> faceIndices;
    // Pairs (2 x vertex for x and y or 2 x vertex + 1 for z, N64 value).
    std::vector<uint32_t> modifyPos;

    // One per recorded projection.
    std::vector<interop::float4x4> viewTransforms;
    std::vector<interop::float4x4> projTransforms;
    std::vector<interop::float4x4> viewProjTransforms;
    std::vector<interop::RSPViewport> rspViewportVector;
    // Four per projection: negative x, negative y, positive x, positive y.
    std::vector<int16_t> viewportClipRatios;
    std::vector<uint16_t> viewportOrigins;
    std::vector<uint32_t> viewProjTransformGroups;

    // One per recorded world transform.
    std::vector<interop::float4x4> worldTransforms;
    std::vector<uint32_t> worldTransformGroups;
    std::vector<uint32_t> worldTransformSegmentedAddresses;
    std::vector<uint32_t> worldTransformPhysicalAddresses;
    std::vector<uint32_t> worldTransformVertexStarts;

    std::vector<interop::RSPFog> rspFogVector;
    std::vector<interop::RSPLight> rspLightVector;
    std::vector<interop::RSPLookAt> rspLookAtVector;
    std::vector<TransformGroup> transformGroups;
    // Translated matrix address -> index into worldTransformGroups or
    // viewProjTransformGroups; equal keys keep insertion order.
    std::multimap<uint32_t, uint32_t> transformGroupsByAddress;

    // Screen-space vertices of rectangles and raw triangles: positions and
    // colours 4 floats, texture coordinates 2 floats per vertex.
    std::vector<float> rawPositions;
    std::vector<float> rawTexcoords;
    std::vector<float> rawColors;

    // TMEM loads in command order; a load's index is its position.
    std::vector<LoadOperation> loadOperations;
    // Load operations already counted into a draw call when its draw state was
    // last loaded.
    uint32_t loadOperationsSeen = 0;
    std::vector<interop::RDPTile> rdpTiles;
    std::vector<DrawCallTile> callTiles;
    // One per call tile, filled on the GPU side when the tiles' textures are known.
    std::vector<interop::GPUTile> gpuTiles;

    // Per game call in pair, projection and call order, appended by the full sync.
    std::vector<interop::RDPParams> rdpParams;
    std::vector<interop::RenderParams> renderParams;
    std::vector<interop::ExtraParams> extraParams;
    // Lights the developer tools' presets add to the scene.
    std::vector<interop::PointLight> pointLights;

    // Not recorded: what the interpolation processors compute on the workload
    // thread for each displayed frame, at the frame's weight ("interp") and at
    // the weight of the frame displayed before it ("prev"). Per view-projection:
    std::vector<interop::float4x4> interpViewTransforms;
    std::vector<interop::float4x4> interpProjTransforms;
    std::vector<interop::float4x4> interpViewProjTransforms;
    std::vector<interop::float4x4> prevViewTransforms;
    std::vector<interop::float4x4> prevProjTransforms;
    std::vector<interop::float4x4> prevViewProjTransforms;
    // Per world transform; invTWorldTransforms are the inverse transposes of
    // the interpolated ones.
    std::vector<interop::float4x4> interpWorldTransforms;
    std::vector<interop::float4x4> prevWorldTransforms;
    std::vector<interop::float4x4> invTWorldTransforms;
    std::vector<interop::RDPTile> interpRdpTiles;
    std::vector<interop::RSPLookAt> interpRspLookAts;

    uint32_t vertexCount() const { return uint32_t(worldIndices.size()); }
    // Empties every list, keeping their storage.
    void clear();
};

} // namespace Vesk
