/*
 * Applies the RSP matrix commands and records the resulting transforms into the workload's draw
 * data. matrix and matrixFloat read a 64-byte fixed-point or float matrix from RDRAM and pass it
 * to matrixCommon. matrixCommon loads or multiplies it into the model or projection stack top,
 * splitting projections into view and projection parts, while insertMatrix and forceMatrix write
 * the model-view-projection image directly. These methods set the changed, inserted and inversed
 * flags that recordWorldTransform and addCurrentProjection read, so new entries are appended only
 * when something changed. matrixId and popMatrixId manage the transform-group stacks whose tops
 * are appended alongside, and can edit groups already recorded under an address.
 */
#include <cmath>

#include "vesk_base/vesk_fixed_matrix.h"
#include "vesk_base/vesk_matrix.h"
#include "vesk_dl/vesk_rsp.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_guest_data.h"

namespace Vesk {

namespace {

using hlsl::float4x4;

// Both layouts take 64 bytes: sixteen 16-bit integer parts followed by sixteen 16-bit fractions,
// or sixteen 4-byte floats.
constexpr uint32_t MatrixBytes = 64;

// The N64 fixed-point matrix at a translated address; false (reported) when
// it lies outside RDRAM.
bool readFixedMatrix(State* state, uint32_t address, float4x4& m) {
    const State::RDRAM rdram = state->rdramView();
    if (!rdram.contains(address, MatrixBytes)) {
        state->reportIgnored(IgnoredCommand::OutsideRDRAM);
        return false;
    }
    FixedMatrix fixed;
    // The raw bytes are copied, and FixedMatrix turns them into floats.
    std::memcpy(&fixed, rdram.base + address, MatrixBytes);
    m = fixed.toMatrix4x4();
    return true;
}

// Sixteen IEEE floats in row order, one word each.
bool readFloatMatrix(State* state, uint32_t address, float4x4& m) {
    const State::RDRAM rdram = state->rdramView();
    if (!rdram.contains(address, MatrixBytes)) {
        state->reportIgnored(IgnoredCommand::OutsideRDRAM);
        return false;
    }
    // Element i goes to row i / 4, column i % 4.
    for (uint32_t i = 0; i < 16; i++) m[int(i / 4)][int(i % 4)] = guest::floatAt(rdram.base, address + i * 4);
    return true;
}

} // namespace

void RSP::matrix(uint32_t address, uint8_t params) {
    float4x4 m;
    // The translated address is read, while the segmented one is passed on so that the stack entry
    // keeps both.
    if (readFixedMatrix(state, fromSegmentedMasked(address), m)) {
        matrixCommon(m, address, params);
    }
}

void RSP::matrixFloat(uint32_t address, uint8_t params) {
    float4x4 m;
    if (readFloatMatrix(state, fromSegmentedMasked(address), m)) {
        matrixCommon(m, address, params);
    }
}

void RSP::matrixCommon(const float4x4& m, uint32_t address, uint8_t params) {
    // projMask, loadMask and pushMask come from the active GBI through setGBI.
    if ((params & projMask) != 0) {
        // The push flag does not apply to projections; only the extended
        // command set pushes them.
        ProjectionEntry& entry = projectionMatrixStack.top();
        if ((params & loadMask) != 0) {
            entry.viewProj = m;
            // A loaded matrix recognized as view times projection is split into both parts;
            // otherwise it becomes the projection with an identity view.
            if (isMatrixViewProj(m)) {
                matrixDecomposeViewProj(m, entry.view, entry.proj);
            } else {
                entry.proj = m;
                entry.view = float4x4::identity();
            }
        } else {
            // The new matrix goes first in mul, before the current product. An affine one is taken
            // as a view change, anything else as a projection change.
            entry.viewProj = mul(m, entry.viewProj);
            // An exact identity is never taken for a view.
            if (!isMatrixAffine(m) || isMatrixIdentity(m)) {
                entry.proj = mul(m, entry.proj);
            } else {
                entry.view = mul(m, entry.view);
            }
        }
        entry.segmentedAddress = address;
        entry.physicalAddress = fromSegmentedMasked(address);
        projectionMatrixChanged = true;
        // The cached inverse no longer matches viewProj.
        projectionMatrixInversed = false;
    } else {
        // At full depth the push is skipped and the top entry changes in place.
        if ((params & pushMask) != 0) {
            modelMatrixStack.push();
        }
        ModelEntry& top = modelMatrixStack.top();
        // A load replaces the top; otherwise m is multiplied in front of it.
        top.matrix = (params & loadMask) != 0 ? m : mul(m, top.matrix);
        top.segmentedAddress = address;
        top.physicalAddress = fromSegmentedMasked(address);
    }
    // Either branch leaves the combined matrix stale until it is recorded or recomputed.
    modelViewProjChanged = true;
}

void RSP::popMatrix(uint32_t count) {
    // Stops at the first pop that fails at the bottom entry; a count of 0 changes nothing.
    for (uint32_t i = 0; i < count && modelMatrixStack.pop(); i++) {
        modelViewProjChanged = true;
    }
}

void RSP::pushProjectionMatrix() { projectionMatrixStack.push(); }

void RSP::popProjectionMatrix() {
    if (projectionMatrixStack.pop()) {
        modelViewProjChanged = true;
        projectionMatrixChanged = true;
        projectionMatrixInversed = false;
    }
}

void RSP::insertMatrix(uint32_t offset, uint32_t value) {
    // The offset names a 32-bit word of the images: the model-view image lies
    // 0x80 bytes and the view-projection image 0x40 bytes before the
    // model-view-projection image. Offsets off a word boundary would reach
    // past the named row (or the matrix), so they are cut to the word.
    uint32_t o = (offset + 0x80) & 0xFFFC;
    if (o >= 0xC0) {
        return;
    }
    float4x4* target;
    // The model-view and view-projection images are the stack tops; writing the latter invalidates
    // the projection's cached inverse.
    if (o < 0x40) {
        target = &modelMatrixStack.top().matrix;
    } else if (o < 0x80) {
        target = &projectionMatrixStack.top().viewProj;
        o -= 0x40;
        projectionMatrixChanged = true;
        projectionMatrixInversed = false;
    } else {
        target = &modelViewProjMatrix;
        o -= 0x80;
        // modelViewProjInserted makes recordWorldTransform split this matrix back into a world
        // part.
        modelViewProjInserted = true;
    }
    // Each image holds 32 bytes of integer halves followed by 32 bytes of fractions.
    const bool integer = o < 32;
    if (!integer) {
        o -= 32;
    }
    // A row takes 8 bytes of 16-bit values, and o >> 1 counts halves, so & 3 gives the column. The
    // high half of value fills that column and the low half fills the next one.
    const uint32_t row = o >> 3;
    const uint32_t column = (o >> 1) & 3;
    const uint16_t high = uint16_t(value >> 16);
    const uint16_t low = uint16_t(value);
    if (integer) {
        FixedMatrix::modifyMatrix4x4Integer(*target, row, column, int16_t(high));
        FixedMatrix::modifyMatrix4x4Integer(*target, row, column + 1, int16_t(low));
    } else {
        FixedMatrix::modifyMatrix4x4Fraction(*target, row, column, high);
        FixedMatrix::modifyMatrix4x4Fraction(*target, row, column + 1, low);
    }
}

void RSP::forceMatrix(uint32_t address) {
    float4x4 m;
    if (!readFixedMatrix(state, fromSegmentedMasked(address), m)) {
        return;
    }
    // The read matrix replaces the combined one. Clearing modelViewProjChanged keeps
    // recordWorldTransform from recomputing over it, and the inserted flag makes it derive the
    // world part instead.
    modelViewProjMatrix = m;
    modelViewProjChanged = false;
    modelViewProjInserted = true;
}

void RSP::computeModelViewProj() {
    modelViewProjMatrix = mul(modelMatrixStack.top().matrix, projectionMatrixStack.top().viewProj);
    modelViewProjChanged = false;
    modelViewProjInserted = false;
}

void RSP::setProjectionMatrixFloat(uint32_t address) {
    if (!readFloatMatrix(state, fromSegmentedMasked(address), extProjMatrix)) {
        return;
    }
    // Each extended setter refreshes the inverse, the combined matrix, its three mirrored rows and
    // the combined inverse, so the combined matrices pair the half just read with the other
    // setter's last half.
    extInvProjMatrix = inverse(extProjMatrix);
    extViewProjMatrix = mul(extViewMatrix, extProjMatrix);
    for (uint32_t row = 0; row < 3; row++) extViewProjRows[row] = extViewProjMatrix[int(row)];
    extInvViewProjMatrix = inverse(extViewProjMatrix);
    projectionMatrixChanged = true;
    modelViewProjChanged = true;
    lightsChanged = true;
    lookAtChanged = true;
}

void RSP::setViewMatrixFloat(uint32_t address) {
    if (!readFloatMatrix(state, fromSegmentedMasked(address), extViewMatrix)) {
        return;
    }
    extInvViewMatrix = inverse(extViewMatrix);
    extViewProjMatrix = mul(extViewMatrix, extProjMatrix);
    for (uint32_t row = 0; row < 3; row++) extViewProjRows[row] = extViewProjMatrix[int(row)];
    extInvViewProjMatrix = inverse(extViewProjMatrix);
    projectionMatrixChanged = true;
    modelViewProjChanged = true;
    lightsChanged = true;
    lookAtChanged = true;
}

Projection::Type RSP::getCurrentProjectionType() const {
    const float4x4& p = projectionMatrixStack.top().proj;
    // The projection counts as perspective when [3][3] is 0 and [1][1] is not near 0; an
    // orthographic matrix has [3][3] = 1 and falls through.
    if (p[3][3] == 0.0f && std::fabs(p[1][1]) > 1e-6f) {
        return Projection::Type::Perspective;
    }
    return Projection::Type::Orthographic;
}

void RSP::recordWorldTransform() {
    DrawData& data = state->workload().drawData();
    // A changed group is appended once, and later transforms reuse its index.
    if (modelTransformGroupChanged) {
        curModelTransformGroupIndex = int32_t(data.transformGroups.size());
        data.transformGroups.push_back(modelTransformGroupStack.top());
        modelTransformGroupChanged = false;
    }
    const ModelEntry& model = modelMatrixStack.top();
    ProjectionEntry& projection = projectionMatrixStack.top();
    if (modelViewProjChanged) {
        modelViewProjMatrix = mul(model.matrix, projection.viewProj);
        modelViewProjChanged = false;
        modelViewProjInserted = false;
        worldIndex = uint16_t(data.worldTransforms.size());
        // Stored world transforms are the model matrix times the extended view-projection.
        data.worldTransforms.push_back(mul(model.matrix, extViewProjMatrix));
    } else if (modelViewProjInserted) {
        // The game's direct matrix is split back into a world part.
        modelViewProjInserted = false;
        // The inverse of viewProj is computed once per projection change and cached on the entry.
        if (!projectionMatrixInversed) {
            projection.invViewProj = inverse(projection.viewProj);
            projectionMatrixInversed = true;
        }
        worldIndex = uint16_t(data.worldTransforms.size());
        // The combined matrix times the inverse view-projection leaves the model part, which then
        // takes the extended view-projection as in the branch above.
        data.worldTransforms.push_back(mul(mul(modelViewProjMatrix, projection.invViewProj), extViewProjMatrix));
    } else {
        return;
    }
    // Maps the model's physical address to this transform's index in worldTransformGroups;
    // matrixId looks it up when editing by address.
    data.transformGroupsByAddress.emplace(model.physicalAddress, uint32_t(data.worldTransformGroups.size()));
    data.worldTransformGroups.push_back(uint32_t(curModelTransformGroupIndex));
    data.worldTransformSegmentedAddresses.push_back(model.segmentedAddress);
    data.worldTransformPhysicalAddresses.push_back(model.physicalAddress);
    // The current vertex count marks where this transform's vertices begin.
    data.worldTransformVertexStarts.push_back(data.vertexCount());
}

void RSP::addCurrentProjection(Projection::Type type) {
    Workload& work = state->workload();
    // Geometry can come before any draw opened a pair.
    if (work.framebufferPairCount() == 0) {
        state->rdp->checkFramebufferPair();
    }
    DrawData& data = work.drawData();
    if (projTransformGroupChanged) {
        curProjTransformGroupIndex = int32_t(data.transformGroups.size());
        data.transformGroups.push_back(projTransformGroupStack.top());
        projTransformGroupChanged = false;
    }
    // A new view/projection entry is appended only when the projection or viewport changed;
    // otherwise viewProjIndex keeps pointing at the last one.
    if (projectionMatrixChanged || viewportChanged) {
        const ProjectionEntry& projection = projectionMatrixStack.top();
        const Viewport& viewport = viewportStack.top();
        viewProjIndex = uint16_t(data.viewTransforms.size());
        // The same address map also holds projection entries, indexed into
        // viewProjTransformGroups, and matrixId picks the array from its proj flag.
        data.transformGroupsByAddress.emplace(projection.physicalAddress,
                                              uint32_t(data.viewProjTransformGroups.size()));
        // The game's matrices are stored combined with the inverse extended matrices.
        data.viewTransforms.push_back(mul(extInvViewMatrix, projection.view));
        data.projTransforms.push_back(mul(extInvProjMatrix, projection.proj));
        data.viewProjTransforms.push_back(mul(extInvViewProjMatrix, projection.viewProj));
        data.viewProjTransformGroups.push_back(uint32_t(curProjTransformGroupIndex));
        data.rspViewportVector.push_back(viewport.viewport);
        data.viewportOrigins.push_back(viewport.origin);
        // Four clip ratios are appended per entry.
        data.viewportClipRatios.insert(data.viewportClipRatios.end(), std::begin(clipRatios), std::end(clipRatios));
        projectionMatrixChanged = false;
        viewportChanged = false;
    }
    FramebufferPair& pair = work.framebufferPair(work.currentFramebufferPairIndex());
    curProjectionIndex = int32_t(pair.changeProjection(viewProjIndex, type));
}

void RSP::matrixId(uint32_t id, bool push, bool proj, bool decompose, uint8_t pos, uint8_t rot, uint8_t scale,
                   uint8_t skew, uint8_t persp, uint8_t vert, uint8_t tc, uint8_t tile, uint8_t lookAtMode,
                   uint8_t ordering, uint8_t aspect, uint8_t editable, bool editGroup, bool editByAddress) {
    TransformGroup group;
    group.matrixId = id;
    group.decompose = decompose ? 1 : 0;
    group.positionInterpolation = pos;
    group.rotationInterpolation = rot;
    group.scaleInterpolation = scale;
    group.skewInterpolation = skew;
    group.perspectiveInterpolation = persp;
    group.vertexInterpolation = vert;
    group.texcoordInterpolation = tc;
    group.tileInterpolation = tile;
    group.lookAtInterpolation = lookAtMode;
    group.ordering = ordering;
    group.aspectRatio = aspect;
    group.editable = editable;

    if (editGroup && editByAddress) {
        // Groups already recorded under the matrix at that address change,
        // when they allow it; their ids stay.
        DrawData& data = state->workload().drawData();
        const std::vector<uint32_t>& groups = proj ? data.viewProjTransformGroups : data.worldTransformGroups;
        // Here id is taken as a segmented address and translated in the same way as the matrix
        // commands' addresses.
        const auto [first, last] = data.transformGroupsByAddress.equal_range(fromSegmentedMasked(id));
        for (auto it = first; it != last; ++it) {
            // Entries whose indices fall outside the arrays are skipped.
            if (it->second >= groups.size() || groups[it->second] >= data.transformGroups.size()) {
                continue;
            }
            TransformGroup& recorded = data.transformGroups[groups[it->second]];
            if (recorded.editable == 1) {
                const uint32_t keptId = recorded.matrixId;
                recorded = group;
                recorded.matrixId = keptId;
            }
        }
        return;
    }
    auto& stack = proj ? projTransformGroupStack : modelTransformGroupStack;
    // Groups push without copying; at full depth the top entry is replaced.
    if (push && stack.size < int32_t(TransformGroupStackDepth)) {
        stack.size++;
    }
    // The changed flag set below makes the next recordWorldTransform or addCurrentProjection
    // append this group.
    stack.top() = group;
    (proj ? projTransformGroupChanged : modelTransformGroupChanged) = true;
}

void RSP::popMatrixId(uint8_t count, bool proj) {
    auto& stack = proj ? projTransformGroupStack : modelTransformGroupStack;
    // Stops at the bottom entry; each successful pop flags the stack so that its new top is
    // appended next time.
    for (uint32_t i = 0; i < count && stack.pop(); i++) {
        (proj ? projTransformGroupChanged : modelTransformGroupChanged) = true;
    }
}

} // namespace Vesk
