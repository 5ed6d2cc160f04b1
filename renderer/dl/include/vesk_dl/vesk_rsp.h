#pragma once
// The emulated geometry processor: segments and address translation, the
// model-view and projection stacks, the extended floating-point matrices,
// transform groups, vertex loading, indexed triangles, modes, viewports,
// lights, fog and texture settings. It turns them into the per-vertex lists,
// transforms and projections of the current workload; the GPU side
// transforms, lights and fogs the vertices.

#include <bitset>
#include <cstdint>

#include "hlsl/matrix.h"
#include "vesk_dl/vesk_projection.h"
#include "vesk_dl/vesk_rdp.h"
#include "vesk_dl/vesk_rdp_records.h"
#include "vesk_dl/vesk_rsp_records.h"

namespace Vesk {

struct DisplayList;
struct GBI;
class State;

// Used on the Gfx Thread only, like the frame state that owns it. Matrices are
// rows used with row vectors (p x M; A x B applies A first).
class RSP {
public:
    static constexpr uint32_t LightSlots = 8;
    // The ambient light is the record after the lights, so at most 7 lights.
    static constexpr int32_t MaxLightCount = int32_t(LightSlots) - 1;
    static constexpr uint32_t VertexSlots = 256;
    static constexpr uint32_t ModelStackDepth = 32;
    static constexpr uint32_t ProjectionStackDepth = 16;
    static constexpr uint32_t ModeStackDepth = 16;
    static constexpr uint32_t TransformGroupStackDepth = 256;
    static constexpr uint32_t SegmentCount = 16;
    static constexpr uint32_t ObjRecordBytes = 256;
    static constexpr uint32_t ObjTextureStatusWords = 4;
    // A slot whose vertex is not in the workload being recorded.
    static constexpr uint32_t NoVertex = 0xFFFFFFFF;

    // Geometry-mode bits the vertex load tests, the same in every family.
    static constexpr uint32_t GeometryFog = 0x00010000;
    static constexpr uint32_t GeometryLighting = 0x00020000;
    static constexpr uint32_t GeometryTextureGen = 0x00040000;
    static constexpr uint32_t GeometryTextureGenLinear = 0x00080000;
    static constexpr uint32_t GeometryPositionalLighting = 0x00400000;

    // A 16-byte N64 record copied from RDRAM as it lies there (host-order
    // words): N64 byte k is at k ^ 3, halfword k at k ^ 2.
    struct Record16 {
        uint8_t bytes[16] = {};
        uint8_t byte(uint32_t k) const { return bytes[k ^ 3]; }
        void setByte(uint32_t k, uint8_t v) { bytes[k ^ 3] = v; }
        int16_t half(uint32_t k) const { return int16_t(bytes[k ^ 2] | (bytes[(k ^ 2) + 1] << 8)); }
        void setHalf(uint32_t k, int16_t v) {
            bytes[k ^ 2] = uint8_t(v);
            bytes[(k ^ 2) + 1] = uint8_t(uint16_t(v) >> 8);
        }
    };
    // Colour r, g, b, kc; copy of the colour, kl; direction (or point
    // position) from byte 8; kq at 14.
    using LightRecord = Record16;
    // x, y, z, flag, s, t (s10.5), then r, g, b, a or a normal.
    using VertexRecord = Record16;

    struct ViewportAlign {
        uint16_t origin = RDP::NoOrigin;
        int16_t offsetX = 0;
        int16_t offsetY = 0;
    };

    // vesk_rsp.cpp
    explicit RSP(State* state);
    // The start-of-task state; the host calls it before every graphics task.
    void reset();
    void clearExtended();
    // Copies the family's no-near-clipping flag and six of its constants; a
    // key the family lacks is added to its map with the value 0.
    void setGBI(GBI* gbi);
    // The workload the recorded indices point into was handed over: every
    // change flag is raised so the next load records afresh, no projection is
    // current and no vertex slot holds a vertex of the new workload.
    void detachFromWorkload();
    void setSegment(uint32_t index, uint32_t value);
    uint32_t fromSegmented(uint32_t address) const;
    // Translated, 8-byte aligned, inside the 24-bit window (31 bits for an
    // extended-RDRAM address).
    uint32_t fromSegmentedMasked(uint32_t address) const;
    // The same with 4-byte alignment (PD vertex format).
    uint32_t fromSegmentedMaskedPD(uint32_t address) const;

