/*
 * Builds draw data by hand for the interpolation tests. clear seeds every list with a default
 * entry at index 0. The add methods append view-projections, world transforms with their vertices,
 * tiles and look-ats, and return the new index. addProjection and addCall append to the last
 * framebuffer pair. Each vertex takes the latest view-projection, and addCall reads the vertex
 * starts that addWorldTransform writes, so cameras and transforms must be added before the
 * vertices and calls that use them.
 */
#include "interpolation_workloads.h"

namespace Vesk::test {

using hlsl::float4x4;

TransformGroup groupWithId(uint32_t matrixId, uint8_t ordering) {
    TransformGroup group;
    group.matrixId = matrixId;
    group.ordering = ordering;
    return group;
}

// The translation goes in the fourth row, with w set to 1 so the matrix stays affine.
float4x4 translation(float x, float y, float z) {
    float4x4 m = float4x4::identity();
    m[3] = hlsl::float4(x, y, z, 1.0f);
    return m;
}

// Index 0 of each seeded list always refers to a default entry, so the first view-projection,
// group or world transform a test adds gets index 1.
void InterpolationWorkload::clear() {
    data.clear();
    pairs.clear();
    transformIdMap.clear();
    transformsWithoutId.clear();
    data.transformGroups.push_back(TransformGroup{});
    const float4x4 identity = float4x4::identity();
    data.viewTransforms.push_back(identity);
    data.projTransforms.push_back(identity);
    data.viewProjTransforms.push_back(identity);
    // The identity camera's viewport scales by 1 and offsets by 0.
    data.rspViewportVector.push_back({{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}});
    // Four clip ratios per view-projection, matching what addViewProjection appends.
    data.viewportClipRatios.insert(data.viewportClipRatios.end(), {1, 1, -1, -1});
    data.viewportOrigins.push_back(0);
    data.viewProjTransformGroups.push_back(0);
    data.worldTransforms.push_back(identity);
    data.worldTransformGroups.push_back(0);
    // World transform 0 owns no vertices, so the first added transform also starts at vertex 0.
    data.worldTransformVertexStarts.push_back(0);
}

uint32_t InterpolationWorkload::addGroup(const TransformGroup& group) {
    data.transformGroups.push_back(group);
    return uint32_t(data.transformGroups.size() - 1);
}

uint32_t InterpolationWorkload::addViewProjection(const float4x4& view, const float4x4& proj, uint32_t group) {
    data.viewTransforms.push_back(view);
    data.projTransforms.push_back(proj);
    // The product is stored in the same slot as its view and projection, keeping the three lists
    // parallel.
    data.viewProjTransforms.push_back(hlsl::mul(view, proj));
    // Scale and offset of 160, 120 and 0.5: half of the 320 by 240 screen that addCall's rect
    // covers.
    data.rspViewportVector.push_back({{160.0f, 120.0f, 0.5f}, {160.0f, 120.0f, 0.5f}});
    data.viewportClipRatios.insert(data.viewportClipRatios.end(), {1, 1, -1, -1});
    data.viewportOrigins.push_back(0x800);
    data.viewProjTransformGroups.push_back(group);
    return uint32_t(data.viewTransforms.size() - 1);
}

uint32_t InterpolationWorkload::addWorldTransform(const float4x4& world, uint32_t group,
                                                  const std::vector<hlsl::float3>& positions,
                                                  const std::vector<hlsl::float2>& texcoords) {
    const uint32_t t = uint32_t(data.worldTransforms.size());
    data.worldTransforms.push_back(world);
    data.worldTransformGroups.push_back(group);
    // Taken before the vertices are pushed, so the transform owns vertices [start, start +
    // positions.size()).
    data.worldTransformVertexStarts.push_back(data.vertexCount());
    for (size_t k = 0; k < positions.size(); k++) {
        data.pos.push_back(positions[k]);
        data.vel.push_back(hlsl::float3(0.0f));
        // Texture coordinates shorter than the positions leave the remaining vertices at zero.
        data.tc.push_back(k < texcoords.size() ? texcoords[k] : hlsl::float2(0.0f));
        data.tcVel.push_back(hlsl::float2(0.0f));
        data.normCol.push_back({255, 255, 255, 255});
        // Each vertex uses the last view-projection added; before any addViewProjection this is
        // index 0, the identity.
        data.viewProjIndices.push_back(uint16_t(data.viewTransforms.size() - 1));
        data.worldIndices.push_back(uint16_t(t));
        // Fog, light and look-at indices default to 0; tests overwrite lookAtIndices where they
        // need one.
        data.fogIndices.push_back(0);
        data.lightIndices.push_back(0);
        data.lightCounts.push_back(0);
        data.lookAtIndices.push_back(0);
    }
    return t;
}

uint32_t InterpolationWorkload::addTile(const interop::RDPTile& tile, uint64_t tmemHash) {
    // The RDP tile and its call tile are pushed together, so one index addresses both.
    data.rdpTiles.push_back(tile);
    DrawCallTile callTile;
    callTile.tmemHashOrTileCopyId = tmemHash;
    callTile.valid = 1;
    data.callTiles.push_back(callTile);
    return uint32_t(data.rdpTiles.size() - 1);
}

uint32_t InterpolationWorkload::addLookAt(const interop::RSPLookAt& lookAt) {
    data.rspLookAtVector.push_back(lookAt);
    return uint32_t(data.rspLookAtVector.size() - 1);
}

Projection& InterpolationWorkload::addProjection(Projection::Type type, uint32_t viewProjection) {
    // Opens a default pair on first use, so a test can add a projection without setting up a
    // framebuffer.
    if (pairs.empty()) addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
    FramebufferPair& pair = pairs.back();
    pair.changeProjection(viewProjection, type);
    return pair.projections[pair.projectionCount - 1];
}

GameCall& InterpolationWorkload::addCall(uint16_t low, uint16_t high, uint32_t geometryMode, uint32_t firstTile,
                                         uint32_t tileCount) {
    // Needs at least one pair, so addProjection must be called before any call.
    FramebufferPair& pair = pairs.back();
    GameCall call;
    DrawCall& d = call.callDesc;
    d.callIndex = nextCallIndex();
    d.minModelMatrix = low;
    d.maxModelMatrix = high;
    d.triangleCount = 1;
    d.geometryMode = geometryMode;
    d.tileIndex = firstTile;
    d.tileCount = tileCount;
    d.rect = FixedRect(0, 0, 320 * 4, 240 * 4);
    d.scissor = d.rect;
    // With low <= high and low a known transform, the triangle is that transform's first three
    // vertices; otherwise vertices 0 to 2. Example: transform 1 after clear starts at vertex 0, so
    // the call draws 0, 1, 2.
    const uint32_t first = high >= low && low < data.worldTransformVertexStarts.size()
                               ? data.worldTransformVertexStarts[low]
                               : 0;
    // Recorded before the insert, so it points at this call's three indices.
    call.faceIndicesStart = uint32_t(data.faceIndices.size());
    data.faceIndices.insert(data.faceIndices.end(), {first, first + 1, first + 2});
    pair.addGameCall(call);
    // The pair's scissor grows to cover every call added to it.
    pair.scissorRect.merge(d.scissor);
    Projection& projection = pair.projections[pair.projectionCount - 1];
    return projection.gameCalls[projection.gameCallCount - 1];
}

GameFrame::MatchResult setAndMatch(InterpolationQueue& queue, GameFrame& frame, uint32_t slot,
                                   const GameFrame& previous, BufferUploader& uploader) {
    frame.set(queue, &slot, 1);
    // Uploads go to the given uploader; a KeepingUploader lets the test read them back.
    return frame.match(nullptr, queue, previous, &uploader);
}

} // namespace Vesk::test
