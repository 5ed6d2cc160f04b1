// The N64 colour combiner: (a - b) * c + d per cycle for colour and alpha,
// with the 9-bit wrap of the combined value between cycles.
#ifndef VESK_RASTER_COMBINER_GLSL
#define VESK_RASTER_COMBINER_GLSL

#include "raster_draw.glsl"

struct CombinerInputs {
    vec4 texel0;
    vec4 texel1;
    vec4 prim;
    vec4 shade;
    vec4 env;
    vec3 keyCenter;
    vec3 keyScale;
    float convertK4;
    float convertK5;
    float lodFraction;
    float primLodFraction;
    float noise;
};

// Values leave the 9-bit signed range of the hardware's combiner by wrapping.
const float WrapLow = -128.5 / 255.0;
const float WrapHigh = 383.5 / 255.0;
const float WrapLowCombined = -256.0 / 255.0;
const float WrapHighCombined = 256.0 / 255.0;
const float WrapStep = 512.0 / 255.0;

vec4 wrapNineBit(vec4 value, vec4 low, vec4 high) {
    value += vec4(lessThanEqual(value, low)) * WrapStep;
    value -= vec4(greaterThanEqual(value, high)) * WrapStep;
    return value;
}

vec4 wrapAndClamp(vec4 value) {
    return clamp(wrapNineBit(value, vec4(WrapLow), vec4(WrapHigh)), 0.0, 1.0);
}

// Inputs 0 to 5 are shared by a, b, c and d.
vec3 combinerCommonColor(uint value, vec4 combined, CombinerInputs s) {
    vec3 colour = vec3(0.0);
    switch (value) {
    case 0u: colour = combined.rgb; break;
    case 1u: colour = s.texel0.rgb; break;
    case 2u: colour = s.texel1.rgb; break;
    case 3u: colour = s.prim.rgb; break;
    case 4u: colour = s.shade.rgb; break;
    case 5u: colour = s.env.rgb; break;
    default: break;
    }
    return colour;
}

vec3 combinerColorA(uint value, vec4 combined, CombinerInputs s) {
    vec3 colour = combinerCommonColor(value, combined, s);
    if (value == 6u) {
        colour = vec3(1.0);
    } else if (value == 7u) {
        colour = vec3(s.noise);
    }
    return colour;
}

vec3 combinerColorB(uint value, vec4 combined, CombinerInputs s) {
    vec3 colour = combinerCommonColor(value, combined, s);
    if (value == 6u) {
        colour = s.keyCenter;
    } else if (value == 7u) {
        colour = vec3(s.convertK4);
    }
    return colour;
}

vec3 combinerColorC(uint value, vec4 combined, CombinerInputs s) {
    vec3 colour = combinerCommonColor(value, combined, s);
    switch (value) {
    case 6u: colour = s.keyScale; break;
    case 7u: colour = vec3(combined.a); break;
    case 8u: colour = vec3(s.texel0.a); break;
    case 9u: colour = vec3(s.texel1.a); break;
    case 10u: colour = vec3(s.prim.a); break;
    case 11u: colour = vec3(s.shade.a); break;
    case 12u: colour = vec3(s.env.a); break;
    case 13u: colour = vec3(s.lodFraction); break;
    case 14u: colour = vec3(s.primLodFraction); break;
    case 15u: colour = vec3(s.convertK5); break;
    default: break;
    }
    return colour;
}

vec3 combinerColorD(uint value, vec4 combined, CombinerInputs s) {
    vec3 colour = combinerCommonColor(value, combined, s);
    if (value == 6u) {
        colour = vec3(1.0);
    }
    return colour;
}

// Alpha inputs; c reads the LOD fractions where the others read combined
// alpha and one.
float combinerAlpha(uint value, bool isC, vec4 combined, CombinerInputs s) {
    float alpha = 0.0;
    switch (value) {
    case 0u: alpha = isC ? s.lodFraction : combined.a; break;
    case 1u: alpha = s.texel0.a; break;
    case 2u: alpha = s.texel1.a; break;
    case 3u: alpha = s.prim.a; break;
    case 4u: alpha = s.shade.a; break;
    case 5u: alpha = s.env.a; break;
    case 6u: alpha = isC ? s.primLodFraction : 1.0; break;
    default: break;
    }
    return alpha;
}

vec4 combinerPass(uint colorA, uint colorB, uint colorC, uint colorD, uint alphaA, uint alphaB, uint alphaC,
                  uint alphaD, vec4 combined, CombinerInputs s) {
    vec3 rgb = (combinerColorA(colorA, combined, s) - combinerColorB(colorB, combined, s)) *
                   combinerColorC(colorC, combined, s) +
               combinerColorD(colorD, combined, s);
    float alpha = (combinerAlpha(alphaA, false, combined, s) - combinerAlpha(alphaB, false, combined, s)) *
                      combinerAlpha(alphaC, true, combined, s) +
                  combinerAlpha(alphaD, false, combined, s);
    return vec4(rgb, alpha);
}

// The first cycle's fields of the combiner words.
vec4 combinerFirstCycle(vec4 combined, CombinerInputs s) {
    uint ccL = RP_CCL;
    uint ccH = RP_CCH;
    return combinerPass((ccL >> 20) & 15u, (ccH >> 28) & 15u, (ccL >> 15) & 31u, (ccH >> 15) & 7u, (ccL >> 12) & 7u,
                        (ccH >> 12) & 7u, (ccL >> 9) & 7u, (ccH >> 9) & 7u, combined, s);
}

vec4 combinerSecondCycle(vec4 combined, CombinerInputs s) {
    uint ccL = RP_CCL;
    uint ccH = RP_CCH;
    return combinerPass((ccL >> 5) & 15u, (ccH >> 24) & 15u, ccL & 31u, (ccH >> 6) & 7u, (ccH >> 21) & 7u,
                        (ccH >> 3) & 7u, (ccH >> 18) & 7u, ccH & 7u, combined, s);
}

// The combined colour C with its alpha; compareAlpha receives the alpha the
// alpha compare tests (the first pass's, texel 0's in copy mode), wrapped and
// clamped like the result.
vec4 combine(CombinerInputs s, out float compareAlpha) {
    uint ccL = RP_CCL;
    uint omH = RP_OMH;
    uint cycle = cycleType(omH);
    vec4 result;
    if (cycle == CycleCopy) {
        result = s.texel0;
        compareAlpha = wrapAndClamp(s.texel0).a;
    } else if (cycle == CycleTwo) {
        vec4 first = combinerFirstCycle(vec4(0.0), s);
        compareAlpha = wrapAndClamp(first).a;
        // A second-cycle colour c of "combined" reads the full 9-bit range.
        bool cSelectsCombined = (ccL & 31u) == 0u;
        vec4 low = vec4(vec3(cSelectsCombined ? WrapLowCombined : WrapLow), WrapLow);
        vec4 high = vec4(vec3(cSelectsCombined ? WrapHighCombined : WrapHigh), WrapHigh);
        vec4 combined = wrapNineBit(first, low, high);
        // The second cycle sees the texels the other way round.
        CombinerInputs swapped = s;
        swapped.texel0 = s.texel1;
        swapped.texel1 = s.texel0;
        result = combinerSecondCycle(combined, swapped);
    } else {
        result = combinerSecondCycle(vec4(0.0), s);
        compareAlpha = wrapAndClamp(result).a;
    }
    return wrapAndClamp(result);
}

#endif