    // vesk_rsp_matrix.cpp
    void matrix(uint32_t address, uint8_t params);
    void matrixFloat(uint32_t address, uint8_t params);
    // Load, multiply or push by the family's flag values.
    void matrixCommon(const hlsl::float4x4& m, uint32_t address, uint8_t params);
    void popMatrix(uint32_t count);
    void pushProjectionMatrix();
    void popProjectionMatrix();
    // Writes two 16-bit halves into the model-view, view-projection or
    // model-view-projection matrix, addressed as the bytes of their N64 images.
    void insertMatrix(uint32_t offset, uint32_t value);
    void forceMatrix(uint32_t address);
    void computeModelViewProj();
    void specialComputeModelViewProj() { computeModelViewProj(); }
    void setModelViewProjChanged(bool changed) { modelViewProjChanged = changed; }
    void setProjectionMatrixFloat(uint32_t address);
    void setViewMatrixFloat(uint32_t address);
    Projection::Type getCurrentProjectionType() const;
    // Records pending transforms and starts a projection in the current pair.
    void addCurrentProjection(Projection::Type type);
    void matrixId(uint32_t id, bool push, bool proj, bool decompose, uint8_t pos, uint8_t rot, uint8_t scale,
                  uint8_t skew, uint8_t persp, uint8_t vert, uint8_t tc, uint8_t tile, uint8_t lookAt,
                  uint8_t ordering, uint8_t aspect, uint8_t editable, bool editGroup, bool editByAddress);
    void popMatrixId(uint8_t count, bool proj);

    // vesk_rsp_vertex.cpp
    void setVertex(uint32_t address, uint32_t count, uint32_t first);
    void setVertexPD(uint32_t address, uint32_t count, uint32_t first);
    void setVertexEXV1(uint32_t address, uint32_t count, uint32_t first);
    // The processing shared by the three formats for slots [first, end) loaded
    // from the translated address.
    template <bool pushZeroVelocity, uint32_t stride>
    void setVertexCommon(uint32_t address, uint32_t first, uint32_t end);
    void setVertexColorPD(uint32_t address);
    void setVertexSegmentV1(bool enabled, uint32_t index, uint32_t dataAddress, uint32_t vertexBase);
    void modifyVertex(uint16_t vertex, uint16_t where, uint32_t value);

    // vesk_rsp_triangle.cpp
    void drawIndexedTri(uint32_t a, uint32_t b, uint32_t c) { drawIndexedTri(a, b, c, false); }
    // rawIndices: a, b and c are workload vertex indices, not slots.
    void drawIndexedTri(uint32_t a, uint32_t b, uint32_t c, bool rawIndices);
    void branchZ(uint32_t address, uint16_t vertex, uint32_t z, DisplayList** dl);
    void branchW(uint32_t address, uint16_t vertex, uint32_t w, DisplayList** dl);
    void vertexTestZ(uint8_t vertex);
    void endVertexTestZ();

    // vesk_rsp_modes.cpp
    void setGeometryMode(uint32_t bits);
    void clearGeometryMode(uint32_t bits);
    void modifyGeometryMode(uint32_t keepMask, uint32_t setBits);
    void pushGeometryMode() { geometryModeStack.push(); }
    void popGeometryMode();
    void setOtherMode(uint32_t high, uint32_t low);
    void setOtherModeL(uint32_t length, uint32_t shift, uint32_t data);
    void setOtherModeH(uint32_t length, uint32_t shift, uint32_t data);
    void pushOtherMode() { otherModeStack.push(); }
    void popOtherMode();
    void setObjRenderMode(uint32_t mode);
    void setViewport(uint32_t address);
    void setViewport(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY);
    void setViewportAlign(uint16_t origin, int16_t offsetX, int16_t offsetY) {
        viewportAlign = {origin, offsetX, offsetY};
    }
    void pushViewport() { viewportStack.push(); }
    void popViewport();
    void setClipRatioEdge(uint8_t edge, int16_t value);
    void setClipRatioAll(int16_t ratio);
    void setLight(uint8_t index, uint32_t address);
    void setLightColor(uint8_t index, uint32_t color);
    void setLightCount(uint8_t count);
    void setLookAt(uint8_t index, uint32_t address);
    void setLookAtVectors(interop::float3 x, interop::float3 y);
    void setFog(int16_t mul, int16_t offset);
    void setTexture(uint8_t tile, uint8_t levels, uint8_t on, uint16_t scaleS, uint16_t scaleT);
    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void forceBranch(bool force) { forceBranchEnabled = force; }
    void setNoN(bool value);

    struct Viewport {
        interop::RSPViewport viewport;
        // The origin the viewport was aligned with.
        uint16_t origin = 0;
    };

    struct ProjectionEntry {
        hlsl::float4x4 view;
        hlsl::float4x4 proj;
        // The combined view-projection the game supplied, and its cached inverse.
        hlsl::float4x4 viewProj;
        hlsl::float4x4 invViewProj;
        uint32_t segmentedAddress = 0;
        uint32_t physicalAddress = 0;
    };

    struct ModelEntry {
        hlsl::float4x4 matrix;
        // The address operand it was last loaded or multiplied from, and that
        // address translated.
        uint32_t segmentedAddress = 0;
        uint32_t physicalAddress = 0;
    };

