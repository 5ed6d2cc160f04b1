/*
 * Holds the vertex, transform, tile and parameter buffers of a draw, and clear empties them so
 * they can be filled again. Any container added to this data needs a clear here, or its old
 * entries survive into the next fill.
 */
#include "vesk_dl/vesk_draw_data.h"

namespace Vesk {

void DrawData::clear() {
    pos.clear();
    vel.clear();
    tc.clear();
    tcVel.clear();
    normCol.clear();
    viewProjIndices.clear();
    worldIndices.clear();
    fogIndices.clear();
    lightIndices.clear();
    lightCounts.clear();
    lookAtIndices.clear();
    posTransformed.clear();
    posScreen.clear();
    faceIndices.clear();
    modifyPos.clear();
    viewTransforms.clear();
    projTransforms.clear();
    viewProjTransforms.clear();
    rspViewportVector.clear();
    viewportClipRatios.clear();
    viewportOrigins.clear();
    viewProjTransformGroups.clear();
    worldTransforms.clear();
    worldTransformGroups.clear();
    worldTransformSegmentedAddresses.clear();
    worldTransformPhysicalAddresses.clear();
    worldTransformVertexStarts.clear();
    rspFogVector.clear();
    rspLightVector.clear();
    rspLookAtVector.clear();
    transformGroups.clear();
    transformGroupsByAddress.clear();
    rawPositions.clear();
    rawTexcoords.clear();
    rawColors.clear();
    loadOperations.clear();
    // A count rather than a container, so it is reset by hand to stay in step with the emptied
    // loadOperations.
    loadOperationsSeen = 0;
    rdpTiles.clear();
    callTiles.clear();
    gpuTiles.clear();
    rdpParams.clear();
    renderParams.clear();
    extraParams.clear();
    pointLights.clear();
    // The braced list of pointers needs a single type for std::initializer_list to deduce, so only
    // members of that one type can sit in it; the others are cleared one by one.
    for (auto* list : {&interpViewTransforms, &interpProjTransforms, &interpViewProjTransforms, &prevViewTransforms,
                       &prevProjTransforms, &prevViewProjTransforms, &interpWorldTransforms, &prevWorldTransforms,
                       &invTWorldTransforms}) {
        list->clear();
    }
    interpRdpTiles.clear();
    interpRspLookAts.clear();
}

} // namespace Vesk
