// Sampling one tile of a draw: N64 addressing (clamp, mirror, mask), the
// three-point, average and bilinear filters, mip levels, and textures decoded
// straight from TMEM when they overflow it.
#ifndef VESK_RASTER_TEXTURE_GLSL
#define VESK_RASTER_TEXTURE_GLSL

#include "raster_draw.glsl"
#include "raster_tables.glsl"

layout(set = 0, binding = 3, scalar) readonly buffer RDPTilesBuffer {
    RDPTile RDPTiles[];
};
layout(set = 0, binding = 4, scalar) readonly buffer GPUTilesBuffer {
    GPUTile GPUTiles[];
};

#define VESK_TMEM_FETCH(table, address) tableTMEMByte(table, address)
#include "tmem.glsl"

const uint FilterPoint = 0u;
const uint FilterN64 = 1u;
const uint FilterBilinear = 2u;

const uint TextureFilterAverage = 3u;

// GPUTile flags.
const uint TileFramebufferCopyNoPalette = 0u;
const uint TileHighResolution = 1u;
const uint TileOverflow = 3u;
const uint TileMipmapped = 4u;
const uint TileHalfTexelOffset = 5u;

// Draw-wide inputs of tile sampling: the coordinates and their derivatives.
struct TexCoords {
    vec2 raw;
    vec2 snapped;
    vec2 dx;
    vec2 dy;
};

float floorMod(float value, float m) {
    return value - m * floor(value / m);
}

// N64 addressing of one axis: clamp to the tile, then mirror or wrap within
// the mask size. mode bit 0 mirrors, bit 1 clamps.
float addressAxis(float texel, float s, uint mode, int maskBits, float lo, float hi) {
    if ((mode & 2u) != 0u) {
        float last = roundEven(s * hi) * 0.25 - roundEven(s * lo) * 0.25 + roundEven(s - 1.0);
        texel = clamp(texel, 0.0, last);
    }
    float m = roundEven(float(maskBits) * s);
    if ((mode & 1u) != 0u && m > 0.0 && floorMod(texel, 2.0 * m) >= m) {
        texel = m - 1.0 - floorMod(texel, m);
    } else if (m != 0.0) {
        texel = floorMod(texel, m);
    }
    return texel;
}

vec4 fetchTexel(uint tileIndex, vec2 texel, float s0, float s1, uint cms, uint cmt, uint native, bool overflow,
                uint tlut, int level) {
    RDPTile t = RDPTiles[tileIndex];
    GPUTile g = GPUTiles[tileIndex];
    vec4 colour;
    if (native != 0u && !overflow) {
        colour = tableNearest(g.textureIndex, native, texel, g.textureDimensions.xy);
    } else {
        float x = addressAxis(texel.x, s0, cms, t.masks, t.uls, t.lrs);
        float y = addressAxis(texel.y, s1, cmt, t.maskt, t.ult, t.lrt);
        uvec2 addressed = (uvec2(ivec2(floor(vec2(x, y)))) & g.texelMask) + g.texelShift;
        if (overflow) {
            TMEMTile tile = TMEMTile(uint(t.fmt), uint(t.siz), uint(t.address), uint(t.stride), tlut, uint(t.palette));
            colour = DecodeTMEM(g.textureIndex, tile, addressed);
        } else {
            colour = tableFetch(g.textureIndex, ivec2(addressed), level);
        }
    }
    return colour;
}

// One mip level: one texel for point sampling, four for the filters. The
// texels are fetched in a loop so that the specialized programs carry one copy
// of the fetch.
vec4 sampleLevel(uint tileIndex, vec2 st, int level, uint filterMode, uint textureFilter, uint cms, uint cmt,
                 uint native, bool overflow, uint tlut) {
    GPUTile g = GPUTiles[tileIndex];
    float levelScale = exp2(float(level));
    vec2 stLevel = st / levelScale;
    vec2 s = g.tcScale / levelScale;
    vec2 base = floor(stLevel);
    // T00, T01, T10, T11: the texels at base + (0, 0), (0, 1), (1, 0), (1, 1).
    vec4 texels[4];
    int count = filterMode == FilterPoint ? 1 : 4;
    for (int k = 0; k < count; k++) {
        vec2 offset = vec2(float(k >> 1), float(k & 1));
        texels[k] = fetchTexel(tileIndex, base + offset, s.x, s.y, cms, cmt, native, overflow, tlut, level);
    }
    vec4 colour = texels[0];
    if (filterMode != FilterPoint) {
        vec4 t00 = texels[0];
        vec4 t01 = texels[1];
        vec4 t10 = texels[2];
        vec4 t11 = texels[3];
        vec2 f = stLevel - base;
        if (filterMode == FilterBilinear) {
            colour = mix(mix(t00, t10, f.x), mix(t01, t11, f.x), f.y);
        } else if (textureFilter == TextureFilterAverage && all(lessThanEqual(abs(f - 0.5), vec2(1.0 / 128.0)))) {
            colour = (t00 + t01 + t10 + t11) * 0.25;
        } else if (f.x + f.y < 1.0) {
            colour = t00 + (t10 - t00) * f.x + (t01 - t00) * f.y;
        } else {
            colour = t11 + (t01 - t11) * (1.0 - f.x) + (t10 - t11) * (1.0 - f.y);
        }
    }
    return colour;
}

