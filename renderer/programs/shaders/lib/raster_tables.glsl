// The texture tables of the raster programs and the samplers of the shared
// sampler library (linear and nearest, one per pair of U and V addressing).
//
// Indexed tables (devices with descriptor indexing): 8192 textures per table,
// indexed by the tile's texture index with a non-uniform index.
// Bounded tables (VESK_BOUNDED_TEXTURES, devices without it): each draw binds
// the few textures it samples at fixed slots, the tile's texture index is the
// slot, and the programs select a slot with a switch over constant indices, as
// such devices allow no dynamic indexing of texture arrays.
#ifndef VESK_RASTER_TABLES_GLSL
#define VESK_RASTER_TABLES_GLSL

#ifdef VESK_BOUNDED_TEXTURES
#define VESK_TEXTURE_TABLE_SIZE 8
#else
#extension GL_EXT_nonuniform_qualifier : require
#define VESK_TEXTURE_TABLE_SIZE 8192
#endif

layout(set = 1, binding = 0) uniform texture2D gTextures[VESK_TEXTURE_TABLE_SIZE];
layout(set = 2, binding = 0) uniform utexture1D gTMEM[VESK_TEXTURE_TABLE_SIZE];

layout(set = 0, binding = 7) uniform sampler gLinearWrapWrapSampler;
layout(set = 0, binding = 8) uniform sampler gLinearWrapMirrorSampler;
layout(set = 0, binding = 9) uniform sampler gLinearWrapClampSampler;
layout(set = 0, binding = 10) uniform sampler gLinearMirrorWrapSampler;
layout(set = 0, binding = 11) uniform sampler gLinearMirrorMirrorSampler;
layout(set = 0, binding = 12) uniform sampler gLinearMirrorClampSampler;
layout(set = 0, binding = 13) uniform sampler gLinearClampWrapSampler;
layout(set = 0, binding = 14) uniform sampler gLinearClampMirrorSampler;
layout(set = 0, binding = 15) uniform sampler gLinearClampClampSampler;
layout(set = 0, binding = 16) uniform sampler gNearestWrapWrapSampler;
layout(set = 0, binding = 17) uniform sampler gNearestWrapMirrorSampler;
layout(set = 0, binding = 18) uniform sampler gNearestWrapClampSampler;
layout(set = 0, binding = 19) uniform sampler gNearestMirrorWrapSampler;
layout(set = 0, binding = 20) uniform sampler gNearestMirrorMirrorSampler;
layout(set = 0, binding = 21) uniform sampler gNearestMirrorClampSampler;
layout(set = 0, binding = 22) uniform sampler gNearestClampWrapSampler;
layout(set = 0, binding = 23) uniform sampler gNearestClampMirrorSampler;
layout(set = 0, binding = 24) uniform sampler gNearestClampClampSampler;

// VESK_FOR_TABLE(TABLE, index, BODY): BODY(TABLE[i]) for the entry the index names.
#ifdef VESK_BOUNDED_TEXTURES
#define VESK_FOR_TABLE(TABLE, index, BODY) \
    switch (index) {                       \
    case 0u: BODY(TABLE[0]) break;         \
    case 1u: BODY(TABLE[1]) break;         \
    case 2u: BODY(TABLE[2]) break;         \
    case 3u: BODY(TABLE[3]) break;         \
    case 4u: BODY(TABLE[4]) break;         \
    case 5u: BODY(TABLE[5]) break;         \
    case 6u: BODY(TABLE[6]) break;         \
    default: BODY(TABLE[7]) break;         \
    }
#else
#define VESK_FOR_TABLE(TABLE, index, BODY) BODY(TABLE[nonuniformEXT(index)])
#endif

