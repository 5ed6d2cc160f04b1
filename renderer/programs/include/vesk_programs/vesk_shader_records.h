#pragma once
// Records the built-in shader programs share with the CPU: structured-buffer
// elements, constant buffers and push-constant blocks. Packing is scalar (a
// float3 takes 12 bytes with no extra alignment) and matrices are stored row by
// row, as the programs declare them; the static asserts hold the offsets the
// programs read.

#include <cstddef>
#include <cstdint>

#include "hlsl/interop.h"
#include "vesk_dl/vesk_gpu_records.h"
#include "vesk_dl/vesk_rdp_records.h"
#include "vesk_dl/vesk_rsp_records.h"
#include "vesk_textures/vesk_texture_decode.h"

namespace interop {

using uint3 = hlsl::uint3;

// Raster programs.

struct RasterParams {
    uint32_t renderIndex = 0;
    uint3 padding;
    float2 screenScale;
    float2 screenOffset;
};

struct FrameParams {
    uint32_t frameCount = 0;
    uint32_t viewUbershaders = 0;
    float ditherNoiseStrength = 0.0f;
};

struct FramebufferParams {
    float2 resolution;
    float2 resolutionScale;
    float horizontalMisalignment = 0.0f;
    // 1 when the colour image holds 16-bit RGBA pixels, which draws dither.
    uint32_t ditheredColour = 0;
};

struct RenderIndices {
    uint32_t instanceIndex = 0;
    uint32_t faceIndicesStart = 0;
    uint32_t rdpTileIndex = 0;
    uint32_t rdpTileCount = 0;
    uint32_t highlightColor = 0;
};

static_assert(sizeof(RasterParams) == 32 && offsetof(RasterParams, screenScale) == 16);
static_assert(sizeof(FrameParams) == 12 && sizeof(FramebufferParams) == 24);
static_assert(sizeof(RenderIndices) == 20);

// RDPParams, GPUTile and RenderParams are the records the display-list front
// end appends per call and tile (vesk_dl/vesk_gpu_records.h).

// RSP programs.

// RSPViewport, RSPFog, RSPLight and RSPLookAt are the display-list state's own
// records (vesk_dl/vesk_rsp_records.h): the programs read them as the state writes them.

static_assert(sizeof(RSPViewport) == 24 && sizeof(RSPFog) == 8 && sizeof(RSPLookAt) == 24);
static_assert(sizeof(RSPLight) == 48 && offsetof(RSPLight, kc) == 36);

// Ray-tracing constants of the compose, post-process and debug programs.
struct RaytracingParams {
    float4x4 view;
    float4x4 viewI;
    float4x4 projection;
    float4x4 projectionI;
    float4x4 viewProj;
    float4x4 prevViewProj;
    float4 cameraU;
    float4 cameraV;
    float4 cameraW;
    float4 viewport;
    float4 resolution;
    float4 ambientBaseColor;
    float4 ambientNoGIColor;
    float4 eyeLightDiffuseColor;
    float4 eyeLightSpecularColor;
    float2 pixelJitter;
    float fovRadians = 0.0f;
    float nearDist = 0.0f;
    float farDist = 0.0f;
    float giDiffuseStrength = 0.0f;
    float giBackgroundStrength = 0.0f;
    float motionBlurStrength = 0.0f;
    float tonemapExposure = 0.0f;
    float tonemapWhite = 0.0f;
    float tonemapBlack = 0.0f;
    uint32_t diSamples = 0;
    uint32_t giSamples = 0;
    uint32_t diReproject = 0;
    uint32_t giReproject = 0;
    uint32_t binaryLockMask = 0;
    uint32_t maxLights = 0;
    uint32_t motionBlurSamples = 0;
    uint32_t lightsCount = 0;
    uint32_t interleavedRastersCount = 0;
    int32_t visualizationMode = 0;
};

static_assert(sizeof(RaytracingParams) == 612 && offsetof(RaytracingParams, pixelJitter) == 528 &&
              offsetof(RaytracingParams, diSamples) == 572 && offsetof(RaytracingParams, visualizationMode) == 608);

// Push-constant blocks of single programs.

struct FbCommonCB {
    uint2 offset;
    uint2 resolution;
    uint32_t fmt = 0;
    uint32_t siz = 0;
    uint32_t usesHDR = 0;
};

struct FbReinterpretCB {
    uint2 resolution;
    float sampleScale = 1.0f;
    uint32_t srcSiz = 0;
    uint32_t srcFmt = 0;
    uint32_t dstSiz = 0;
    uint32_t dstFmt = 0;
    // The palette type plus one; 0 means no palette.
    uint32_t tlutFormat = 0;
    uint32_t ditherPattern = 0;
    uint32_t ditherRandomSeed = 0;
    uint2 ditherOffset;
    uint32_t usesHDR = 0;
};

struct FbChangesDrawCommonCB {
    uint2 Resolution;
};

struct BicubicCB {
    uint2 InputResolution;
    uint2 OutputResolution;
};

struct BoxFilterCB {
    int2 Resolution;
    int2 ResolutionScale;
    int2 Misalignment;
};

struct TextureCB {
    uint2 TextureSize;
    float2 TexelSize;
};

struct HistogramAverageCB {
    uint32_t pixelCount = 0;
    float minLuminance = 0.0f;
    float luminanceRange = 0.0f;
    float timeDelta = 0.0f;
    float tau = 0.0f;
};

struct HistogramSetCB {
    float luminanceValue = 0.0f;
};

struct LuminanceHistogramCB {
    uint32_t inputWidth = 0;
    uint32_t inputHeight = 0;
    float minLuminance = 0.0f;
    float oneOverLuminanceRange = 0.0f;
};

struct RSPModifyCB {
    uint32_t modifyCount = 0;
};

// Shared by RSPProcessCS and RSPWorldCS.
struct RSPProcessCB {
    uint32_t vertexStart = 0;
    uint32_t vertexCount = 0;
    float prevFrameWeight = 0.0f;
    float curFrameWeight = 0.0f;
};
using RSPWorldCB = RSPProcessCB;

struct RSPSmoothNormalCB {
    uint32_t indexStart = 0;
    uint32_t indexCount = 0;
};

struct RSPVertexTestZCB {
    float2 resolutionScale;
    uint32_t vertexIndex = 0;
    uint32_t srcIndexStart = 0;
    uint32_t dstIndexStart = 0;
    uint32_t indexCount = 0;
};

struct RenderTargetCopyCB {
    uint32_t usesHDR = 0;
};

struct TextureCopyCB {
    float2 uvScroll;
    float2 uvScale;
};

struct VideoInterfaceCB {
    float2 videoResolution;
    float2 textureResolution;
    float gamma = 1.0f;
};

// The UI's vertex program (its block is named gInput).
struct Input {
    float4x4 transform;
    float2 translation;
};

static_assert(sizeof(FbCommonCB) == 28 && sizeof(FbReinterpretCB) == 52 && offsetof(FbReinterpretCB, usesHDR) == 48);
static_assert(sizeof(FbChangesDrawCommonCB) == 8 && sizeof(BicubicCB) == 16 && sizeof(BoxFilterCB) == 24);
static_assert(sizeof(TextureCB) == 16 && sizeof(HistogramAverageCB) == 20 && sizeof(HistogramSetCB) == 4);
static_assert(sizeof(LuminanceHistogramCB) == 16 && sizeof(RSPModifyCB) == 4 && sizeof(RSPProcessCB) == 16);
static_assert(sizeof(RSPSmoothNormalCB) == 8 && sizeof(RSPVertexTestZCB) == 24 && sizeof(RenderTargetCopyCB) == 4);
static_assert(sizeof(TextureCopyCB) == 16 && sizeof(VideoInterfaceCB) == 20);
static_assert(sizeof(Input) == 72);

} // namespace interop
