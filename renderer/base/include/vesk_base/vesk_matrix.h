#pragma once
// The renderer's matrix helpers over the HLSL-style types: classification of the
// matrices a game loads, the view-projection split, simple constructors,
// projection parameters, interpolation, and the decomposition of a matrix into
// rotation, scale, skew, translation and perspective with its inverse.
// Matrices are row-major and used with row vectors (v' = v x M). All arithmetic
// is single precision; the a + (b - a) * t interpolations are fused.

#include <cstdint>

#include "hlsl/matrix.h"
#include "hlsl/quaternion.h"

namespace Vesk {

using hlsl::float2;
using hlsl::float3;
using hlsl::float3x3;
using hlsl::float4;
using hlsl::float4x4;
using hlsl::quaternion;

inline constexpr float EPS = 1.1920929e-07f;

float sqr(float x);
bool matrixIsNaN(const float4x4& m);
float4x4 matrixScale(float s);
float4x4 matrixScale(const float3& s);
float4x4 matrixTranslation(const float3& t);
// The axis letters are historical: X turns the X-Y plane and Z the Y-Z plane;
// the free camera relies on the Y and Z forms as they are.
float3x3 matrixRotationX(float a);
float3x3 matrixRotationY(float a);
float3x3 matrixRotationZ(float a);
float3x3 extract3x3(const float4x4& m);
float3x3 rotationFrom3x3(const float3x3& m);
float traceFrom3x3(const float3x3& m);
float matrixDifference(const float4x4& a, const float4x4& b);
bool isMatrixAffine(const float4x4& m);
bool isMatrixIdentity(const float4x4& m);
bool isMatrixViewProj(const float4x4& m);
float nearPlaneFromProj(const float4x4& p);
float farPlaneFromProj(const float4x4& p);
float fovFromProj(const float4x4& p);
float pseudoRandom(uint32_t& state);
// (weight of b, weight of c, 0); the weight of a is one minus the two.
float3 barycentricCoordinates(float2 p, float2 a, float2 b, float2 c);
bool epsilonEqual(float a, float b);
float3 vecCombine(const float3& a, const float3& b, float sa, float sb);
float3 vecScale(const float3& v, float s);
float4x4 lerpMatrix(const float4x4& a, const float4x4& b, float t);
float4x4 lerpMatrix3x3(const float4x4& a, const float4x4& b, float t);
float4x4 lerpMatrixComponents(const float4x4& a, const float4x4& b, bool lerpTranslation, bool lerpRotation,
                              bool lerpPerspective, float t);
// Splits a combined matrix assuming a symmetric perspective with w = -z. When
// the split meets a NaN, view becomes the identity and proj the input.
void matrixDecomposeViewProj(const float4x4& viewProj, float4x4& view, float4x4& proj);
// Outputs are written only when it returns true.
bool decomposeMatrix(const float4x4& m, quaternion& rotation, float3& scale, float3& skew, float3& translation,
                     float4& perspective, bool& mirrored);
float4x4 recomposeMatrix(const quaternion& rotation, const float3& scale, const float3& skew, const float3& translation,
                         const float4& perspective);

struct DecomposedTransform {
    quaternion rotation;
    float3 scale;
    float3 skew;
    float3 translation;
    float4 perspective;
    bool mirrored = false;
    bool valid = false;

    DecomposedTransform() = default;
    explicit DecomposedTransform(const float4x4& m);
};

DecomposedTransform lerpTransforms(const DecomposedTransform& a, const DecomposedTransform& b, float t,
                                   bool lerpTranslation, bool lerpRotation, bool lerpScale, bool lerpSkew,
                                   bool lerpPerspective, bool useSlerp);

} // namespace Vesk
