// Records the raster programs share with the CPU (scalar packing: a vec3
// takes 12 bytes), and the fields of the draw's five words.
#ifndef VESK_RASTER_RECORDS_GLSL
#define VESK_RASTER_RECORDS_GLSL

struct RDPParams {
    vec4 primColor;
    vec2 primLOD;
    vec2 primDepth;
    vec4 envColor;
    vec4 fogColor;
    vec4 blendColor;
    vec3 keyCenter;
    vec3 keyScale;
    int convertK[6];
};

struct RDPTile {
    int fmt;
    int siz;
    int stride;
    int address;
    int palette;
    int masks;
    int maskt;
    float shifts;
    float shiftt;
    float uls;
    float ult;
    float lrs;
    float lrt;
    int cms;
    int cmt;
    uint nativeSampler;
};

struct GPUTile {
    vec2 ulScale;
    vec2 tcScale;
    uvec2 texelShift;
    uvec2 texelMask;
    uint textureIndex;
    vec3 textureDimensions;
    uint flags;
};

struct RenderIndices {
    uint instanceIndex;
    uint faceIndicesStart;
    uint rdpTileIndex;
    uint rdpTileCount;
    uint highlightColor;
};

struct RenderParams {
    uint ccL;
    uint ccH;
    uint omL;
    uint omH;
    uint flags;
};

// Fields of the words (N64 RDP layout for the other modes).
const uint CycleOne = 0u;
const uint CycleTwo = 1u;
const uint CycleCopy = 2u;
const uint CycleFill = 3u;

uint cycleType(uint omH) {
    return (omH >> 20) & 3u;
}

bool flagSet(uint flags, uint bit) {
    return ((flags >> bit) & 1u) != 0u;
}

const uint FlagRectangle = 0u;
const uint FlagNoDepthClip = 1u;
const uint FlagCulling = 2u;
const uint FlagSmoothShading = 3u;
const uint FlagBilinear = 4u;
const uint FlagPerTileSampling = 7u;
const uint FlagTMEMOverflow = 8u;
const uint FlagTexture0 = 17u;
const uint FlagTexture1 = 18u;
const uint FlagRectangleScaling = 27u;
const uint FlagTextureLOD = 28u;
const uint FlagHighPrecision = 29u;

// Alpha of a full pixel coverage count: 8 steps of 1/range.
float coverageRange(uint flags) {
    return flagSet(flags, FlagHighPrecision) ? 65535.0 : 255.0;
}

#endif
