// The N64 blender. The program never reads the target: where the formula
// needs the memory colour it outputs a colour and a weight w, and the
// pipeline's fixed-function blend completes it (the program outputs colour *
// w, the pipeline adds target * (1 - w), w from the second source's alpha).
#ifndef VESK_RASTER_BLENDER_GLSL
#define VESK_RASTER_BLENDER_GLSL

#include "raster_draw.glsl"

// Selector values: P and M 1 is the memory colour, A and B 3 is zero.
const uint BlendMemory = 1u;
const uint BlendZero = 3u;

struct BlenderInputs {
    vec3 blendColor;
    vec3 fogColor;
    float fogAlpha;
    float shadeAlpha;
    float combinedAlpha;
};


vec3 blenderColor(uint value, vec3 pixelColor, BlenderInputs s) {
    vec3 colour = vec3(1.0);
    if (value == 0u) {
        colour = pixelColor;
    } else if (value == 2u) {
        colour = s.blendColor;
    } else if (value == 3u) {
        colour = s.fogColor;
    }
    return colour;
}

float blenderAlpha(uint value, BlenderInputs s) {
    float alpha = 0.0;
    if (value == 0u) {
        alpha = s.combinedAlpha;
    } else if (value == 1u) {
        alpha = s.fogAlpha;
    } else if (value == 2u) {
        alpha = s.shadeAlpha;
    }
    return alpha;
}

float blenderWeightB(uint value, float a) {
    float weight = 0.0;
    if (value == 0u) {
        weight = 1.0 - a;
    } else if (value == 1u || value == 2u) {
        weight = 1.0;
    }
    return weight;
}

// The full formula of a cycle without memory, wrapped as the hardware's
// blender sums wrap.
vec3 blenderFormula(uint p, uint a, uint m, uint b, vec3 pixelColor, BlenderInputs s) {
    float weightA = blenderAlpha(a, s);
    float weightB = blenderWeightB(b, weightA);
    vec3 sum = blenderColor(p, pixelColor, s) * weightA + blenderColor(m, pixelColor, s) * weightB;
    const float modulus = 263.0 / 255.0;
    sum = sum - modulus * trunc(sum / modulus);
    return sum / max(weightA + weightB, 1.0 / 255.0);
}

bool blenderTrivial(uint p, uint a, uint m, uint b) {
    return a == BlendZero || b == BlendZero || (p == m && b == 0u);
}

// The blender's colour (rgb) and weight (a) for the combined colour C (alpha
// Ca in combined.a).
vec4 blend(vec4 combined, BlenderInputs s) {
    uint omL = RP_OML;
    uint omH = RP_OMH;
    uint flags = RP_FLAGS;
    uint cycle = cycleType(omH);
    bool forceBlend = flagSet(omL, 14u);
    uint blenderCase = (flags >> 5) & 3u;
    uint p1 = (omL >> 30) & 3u;
    uint a1 = (omL >> 26) & 3u;
    uint m1 = (omL >> 22) & 3u;
    uint b1 = (omL >> 18) & 3u;
    uint p2 = (omL >> 28) & 3u;
    uint a2 = (omL >> 24) & 3u;
    uint m2 = (omL >> 20) & 3u;
    uint b2 = (omL >> 16) & 3u;
    vec3 c = combined.rgb;

    // Decisions are single-assignment values so that the specialized programs
    // fold them. A trivial first cycle of two is deferred: its selector is
    // carried into the second cycle.
    bool firstFormula = !(cycle == CycleOne && !forceBlend);
    bool trivial1 = blenderTrivial(p1, a1, m1, b1);
    bool memory1 = p1 == BlendMemory || m1 == BlendMemory;
    bool deferred = cycle == CycleTwo && firstFormula && trivial1;
    uint pending = a1 == BlendZero ? m1 : p1;
    uint p = (deferred && p2 == 0u) ? pending : p2;
    uint m = (deferred && p2 != 0u && m2 == 0u) ? pending : m2;
    bool trivial2 = blenderTrivial(p, a2, m, b2);
    bool memory2 = p == BlendMemory || m == BlendMemory;

    vec4 result = vec4(c, 1.0);
    if (cycle == CycleCopy) {
        result = combined;
    } else if (blenderCase == 1u) {
        result = vec4(c, combined.a * combined.a);
    } else if (blenderCase == 2u) {
        result = vec4(blenderColor(p1, c, s), blenderAlpha(a1, s) * blenderAlpha(a2, s));
    } else if (blenderCase == 3u) {
        result = vec4(0.0);
    } else if (cycle != CycleFill) {
        vec4 first = vec4(0.0);
        if (!firstFormula) {
            first = p1 == BlendMemory ? vec4(0.0) : vec4(blenderColor(p1, c, s), 1.0);
        } else if (!trivial1 && !memory1) {
            first = vec4(blenderFormula(p1, a1, m1, b1, c, s), 1.0);
        } else if (!trivial1) {
            first = p1 == BlendMemory ? vec4(blenderColor(m1, c, s), 1.0 - blenderAlpha(a1, s))
                                      : vec4(blenderColor(p1, c, s), blenderAlpha(a1, s));
        } else if (cycle == CycleOne && !memory1) {
            first = vec4(blenderColor(pending, c, s), 1.0);
        }
        result = first;

        if (cycle == CycleTwo) {
            vec3 pixel = deferred ? c : first.rgb;
            if (!forceBlend) {
                result = p2 == BlendMemory ? vec4(first.rgb, 0.0) : vec4(blenderColor(p2, pixel, s), 1.0);
            } else if (!trivial2 && !memory2) {
                result = vec4(blenderFormula(p, a2, m, b2, pixel, s), 1.0);
            } else if (!trivial2) {
                result = p == BlendMemory ? vec4(blenderColor(m, pixel, s), 1.0 - blenderAlpha(a2, s))
                                          : vec4(blenderColor(p, pixel, s), blenderAlpha(a2, s));
            } else {
                result = memory2 ? vec4(first.rgb, 0.0) : vec4(blenderColor(a2 == BlendZero ? m : p, pixel, s), 1.0);
            }
        }
    }
    return result;
}

// Whether the pipeline blends the output with the target (the raster
// pipelines' blending rule over the blender fields).
bool blendsWithMemory(uint omL, uint cycle) {
    bool forceBlend = flagSet(omL, 14u);
    uint p1 = (omL >> 30) & 3u;
    uint a1 = (omL >> 26) & 3u;
    uint m1 = (omL >> 22) & 3u;
    uint b1 = (omL >> 18) & 3u;
    uint p2 = (omL >> 28) & 3u;
    uint a2 = (omL >> 24) & 3u;
    uint m2 = (omL >> 20) & 3u;
    uint b2 = (omL >> 16) & 3u;
    bool blends = false;
    if (cycle == CycleTwo) {
        blends = forceBlend ? ((a2 != BlendZero && p2 == BlendMemory) || (m2 == BlendMemory && b2 != BlendZero))
                            : p2 == BlendMemory;
    }
    if (!blends && cycle != CycleFill) {
        if (!forceBlend && cycle == CycleOne) {
            blends = p1 == BlendMemory;
        } else {
            blends = (p1 == BlendMemory && a1 != BlendZero) || (m1 == BlendMemory && b1 != BlendZero);
        }
    }
    return blends;
}

#endif