// VESK_FOR_SAMPLER(FILTER, native, BODY, TEXTURE): BODY(TEXTURE, sampler) for
// the native sampler number 1 to 9 (U/V: wrap/wrap, wrap/mirror, wrap/clamp,
// mirror/wrap, mirror/mirror, mirror/clamp, clamp/wrap, clamp/mirror,
// clamp/clamp; higher numbers clamp/clamp).
#define VESK_FOR_SAMPLER(FILTER, native, BODY, TEXTURE)            \
    switch (native) {                                              \
    case 1u: BODY(TEXTURE, g##FILTER##WrapWrapSampler) break;       \
    case 2u: BODY(TEXTURE, g##FILTER##WrapMirrorSampler) break;     \
    case 3u: BODY(TEXTURE, g##FILTER##WrapClampSampler) break;      \
    case 4u: BODY(TEXTURE, g##FILTER##MirrorWrapSampler) break;     \
    case 5u: BODY(TEXTURE, g##FILTER##MirrorMirrorSampler) break;   \
    case 6u: BODY(TEXTURE, g##FILTER##MirrorClampSampler) break;    \
    case 7u: BODY(TEXTURE, g##FILTER##ClampWrapSampler) break;      \
    case 8u: BODY(TEXTURE, g##FILTER##ClampMirrorSampler) break;    \
    default: BODY(TEXTURE, g##FILTER##ClampClampSampler) break;     \
    }

uint tableTMEMByte(uint index, uint address) {
    uint value = 0u;
#define VESK_TMEM_BYTE(TMEM) value = texelFetch(TMEM, int(address), 0).r;
    VESK_FOR_TABLE(gTMEM, index, VESK_TMEM_BYTE)
#undef VESK_TMEM_BYTE
    return value;
}

vec4 tableFetch(uint index, ivec2 texel, int level) {
    vec4 value = vec4(0.0);
#define VESK_FETCH(TEXTURE) value = texelFetch(TEXTURE, texel, level);
    VESK_FOR_TABLE(gTextures, index, VESK_FETCH)
#undef VESK_FETCH
    return value;
}

ivec2 tableSize(uint index) {
    ivec2 size = ivec2(1);
#define VESK_SIZE(TEXTURE) size = textureSize(TEXTURE, 0);
    VESK_FOR_TABLE(gTextures, index, VESK_SIZE)
#undef VESK_SIZE
    return size;
}

// One axis of a sampler's addressing on texel indices: 0 repeat, 1 mirrored
// repeat, 2 clamp to the edge.
int samplerAddress(int texel, int size, uint mode) {
    int period = mode == 1u ? 2 * size : size;
    int wrapped = texel - period * int(floor(float(texel) / float(period)));
    int mirrored = wrapped < size ? wrapped : 2 * size - 1 - wrapped;
    return mode == 2u ? clamp(texel, 0, size - 1) : (mode == 1u ? mirrored : wrapped);
}

// What the nearest sampler of that number returns at the centre of `texel`
// of a texture `dimensions` texels wide: the texel it lands on, under the
// sampler's addressing. Fetching that texel directly gives the same result
// as the sample while the table needs no switch over the nine samplers.
vec4 tableNearest(uint index, uint native, vec2 texel, vec2 dimensions) {
    uint pair = min(native, 9u) - 1u;
    uint modeU = pair / 3u;
    uint modeV = pair - 3u * modeU;
    ivec2 size = tableSize(index);
    ivec2 landed = ivec2(floor((texel + 0.5) / dimensions * vec2(size)));
    ivec2 addressed = ivec2(samplerAddress(landed.x, size.x, modeU), samplerAddress(landed.y, size.y, modeV));
    return tableFetch(index, addressed, 0);
}

// Hardware trilinear sampling of a mipmapped texture with the linear sampler
// of that number.
vec4 tableLinearGrad(uint index, uint native, vec2 uv, vec2 gradientX, vec2 gradientY) {
    vec4 value = vec4(0.0);
#define VESK_LINEAR_WITH(TEXTURE, SAMPLER) value = textureGrad(sampler2D(TEXTURE, SAMPLER), uv, gradientX, gradientY);
#define VESK_LINEAR(TEXTURE) VESK_FOR_SAMPLER(Linear, native, VESK_LINEAR_WITH, TEXTURE)
    VESK_FOR_TABLE(gTextures, index, VESK_LINEAR)
#undef VESK_LINEAR
#undef VESK_LINEAR_WITH
    return value;
}

#endif
