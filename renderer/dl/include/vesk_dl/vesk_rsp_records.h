#pragma once
// Records the RSP appends to a workload for the GPU-side vertex processor
// (viewports, fog, lights, look-at vectors) and the transform group that tells
// frame interpolation how to treat the matrices recorded under it.

#include <cstdint>

#include "hlsl/interop.h"

namespace interop {

// Screen units: pixels for x and y, the N64's depth units / 1024 for z.
struct RSPViewport {
    float3 scale;
    float3 translate;
};

struct RSPFog {
    float mul = 0.0f;
    float offset = 0.0f;
};

// A directional light turned by the extended view-projection, or a point light
// (position and attenuation bytes) when positional lighting applies.
struct RSPLight {
    float3 posDir;
    float3 col;
    float3 colc;
    uint32_t kc = 0;
    uint32_t kl = 0;
    uint32_t kq = 0;
};

struct RSPLookAt {
    float3 x;
    float3 y;
};

static_assert(sizeof(RSPViewport) == 24 && sizeof(RSPFog) == 8 && sizeof(RSPLight) == 48 && sizeof(RSPLookAt) == 24);

} // namespace interop

namespace Vesk {

// The default member values are those of a cleared stack entry. The meaning
// of the component values belongs to frame interpolation.
struct TransformGroup {
    // Matches the group across frames; 0xFFFFFFFF means no id.
    uint32_t matrixId = 0xFFFFFFFF;
    uint8_t decompose = 1;
    uint8_t positionInterpolation = 2;
    uint8_t rotationInterpolation = 2;
    uint8_t scaleInterpolation = 2;
    uint8_t skewInterpolation = 2;
    uint8_t perspectiveInterpolation = 2;
    uint8_t vertexInterpolation = 0;
    uint8_t texcoordInterpolation = 0;
    uint8_t tileInterpolation = 2;
    uint8_t lookAtInterpolation = 2;
    uint8_t ordering = 1;
    uint8_t aspectRatio = 0;
    // 1 lets a later edit-by-address command change the recorded group.
    uint8_t editable = 0;

    bool operator==(const TransformGroup&) const = default;
};

static_assert(sizeof(TransformGroup) == 20);

} // namespace Vesk