    State* state;
    StateStack<ModelEntry, ModelStackDepth> modelMatrixStack;
    StateStack<ProjectionEntry, ProjectionStackDepth> projectionMatrixStack;
    uint16_t viewProjIndex = 0;
    uint16_t worldIndex = 0;
    // 0 no fog, else 1 + the index of the current fog record.
    uint16_t fogIndex = 0;
    uint16_t lightIndex = 0;
    // 0 no texture generation, else (look-at record << 2) | 2 when linear | 1.
    uint16_t lookAtIndex = 0;
    uint8_t vertexLightCount = 0;
    bool projectionMatrixChanged = false;
    bool projectionMatrixInversed = false;
    bool viewportChanged = false;
    hlsl::float4x4 modelViewProjMatrix;
    bool modelViewProjChanged = false;
    bool modelViewProjInserted = false;
    int32_t curProjectionIndex = -1;
    StateStack<Viewport, ModeStackDepth> viewportStack;
    // Negative x, negative y, positive x, positive y.
    int16_t clipRatios[4] = {1, 1, -1, -1};
    VertexRecord vertices[VertexSlots];
    // Per slot, its vertex's index in the workload's per-vertex lists.
    uint32_t vertexIndices[VertexSlots];
    // Slot referenced by a triangle since it was loaded.
    std::bitset<VertexSlots> usedVertices;
    LightRecord lights[LightSlots];
    // Number of lights, 0 to 7.
    int32_t lightCount = 0;
    int32_t curFogIndex = 0;
    int32_t curLightIndex = 0;
    int32_t curLightCount = 0;
    int32_t curLookAtIndex = 0;
    uint32_t vertexColorPDAddress = 0;
    bool fogChanged = false;
    bool lightsChanged = false;
    bool lookAtChanged = false;
    interop::float3 lookAt[2];
    StateStack<interop::OtherMode, ModeStackDepth> otherModeStack;
    StateStack<uint32_t, ModeStackDepth> geometryModeStack;
    uint8_t textureTile = 0;
    // The level count plus 1.
    uint8_t textureLevels = 0;
    uint8_t textureOn = 0;
    // 0.16 fractions.
    uint16_t textureScaleS = 0;
    uint16_t textureScaleT = 0;
    uint32_t objRenderMode = 0;
    // The S2DEX object-load commands copy their record here, as RDRAM holds it.
    alignas(8) uint8_t objRecordBuffer[ObjRecordBytes] = {};
    // What the last object loads established, by status id / 4; a load whose
    // flag is already in place is skipped.
    uint32_t objTextureStatus[ObjTextureStatusWords] = {};
    float fogMul = 0.0f;
    float fogOffset = 0.0f;
    bool noN = false;
    uint32_t cullBothMask = 0;
    uint32_t cullFrontMask = 0;
    uint32_t projMask = 0;
    uint32_t loadMask = 0;
    uint32_t pushMask = 0;
    uint32_t shadingSmoothMask = 0;
    uint32_t segments[SegmentCount] = {};
    ViewportAlign viewportAlign;
    // Vertex Z test: 0 none, 1 begin, 2 end.
    uint8_t vertexTestZMode = 0;
    uint32_t vertexTestZIndex = 0;
    StateStack<TransformGroup, TransformGroupStackDepth> modelTransformGroupStack;
    bool modelTransformGroupChanged = false;
    int32_t curModelTransformGroupIndex = 0;
    StateStack<TransformGroup, TransformGroupStackDepth> projTransformGroupStack;
    bool projTransformGroupChanged = false;
    int32_t curProjTransformGroupIndex = 0;
    hlsl::float4x4 extViewMatrix;
    hlsl::float4x4 extProjMatrix;
    hlsl::float4x4 extViewProjMatrix;
    // The first three rows of extViewProjMatrix; its upper-left 3 x 3 turns
    // light and look-at directions.
    interop::float4 extViewProjRows[3];
    hlsl::float4x4 extInvViewMatrix;
    hlsl::float4x4 extInvProjMatrix;
    hlsl::float4x4 extInvViewProjMatrix;
    // Segment 0 replaces positions, segment 1 velocities, from float arrays
    // that run beside the vertex array.
    uint32_t vertexSegmentDataAddress[2] = {};
    uint32_t vertexSegmentVertexBase[2] = {};
    bool vertexSegmentEnabled[2] = {};
    bool forceBranchEnabled = false;

private:
    // vesk_rsp_matrix.cpp
    // The first step of every vertex load: the world transform, and a new
    // projection when one is due.
    void recordWorldTransform();
    // vesk_rsp_vertex.cpp
    void recordLights(uint32_t geometryMode);
    // vesk_rsp_modes.cpp
    // The 16 bytes of RDRAM at a translated address; false (reported) when
    // they lie outside RDRAM.
    bool readRecord16(uint32_t address, Record16& record);
    void applyOtherModeToRDP();
};

} // namespace Vesk
