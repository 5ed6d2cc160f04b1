/*
 * Records triangles into the current workload's draw data and tracks the screen area they may
 * cover; it also holds the branch and vertex-test commands that depend on vertex results.
 * drawIndexedTri turns slots into workload vertex indices, makes sure the current projection is
 * registered and the draw state is loaded, flushing when needed, then appends the indices. It also
 * widens the draw call's model-matrix range and the framebuffer pair's colour and depth
 * rectangles. branchZ and branchW compare one stored vertex against a threshold and redirect the
 * display list through State::continueAt. The vertex-test helpers set vertexTestZMode around a
 * one-vertex triangle and refresh the extended attribute before and after it.
 */
#include <algorithm>
#include <cmath>

#include "vesk_dl/vesk_rsp.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_guest_data.h"

namespace Vesk {

namespace {

// Nearest, halves away from zero, saturating.
int32_t roundToInt32(float v) { return guest::truncToInt32(std::round(v)); }

} // namespace

void RSP::drawIndexedTri(uint32_t a, uint32_t b, uint32_t c, bool rawIndices) {
    const uint32_t gm = geometryModeStack.top();
    // Front and back faces culled: nothing is recorded.
    if ((gm & cullBothMask) == cullBothMask) {
        return;
    }
    uint32_t order[3] = {a, b, c};
    // With front culling only, the first and third vertices swap, so a, b, c becomes c, b, a. The
    // one winding test below then serves both cull modes.
    if ((gm & cullBothMask) == cullFrontMask) {
        order[0] = c;
        order[2] = a;
    }
    uint32_t indices[3];
    const uint32_t vertexCount = state->workload().drawData().vertexCount();
    for (uint32_t i = 0; i < 3; i++) {
        // Raw indices are already workload vertex indices, so only the vertexCount check below
        // applies to them.
        if (!rawIndices && order[i] >= VertexSlots) {
            state->reportIgnored(IgnoredCommand::VertexNumber);
            return;
        }
        indices[i] = rawIndices ? order[i] : vertexIndices[order[i]];
        // A slot loaded before the last full sync (or never) names no vertex of
        // this workload.
        if (indices[i] >= vertexCount) {
            state->reportIgnored(IgnoredCommand::EmptyVertexSlot);
            return;
        }
    }

    state->rdp->checkFramebufferPair();
    const Projection::Type type = getCurrentProjectionType();
    Workload& work = state->workload();
    // When the framebuffer pair lacks this projection, pending triangles are flushed before it is
    // added, so they keep the projection they were drawn with.
    if (!work.framebufferPair(work.currentFramebufferPairIndex()).inProjection(viewProjIndex, type)) {
        state->flush();
        addCurrentProjection(type);
    }
    state->setCallTexture(textureOn, textureTile, textureLevels);
    // The draw state is reloaded only when checkDrawState returns true.
    if (state->checkDrawState()) {
        state->loadDrawState();
    }

    DrawData& data = work.drawData();
    DrawCall& call = state->drawCall;
    for (uint32_t i = 0; i < 3; i++) {
        if (!rawIndices) {
            // The marked slots make modifyVertex copy a vertex instead of editing one that is
            // already recorded.
            usedVertices.set(order[i]);
        }
        const uint32_t g = indices[i];
        state->rdp->updateCallTexcoords(data.tc[g].x, data.tc[g].y);
        data.faceIndices.push_back(g);
        // The call's model-matrix range spans the world indices of every vertex it draws.
        call.minModelMatrix = std::min(call.minModelMatrix, data.worldIndices[g]);
        call.maxModelMatrix = std::max(call.maxModelMatrix, data.worldIndices[g]);
    }

    const interop::float4& p1 = data.posScreen[indices[0]];
    const interop::float4& p2 = data.posScreen[indices[1]];
    const interop::float4& p3 = data.posScreen[indices[2]];
    // A negative cross product means a culled facing. For example, p1 (0,0), p2 (1,0) and p3 (0,1)
    // give 0*0 - 1*1 = -1. Such a triangle is still recorded and counted; it only leaves the
    // rectangles unchanged.
    const bool culledFacing = (gm & cullBothMask) != 0 &&
                              (p3.x - p1.x) * (p2.y - p1.y) - (p2.x - p1.x) * (p3.y - p1.y) < 0.0f;
    const FixedRect scissor = state->rdp->scissorStack.top().rect;
    if (!culledFacing && !scissor.isEmpty()) {
        FramebufferPair& pair = work.framebufferPair(work.currentFramebufferPairIndex());
        pair.scissorRect.merge(scissor);
        FixedRect bounds;
        bounds.reset();
        // Bounds are in quarter pixels: truncation for the low edge and ceil times 4 for the high
        // edge. For example, x = 10.3 gives 41 and 44.
        for (const interop::float4* p : {&p1, &p2, &p3}) {
            bounds.merge(FixedRect(guest::truncToInt32(p->x * 4.0f), guest::truncToInt32(p->y * 4.0f),
                                   guest::wrapMul(guest::ceilToInt32(p->x), 4),
                                   guest::wrapMul(guest::ceilToInt32(p->y), 4)));
        }
        const interop::RSPViewport& viewport = viewportStack.top().viewport;
        // The viewport edges are translate - scale * ratio. For example, translate 160, scale 160
        // and ratios 1 and -1 give x1 = 0 and x2 = 1280; min and max sort either order.
        const int32_t x1 = roundToInt32((viewport.translate.x - viewport.scale.x * clipRatios[0]) * 4.0f);
        const int32_t y1 = roundToInt32((viewport.translate.y - viewport.scale.y * clipRatios[1]) * 4.0f);
        const int32_t x2 = roundToInt32((viewport.translate.x - viewport.scale.x * clipRatios[2]) * 4.0f);
        const int32_t y2 = roundToInt32((viewport.translate.y - viewport.scale.y * clipRatios[3]) * 4.0f);
        const FixedRect viewportRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
        // Only the part inside the viewport, the scissor and the triangle's bounds is merged.
        const FixedRect drawn = viewportRect.intersection(scissor.intersection(bounds));
        if (!drawn.isEmpty()) {
            pair.drawColorRect.merge(drawn);
            // Bit 5 of the low other-mode word decides whether the depth rectangle grows too.
            if ((otherModeStack.top().L >> 5) & 1) {
                pair.drawDepthRect.merge(drawn);
            }
        }
    }
    call.triangleCount++;
}

// Branches when the vertex's screen z times 1024 is below z / 65536. A slot holding no vertex of
// this workload never branches unless branching is forced.
void RSP::branchZ(uint32_t address, uint16_t vertex, uint32_t z, DisplayList** dl) {
    if (vertex >= VertexSlots) {
        state->reportIgnored(IgnoredCommand::VertexNumber);
        return;
    }
    const DrawData& data = state->workload().drawData();
    const uint32_t g = vertexIndices[vertex];
    const bool forced = state->configuration().forceBranch() || forceBranchEnabled;
    // The negated comparison also refuses NaN values.
    if (!forced && (g >= data.vertexCount() || !(data.posScreen[g].z * 1024.0f < float(z) / 65536.0f))) {
        return;
    }
    state->continueAt(dl, fromSegmentedMasked(address));
}

// Branches when the vertex's transformed w is below w; forced branching skips the test.
void RSP::branchW(uint32_t address, uint16_t vertex, uint32_t w, DisplayList** dl) {
    if (vertex >= VertexSlots) {
        state->reportIgnored(IgnoredCommand::VertexNumber);
        return;
    }
    const DrawData& data = state->workload().drawData();
    const uint32_t g = vertexIndices[vertex];
    const bool forced = state->configuration().forceBranch() || forceBranchEnabled;
    if (!forced && (g >= data.vertexCount() || !(data.posTransformed[g].w < float(w)))) {
        return;
    }
    state->continueAt(dl, fromSegmentedMasked(address));
}

// Mode 1 is active only while the one-vertex triangle is recorded. The workload index is kept for
// endVertexTestZ.
void RSP::vertexTestZ(uint8_t vertex) {
    vertexTestZMode = 1;
    vertexTestZIndex = vertexIndices[vertex];
    state->updateDrawStatusAttribute(DrawAttribute::Extended);
    drawIndexedTri(vertex, vertex, vertex, false);
    vertexTestZMode = 0;
    state->updateDrawStatusAttribute(DrawAttribute::Extended);
}

void RSP::endVertexTestZ() {
    const uint32_t index = vertexTestZIndex;
    vertexTestZMode = 2;
    state->updateDrawStatusAttribute(DrawAttribute::Extended);
    // Raw indices reuse the stored workload vertex even if the slot has been reloaded since.
    drawIndexedTri(index, index, index, true);
    vertexTestZMode = 0;
    state->updateDrawStatusAttribute(DrawAttribute::Extended);
}

} // namespace Vesk
