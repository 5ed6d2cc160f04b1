// The raster pixel program: the N64 RDP pipeline per pixel (depth range and
// decal test, texture sampling, colour combiner, alpha compare, coverage and
// blender).
// VESK_SPEC_CONSTANTS: the draw's words are specialization constants (the
// specialized programs); otherwise they are read per draw (the ubershader,
// which also culls and can tint its pixels).
// VESK_FLAT_COLOR: the shade colour may come from the flat COLOR1.
// VESK_MULTISAMPLED: the background depth is a multisampled image.
// VESK_BOUNDED_TEXTURES: the texture tables hold the draw's textures only.
#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_EXT_scalar_block_layout : require

#define VESK_COMBINER_WORDS
#include "lib/depth.glsl"
#include "lib/dither.glsl"
#include "lib/random.glsl"
#include "lib/raster_blender.glsl"
#include "lib/raster_combiner.glsl"
#include "lib/raster_draw.glsl"
#include "lib/raster_frame_params.glsl"
#include "lib/raster_texture.glsl"

#ifdef VESK_MULTISAMPLED
layout(set = 3, binding = 2) uniform texture2DMS gBackgroundDepth;
#else
layout(set = 3, binding = 2) uniform texture2D gBackgroundDepth;
#endif

layout(location = 0) in vec2 TEXCOORD;
layout(location = 1) in vec4 COLOR0;
#ifdef VESK_FLAT_COLOR
layout(location = 2) flat in vec4 COLOR1;
#endif

layout(location = 0, index = 0) out vec4 SV_TARGET0;
layout(location = 0, index = 1) out vec4 SV_TARGET1;

// Triangles end just short of the far plane; rectangles and primitive depth
// reach it.
const float TriangleFar = 511.0 / 512.0;

vec4 shadeColor() {
    uint flags = RP_FLAGS;
    vec4 shade = COLOR0;
#ifdef VESK_FLAT_COLOR
    if (!flagSet(flags, FlagSmoothShading)) {
        shade = vec4(COLOR1.rgb, COLOR0.a);
    }
#endif
    return shade;
}

bool insideDepthRange(float depth) {
    uint omL = RP_OML;
    uint flags = RP_FLAGS;
    bool primitiveDepth = flagSet(omL, 2u);
    float far = (!flagSet(flags, FlagRectangle) && !primitiveDepth) ? TriangleFar : 1.0;
    bool inside = depth <= far;
    if (!flagSet(flags, FlagNoDepthClip)) {
        inside = inside && depth >= 0.0;
    }
    return inside;
}

float backgroundDepth(ivec2 pixel) {
#ifdef VESK_MULTISAMPLED
    uint flags = RP_FLAGS;
    int samples = 1 << int((flags >> 30) & 3u);
    float sum = 0.0;
    for (int s = 0; s < samples; s++) {
        sum += texelFetch(gBackgroundDepth, pixel, s).r;
    }
    return sum / float(samples);
#else
    return texelFetch(gBackgroundDepth, pixel, 0).r;
#endif
}

// Decal surfaces draw only where they lie on the surface already drawn.
bool passesDecalTest(float depth, vec2 depthSlope, float primDepthSlope) {
    uint omL = RP_OML;
    uint flags = RP_FLAGS;
    bool passes = true;
    if (((omL >> 10) & 3u) == 3u) {
        float background = backgroundDepth(ivec2(gl_FragCoord.xy));
        float dz = flagSet(omL, 2u) ? primDepthSlope
                                    : (abs(depthSlope.x) + abs(depthSlope.y)) * FbParams.resolutionScale.y;
        float z = flagSet(flags, FlagNoDepthClip) ? max(depth, 0.0) : depth;
        uint exponent = DepthExponent(uint(roundEven(clamp(background, 0.0, 1.0) * DepthMaxValue)));
        float tolerance = max(0.0005 / exp2(float(min(exponent, 3u))), dz);
        passes = abs(z - background) <= tolerance;
    }
    return passes;
}

