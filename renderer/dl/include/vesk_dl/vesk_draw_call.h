/*
 * Declares the records that carry geometry and render state from the front end to the GPU side.
 * ExtraParams is a per-call parameter block whose size and field offsets are pinned by static
 * asserts. DrawStatus is a mask with one bit per DrawAttribute value, marking what changed since
 * the draw state was last loaded. DrawCall gathers a call's rectangles, combiner, other mode,
 * colours and modes. DrawCallTile holds per-tile sampling data, and GameCall pairs a DrawCall with
 * its shader description.
 */
#pragma once
// Draw calls: the unit in which the front end hands geometry to the GPU side,
// the set of attributes that changed since the draw state was last loaded, the
// per-tile sampling record and the game call stored in a projection.

#include <cstdint>
#include <string>

#include "hlsl/interop.h"
#include "vesk_base/vesk_fixed_rect.h"
#include "vesk_dl/vesk_rdp_records.h"
#include "vesk_dl/vesk_shader_description.h"

namespace interop {

// Per-call material parameters for the GPU, filled by the full sync.
struct ExtraParams {
    float rspLightDiffuseMix = 0.0f;
    uint32_t reserved = 0;
    float ignoreNormalFactor = 0.0f;
    float uvDetailScale = 0.0f;
    float reflectionFactor = 0.0f;
    float reflectionFresnelFactor = 0.0f;
    float roughnessFactor = 0.0f;
    float refractionFactor = 0.0f;
    float shadowCatcherFactor = 0.0f;
    float3 specularColor;
    float specularExponent = 0.0f;
    float solidAlphaMultiplier = 0.0f;
    float shadowAlphaMultiplier = 0.0f;
    float depthOrderBias = 0.0f;
    float depthDecalBias = 0.0f;
    float shadowRayBias = 0.0f;
    float3 selfLight;
    uint32_t lightGroupMaskBits = 0;
    float4 diffuseColorMix;
    uint32_t enabledAttributes = 0;
};

// Adding, removing or reordering a field shifts these offsets and fails the build. The reserved
// word holds its place so that the later fields sit where the asserts expect them.
static_assert(sizeof(ExtraParams) == 108);
static_assert(offsetof(ExtraParams, specularColor) == 36 && offsetof(ExtraParams, selfLight) == 72 &&
              offsetof(ExtraParams, lightGroupMaskBits) == 84 && offsetof(ExtraParams, diffuseColorMix) == 88 &&
              offsetof(ExtraParams, enabledAttributes) == 104);

} // namespace interop

namespace Vesk {

// Each value is a bit position in DrawStatus::changed. The gaps between values are unused
// positions that AllAttributes still covers.
enum class DrawAttribute : uint32_t {
    Zero = 0,
    UID = 1,
    Tris = 2,
    Scissor = 5,
    Combine = 7,
    Texture = 8,
    OtherMode = 9,
    GeometryMode = 11,
    PrimColor = 12,
    EnvColor = 13,
    FogColor = 14,
    FillColor = 15,
    BlendColor = 16,
    Lights = 18,
    FramebufferPair = 21,
    PrimDepth = 22,
    Convert = 23,
    Key = 24,
    ObjRenderMode = 25,
    Extended = 26,
    ExtendedFlags = 27,
    Count = 28,
};

struct DrawStatus {
    uint32_t changed = 0;

    // Count 28 gives bits 0 through 27, that is 0x0FFFFFFF.
    static constexpr uint32_t AllAttributes = (1u << uint32_t(DrawAttribute::Count)) - 1u;

    DrawStatus() = default;
    explicit DrawStatus(uint32_t bits) : changed(bits) {}
    void reset() { changed = 0; }
    // The shift count is masked to 31, so the shift stays defined for any value; Combine (7) sets
    // 0x80.
    void setChanged(DrawAttribute attribute) { changed |= 1u << (uint32_t(attribute) & 31); }
    void clearChange(DrawAttribute attribute) { changed &= ~(1u << (uint32_t(attribute) & 31)); }
    bool isChanged(DrawAttribute attribute) const { return (changed >> (uint32_t(attribute) & 31)) & 1; }
    bool isChanged() const { return changed != 0; }
};

struct DrawCall {
    uint32_t callIndex = 0;
    // Starts inverted, with the minimum at the top of the range and the maximum at 0, so taking
    // min and max with the first matrix index sets both bounds.
    uint16_t minModelMatrix = 0xFFFF;
    uint16_t maxModelMatrix = 0;
    uint32_t triangleCount = 0;
    FixedRect rect;
    int16_t rectDsdx = 0;
    int16_t rectDtdy = 0;
    uint16_t rectAlignment[2] = {0x0800, 0x0800};
    FixedRect scissor;
    uint16_t scissorAlignment[2] = {0x0800, 0x0800};
    interop::ColorCombiner combine;
    interop::OtherMode otherMode;
    float primColor[4] = {};
    float primLOD[2] = {};
    float primDepth[2] = {};
    float envColor[4] = {};
    float fogColor[4] = {};
    float blendColor[4] = {};
    float keyCenter[3] = {};
    float keyScale[3] = {};
    int32_t convertK[6] = {};
    uint32_t fillColor = 0;
    uint32_t tileIndex = 0;
    uint32_t tileCount = 0;
    uint32_t loadOperationsStart = 0;
    uint32_t loadOperationsCount = 0;
    uint8_t rectAspect = 0;
    uint8_t scissorAspect = 0;
    uint8_t scissorMode = 0;
    uint8_t textureOn = 0;
    uint8_t textureTile = 0;
    uint8_t textureLevels = 0;
    uint8_t noN = 0;
    uint32_t geometryMode = 0;
    uint32_t objRenderMode = 0;
    uint32_t cullBothMask = 0;
    uint32_t shadingSmoothMask = 0;
    uint8_t vertexTestZ = 0;
    uint32_t vertexTestZIndex = 0;
    uint32_t extendedFlags = 0;
    interop::ExtraParams extraParams;
    uint32_t drawStatus = 0;

    static std::string attributeName(DrawAttribute attribute);
    // Both texture steps are +1.0 or -1.0 in s5.10.
    bool identityRectScale() const;
};

struct DrawCallTile {
    LoadTile loadTile;
    uint64_t tmemHashOrTileCopyId = 0;
    uint16_t sampleWidth = 0;
    uint16_t sampleHeight = 0;
    uint32_t lineWidth = 0;
    uint32_t tlut = 0;
    // Bounds start inverted in the same way, so the first texture coordinate folded in sets both.
    int32_t minTexcoord[2] = {INT32_MAX, INT32_MAX};
    int32_t maxTexcoord[2] = {INT32_MIN, INT32_MIN};
    uint8_t syncRequired = 0;
    uint8_t tileCopyUsed = 0;
    uint16_t tileCopyWidth = 0;
    uint16_t tileCopyHeight = 0;
    uint8_t reinterpret = 0;
    uint8_t reinterpretSize = 0;
    uint8_t reinterpretFormat = 0;
    uint8_t rawTMEM = 0;
    uint8_t valid = 0;
};

// Pins the tile record at 72 bytes; any change to its fields must keep that size.
static_assert(sizeof(DrawCallTile) == 72);

struct GameCall {
    DrawCall callDesc;
    ShaderDescription shaderDesc;
    uint32_t rawVertexStart = 0;
    uint32_t faceIndicesStart = 0;
    uint32_t overrideColor = 0;
    uint8_t interpolationEnabled = 1;
};

} // namespace Vesk
