/*
 * Holds the RSP's state between commands: the matrix, viewport, other-mode and geometry-mode
 * stacks, vertex slots, lights, segments and the extended-command fields. reset returns each stack
 * to its single bottom entry and clears or defaults the rest, ending with clearExtended.
 * detachFromWorkload keeps the stacks but forgets indices into the workload's recorded arrays and
 * flags all state as changed, so that state is recorded again. Segmented addresses are translated
 * through segments and then masked to 8- or 4-byte alignment.
 */
#include "vesk_dl/vesk_rsp.h"

#include "vesk_dl/vesk_gbi.h"
#include "vesk_dl/vesk_state.h"

namespace Vesk {

namespace {

const interop::float4x4 Identity = hlsl::float4x4::identity();

} // namespace

RSP::RSP(State* state) : state(state) {
    // Only the constructor clears every group entry; reset, through clearExtended, clears only
    // entry 0.
    for (TransformGroup& group : modelTransformGroupStack.entries) group = {};
    for (TransformGroup& group : projTransformGroupStack.entries) group = {};
    reset();
}

void RSP::reset() {
    // Every stack drops to its bottom entry. The model stack is cleared in full, while the
    // projection and viewport stacks are cleared only at entry 0.
    modelMatrixStack.size = 1;
    projectionMatrixStack.size = 1;
    viewportStack.size = 1;
    otherModeStack.size = 1;
    geometryModeStack.size = 1;
    usedVertices.reset();
    for (ModelEntry& entry : modelMatrixStack.entries) entry = {};
    projectionMatrixStack.entries[0] = {};
    for (VertexRecord& vertex : vertices) vertex = {};
    // No slot holds a vertex until one is loaded into it in this task.
    std::fill(std::begin(vertexIndices), std::end(vertexIndices), NoVertex);
    for (LightRecord& light : lights) light = {};
    std::fill(std::begin(segments), std::end(segments), 0);
    viewportStack.entries[0].viewport = {};
    clipRatios[0] = 1;
    clipRatios[1] = 1;
    clipRatios[2] = -1;
    clipRatios[3] = -1;
    textureTile = 0;
    textureLevels = 0;
    textureOn = 0;
    textureScaleS = 0;
    textureScaleT = 0;
    viewProjIndex = 0;
    worldIndex = 0;
    fogIndex = 0;
    lightIndex = 0;
    lookAtIndex = 0;
    vertexLightCount = 0;
    curProjectionIndex = -1;
    projectionMatrixChanged = false;
    projectionMatrixInversed = false;
    viewportChanged = false;
    lightsChanged = false;
    fogMul = 0.0f;
    fogOffset = 0.0f;
    lookAt[0] = {};
    lookAt[1] = {};
    modelViewProjMatrix = {};
    modelViewProjChanged = false;
    modelViewProjInserted = false;
    lightCount = 0;
    curFogIndex = 0;
    curLightIndex = 0;
    curLightCount = 0;
    curLookAtIndex = 0;
    vertexColorPDAddress = 0;
    otherModeStack.entries[0] = {0, 0x00080CFF};
    geometryModeStack.entries[0] = 0x00800000;
    // Unlike the other changed flags, these two start set.
    fogChanged = true;
    lookAtChanged = true;
    clearExtended();
}

void RSP::clearExtended() {
    vertexTestZMode = 0;
    vertexTestZIndex = 0;
    viewportAlign = {};
    viewportStack.entries[0].origin = RDP::NoOrigin;
    for (auto* stack : {&modelTransformGroupStack, &projTransformGroupStack}) {
        stack->entries[0] = {};
        stack->size = 1;
    }
    modelTransformGroupChanged = false;
    projTransformGroupChanged = false;
    curModelTransformGroupIndex = 0;
    curProjTransformGroupIndex = 0;
    extViewMatrix = Identity;
    extProjMatrix = Identity;
    extViewProjMatrix = Identity;
    extInvViewMatrix = Identity;
    extInvProjMatrix = Identity;
    extInvViewProjMatrix = Identity;
    // extViewProjRows mirrors the first three rows of extViewProjMatrix, and the matrix setters
    // refresh both together.
    for (uint32_t row = 0; row < 3; row++) extViewProjRows[row] = Identity[int(row)];
    for (uint32_t segment = 0; segment < 2; segment++) {
        vertexSegmentEnabled[segment] = false;
        vertexSegmentDataAddress[segment] = 0;
        vertexSegmentVertexBase[segment] = 0;
    }
    forceBranchEnabled = false;
}

void RSP::setGBI(GBI* gbi) {
    noN = gbi->noN != 0;
    // operator[] adds a missing key with the value 0, as the family map expects.
    cullBothMask = gbi->constants[F3DENUM::G_CULL_BOTH];
    cullFrontMask = gbi->constants[F3DENUM::G_CULL_FRONT];
    projMask = gbi->constants[F3DENUM::G_MTX_PROJECTION];
    loadMask = gbi->constants[F3DENUM::G_MTX_LOAD];
    pushMask = gbi->constants[F3DENUM::G_MTX_PUSH];
    shadingSmoothMask = gbi->constants[F3DENUM::G_SHADING_SMOOTH];
}

// Indices into the previous workload's arrays would be stale, so every index goes back to 0 and
// every changed flag is set. projectionMatrixInversed is cleared so the cached inverse is
// recomputed before use.
void RSP::detachFromWorkload() {
    modelViewProjChanged = true;
    projectionMatrixChanged = true;
    projectionMatrixInversed = false;
    viewportChanged = true;
    modelTransformGroupChanged = true;
    projTransformGroupChanged = true;
    fogChanged = true;
    lightsChanged = true;
    lookAtChanged = true;
    curProjectionIndex = -1;
    viewProjIndex = 0;
    worldIndex = 0;
    fogIndex = 0;
    lightIndex = 0;
    lookAtIndex = 0;
    vertexLightCount = 0;
    std::fill(std::begin(vertexIndices), std::end(vertexIndices), NoVertex);
    usedVertices.reset();
}

void RSP::setSegment(uint32_t index, uint32_t value) {
    // An index at or past SegmentCount is reported and changes nothing.
    if (index >= SegmentCount) {
        state->reportIgnored(IgnoredCommand::SegmentIndex);
        return;
    }
    segments[index] = value;
}

uint32_t RSP::fromSegmented(uint32_t address) const {
    // With extended RDRAM, an address with bit 31 set is already physical. Otherwise bits 24 to 27
    // pick the segment and the low 24 bits are the offset: 0x06001230 with segments[6] = 0x200000
    // gives 0x201230.
    if ((address & 0x80000000u) != 0 && state->extendedRDRAM) {
        return address;
    }
    return segments[(address >> 24) & 15] + (address & 0x00FFFFFFu);
}

uint32_t RSP::fromSegmentedMasked(uint32_t address) const {
    const uint32_t translated = fromSegmented(address);
    // Extended addresses keep 31 bits. Others keep 24 bits aligned down to 8 bytes, so 0x201234
    // becomes 0x201230.
    if ((translated & 0x80000000u) != 0 && state->extendedRDRAM) {
        return translated & 0x7FFFFFFFu;
    }
    return translated & 0x00FFFFF8u;
}

uint32_t RSP::fromSegmentedMaskedPD(uint32_t address) const {
    const uint32_t translated = fromSegmented(address);
    if ((translated & 0x80000000u) != 0 && state->extendedRDRAM) {
        return translated & 0x7FFFFFFFu;
    }
    // The same as fromSegmentedMasked, but aligned down to 4 bytes.
    return translated & 0x00FFFFFCu;
}

} // namespace Vesk