// Texel slot 0 or 1 of the combiner, from tile number `tileNumber` of the draw.
vec4 sampleTile(uint rdpTileIndex, uint tileNumber, uint slot, TexCoords coords) {
    uint flags = RP_FLAGS;
    uint omH = RP_OMH;
    uint cycle = cycleType(omH);
    uint tileIndex = rdpTileIndex + tileNumber;
    RDPTile t = RDPTiles[tileIndex];
    GPUTile g = GPUTiles[tileIndex];

    // Decisions are single-assignment values so that the specialized programs
    // fold them.
    bool perTile = flagSet(flags, FlagPerTileSampling);
    bool secondTexture = slot == 1u && cycle != CycleOne;
    uint flagModes = secondTexture ? (flags >> 13) : (flags >> 9);
    uint flagNative = secondTexture ? (flags >> 23) : (flags >> 19);
    uint cms = perTile ? uint(t.cms) : (flagModes & 3u);
    uint cmt = perTile ? uint(t.cmt) : ((flagModes >> 2) & 3u);
    uint native = perTile ? t.nativeSampler : (flagNative & 15u);

    bool highResolution = flagSet(g.flags, TileHighResolution);
    bool rectangle = flagSet(flags, FlagRectangle);
    vec2 c = highResolution ? coords.raw : coords.snapped;
    float perspectiveScale = (!flagSet(omH, 19u) && !rectangle) ? 0.5 : 1.0;
    c = c * perspectiveScale * vec2(t.shifts, t.shiftt);
    if (!highResolution) {
        c = roundEven(c * 128.0) / 128.0;
    }
    if (slot == 1u && cycle == CycleOne && rectangle) {
        c.x += 1.0;
    }
    if (flagSet(g.flags, TileHalfTexelOffset)) {
        c += 0.5;
    }
    vec2 st = c * g.tcScale - vec2(t.uls, t.ult) * g.ulScale * 0.25;

    uint textureFilter = (omH >> 12) & 3u;
    uint filterMode = flagSet(flags, FlagBilinear)                           ? FilterBilinear
                      : (textureFilter != 0u && cycle != CycleCopy) ? FilterN64
                                                                    : FilterPoint;
    if (filterMode == FilterPoint && highResolution) {
        st = roundEven(st * 8.0) / 8.0;
    }

    bool overflow = flagSet(flags, FlagTMEMOverflow) && flagSet(g.flags, TileOverflow);
    uint tlut = omH & 0xC000u;
    vec4 colour;
    bool hardwareMipmaps = flagSet(g.flags, TileMipmapped) && native != 0u;
    if (hardwareMipmaps) {
        vec2 texelsPerUnit = g.textureDimensions.xy / g.tcScale;
        colour = tableLinearGrad(g.textureIndex, native, st / g.textureDimensions.xy, coords.dx / texelsPerUnit,
                                 coords.dy / texelsPerUnit);
    } else {
        // Mipmapped textures mix two levels; the others use level 0.
        bool mipmapped = flagSet(g.flags, TileMipmapped);
        int levelCount = mipmapped ? 2 : 1;
        int levels[2] = int[2](0, 0);
        float levelWeight = 0.0;
        if (mipmapped) {
            vec2 gx = coords.dx * g.tcScale;
            vec2 gy = coords.dy * g.tcScale;
            float lod = 0.5 * log2(max(dot(gx, gx), dot(gy, gy))) - 0.25;
            float lastLevel = g.textureDimensions.z - 1.0;
            levels[0] = int(clamp(floor(lod), 0.0, lastLevel));
            levels[1] = int(clamp(floor(lod) + 1.0, 0.0, lastLevel));
            levelWeight = fract(lod);
        }
        vec4 levelColors[2];
        for (int l = 0; l < levelCount; l++) {
            levelColors[l] =
                sampleLevel(tileIndex, st, levels[l], filterMode, textureFilter, cms, cmt, native, overflow, tlut);
        }
        colour = levelCount == 2 ? mix(levelColors[0], levelColors[1], levelWeight) : levelColors[0];
    }

    // A framebuffer copy read without palette keeps its coverage in the low
    // bits of alpha: counts 4 to 7 read as opaque.
    if (!hardwareMipmaps && flagSet(g.flags, TileFramebufferCopyNoPalette)) {
        uint stored = uint(roundEven(clamp(colour.a, 0.0, 1.0) * coverageRange(flags)));
        colour.a = ((stored & 7u) >= 4u) ? 1.0 : 0.0;
    }
    return colour;
}

#endif