// The target pixels of one N64 pixel all sample at its corner.
vec2 snappedTexCoord(vec2 dx, vec2 dy) {
    uint flags = RP_FLAGS;
    vec2 tc = TEXCOORD;
    if (!flagSet(flags, FlagRectangleScaling)) {
        float scale = FbParams.resolutionScale.y;
        vec2 pixel = vec2(floor(gl_FragCoord.x) + FbParams.horizontalMisalignment, floor(gl_FragCoord.y));
        vec2 offset = pixel - scale * trunc(pixel / scale);
        tc = TEXCOORD - offset * vec2(dx.x, dy.y);
    }
    return tc;
}

// Tile numbers of the two texels and the LOD fraction.
void levelOfDetail(RenderIndices idx, RDPParams rdp, vec2 dx, vec2 dy, out uint tile0, out uint tile1,
                   out float fraction) {
    uint omH = RP_OMH;
    uint flags = RP_FLAGS;
    tile0 = 0u;
    tile1 = 1u;
    fraction = 1.0;
    if (flagSet(omH, 16u)) {
        bool sharpen = flagSet(omH, 17u);
        bool detail = flagSet(omH, 18u);
        float maxTile = float(idx.rdpTileCount) - 1.0;
        vec2 change = max(abs(dx), abs(dy));
        float lod = max(change.x, change.y);
        if (!flagSet(flags, FlagTextureLOD)) {
            lod *= FbParams.resolutionScale.y;
        }
        if (sharpen || detail) {
            lod = max(lod, rdp.primLOD.y);
        }
        // Kept as a float: the level of a zero change is minus infinity.
        float tile = floor(log2(lod));
        float frac = lod / exp2(max(tile, 0.0)) - 1.0;
        if (sharpen && lod < 1.0) {
            frac = lod - 1.0;
        }
        if (detail) {
            if (frac < 0.0) {
                frac = lod;
            }
            tile = tile + 1.0;
        } else if (tile >= maxTile) {
            frac = 1.0;
        }
        if (sharpen || detail) {
            tile = max(tile, 0.0);
        } else {
            frac = max(frac, 0.0);
        }
        tile0 = uint(clamp(tile, 0.0, maxTile));
        tile1 = uint(clamp(tile + 1.0, 0.0, maxTile));
        fraction = frac;
    }
}

vec4 highlighted(vec4 colour, uint highlight) {
    vec4 result = colour;
    if (highlight != 0u) {
        vec4 h = vec4(float(highlight >> 24), float((highlight >> 16) & 0xFFu), float((highlight >> 8) & 0xFFu),
                      float(highlight & 0xFFu)) /
                 255.0;
        result = mix(colour, h, h.a);
    }
    return result;
}

// The target's alpha holds the pixel coverage as a count of 1/range steps.
float coverageAlpha(float coverage, float range) {
    uint omL = RP_OML;
    uint destination = (omL >> 8) & 3u;
    float alpha = 0.0;
    if (destination == 0u) {
        alpha = min(coverage, 7.0 / range);
    } else if (destination == 1u) {
        alpha = coverage;
    } else if (destination == 2u) {
        alpha = 7.0 / range;
    }
    return alpha;
}

// What the RDP adds to a pixel of a one- or two-cycle draw before it cuts the
// pixel to a 16-bit colour image's five bits a channel: the value of the
// draw's RGB dither mode (other mode H bits 6 and 7) at the pixel, in units of
// the target's channels. Copy and fill pixels are written as they are. The
// target keeps the pixel before the cut, which the write-back makes.
vec3 ditherOffset(uint cycle, uint omH, uint seed) {
    uint pattern = (omH >> 6) & 3u;
    vec3 offset = vec3(0.0);
    if (FbParams.ditheredColour != 0u && (cycle == CycleOne || cycle == CycleTwo) && pattern != 3u) {
        uvec2 pixel = uvec2(floor(gl_FragCoord.xy / FbParams.resolutionScale));
        offset = vec3(float(DitherPatternValue(pattern, pixel, seed)) / 255.0);
    }
    return offset;
}

void main() {
    // Derivatives are taken before any pixel of the quad can be discarded.
    vec2 dx = dFdx(TEXCOORD);
    vec2 dy = dFdy(TEXCOORD);
    vec2 depthSlope = vec2(dFdx(gl_FragCoord.z), dFdy(gl_FragCoord.z));

    RenderIndices idx = instanceRenderIndices[gConstants.renderIndex];
    loadRenderParams(idx.instanceIndex);
    uint omL = RP_OML;
    uint omH = RP_OMH;
    uint flags = RP_FLAGS;
    uint cycle = cycleType(omH);
    RDPParams rdp = instanceRDPParams[idx.instanceIndex];

#ifndef VESK_SPEC_CONSTANTS
    // Specialized pipelines cull in fixed function instead.
    if (cycle != CycleCopy && flagSet(flags, FlagCulling) && gl_FrontFacing) {
        discard;
    }
#endif

    vec4 shade = shadeColor();
    uvec2 pixel = uvec2(gl_FragCoord.xy);
    uint seed = initRand(FrParams.frameCount, idx.instanceIndex * pixel.y * pixel.x, 16u);

    float depth = gl_FragCoord.z;
    if (!insideDepthRange(depth) || !passesDecalTest(depth, depthSlope, rdp.primDepth.y)) {
        discard;
    }

    TexCoords coords = TexCoords(TEXCOORD, snappedTexCoord(dx, dy), dx, dy);
    uint tile0;
    uint tile1;
    float lodFraction;
    levelOfDetail(idx, rdp, dx, dy, tile0, tile1, lodFraction);

    // Texel 0 from tile0; texel 1 from tile0 in one-cycle mode, else tile1.
    // One sampling site serves both, which halves what the driver compiles.
    vec4 texels[2] = vec4[2](vec4(0.0, 0.0, 0.0, 1.0), vec4(0.0, 0.0, 0.0, 1.0));
    for (uint slot = 0u; slot < 2u; slot++) {
        bool used = slot == 0u ? flagSet(flags, FlagTexture0) : flagSet(flags, FlagTexture1);
        if (used) {
            uint tile = (slot == 0u || cycle == CycleOne) ? tile0 : tile1;
            texels[slot] = sampleTile(idx.rdpTileIndex, tile, slot, coords);
        }
    }
    vec4 texel0 = texels[0];
    vec4 texel1 = texels[1];

    uint noiseState = nextRand(seed);
    CombinerInputs inputs;
    inputs.texel0 = texel0;
    inputs.texel1 = texel1;
    inputs.prim = rdp.primColor;
    inputs.shade = shade;
    inputs.env = rdp.envColor;
    inputs.keyCenter = rdp.keyCenter;
    inputs.keyScale = rdp.keyScale;
    inputs.convertK4 = float(rdp.convertK[4]) / 255.0;
    inputs.convertK5 = float(rdp.convertK[5]) / 255.0;
    inputs.lodFraction = lodFraction;
    inputs.primLodFraction = rdp.primLOD.x;
    inputs.noise = randFloat(noiseState);
    float compareAlpha;
    vec4 combined = combine(inputs, compareAlpha);

    uint alphaCompare = omL & 3u;
    if (alphaCompare == 1u && compareAlpha < rdp.blendColor.a) {
        discard;
    }
    if (alphaCompare == 3u && compareAlpha < randFloat(nextRand(noiseState))) {
        discard;
    }

    float range = coverageRange(flags);
    float coverage = 8.0 / range * (flagSet(omL, 12u) ? combined.a : 1.0);
    if (coverage < 1.0 / range) {
        discard;
    }

    BlenderInputs blenderInputs =
        BlenderInputs(rdp.blendColor.rgb, rdp.fogColor.rgb, rdp.fogColor.a, shade.a, combined.a);
    vec4 blended = blend(combined, blenderInputs);
    bool memoryBlend = cycle != CycleCopy && blendsWithMemory(omL, cycle);
    float weight = memoryBlend ? blended.a : 1.0;
    SV_TARGET1 = vec4(1.0, 1.0, 1.0, weight);
    vec4 colour = highlighted(vec4(blended.rgb, coverageAlpha(coverage, range)), idx.highlightColor);
#ifndef VESK_SPEC_CONSTANTS
    if (FrParams.viewUbershaders != 0u) {
        colour.rgb = mix(colour.rgb, vec3(1.0, 0.0, 0.0), 0.5);
    }
#endif
    // The colour goes out weighted (the pipeline adds the target's 1 - weight
    // share) with the draw's dither on top, which thus reaches the target
    // whole, as the RDP adds it to the blender's result.
    colour.rgb = colour.rgb * weight + ditherOffset(cycle, omH, seed);
    SV_TARGET0 = colour;
}
