/*
 * Checks the hlsl math types against hand-computed values. It covers lane-wise vector arithmetic
 * and geometry, and row-vector matrix products with translation in row three. It tests inverse,
 * determinant and transpose on one fixed matrix, and the byte sizes of the packed interop types.
 */
#include <gtest/gtest.h>

#include "hlsl/interop.h"
#include "hlsl/matrix.h"
#include "hlsl/quaternion.h"

using namespace hlsl;

namespace {

// The last column is 0, 0, 0, 1, so the determinant is that of the upper 3×3: 2·12 + 1·(0 − 3) =
// 21.
float4x4 sample_matrix() { return float4x4_rows({2, 0, 1, 0}, {0, 3, 0, 0}, {1, 0, 4, 0}, {5, -6, 7, 1}); }

} // namespace

TEST(HlslVector, LanewiseOperationsAndGeometry) {
    const float3 a{1, 2, 3}, b{4, 5, 6};
    EXPECT_EQ(a + b, float3(5, 7, 9));
    EXPECT_EQ(b - a, float3(3, 3, 3));
    EXPECT_EQ(a * 2.0f, float3(2, 4, 6));
    EXPECT_EQ(2.0f * a, float3(2, 4, 6));
    EXPECT_EQ(b / a, float3(4, 2.5f, 2));
    EXPECT_EQ(-a, float3(-1, -2, -3));
    EXPECT_FLOAT_EQ(dot(a, b), 32.0f);
    EXPECT_EQ(cross(float3(1, 0, 0), float3(0, 1, 0)), float3(0, 0, 1));
    EXPECT_FLOAT_EQ(length(float2(3, 4)), 5.0f);
    EXPECT_EQ(min(a, float3(0, 5, 3)), float3(0, 2, 3));
    EXPECT_EQ(max(a, float3(0, 5, 3)), float3(1, 5, 3));
    EXPECT_EQ(lerp(float4(0, 0, 0, 0), float4(2, 4, 6, 8), 0.5f), float4(1, 2, 3, 4));
}

TEST(HlslMatrix, RowVectorsPickUpTranslationFromRowThree) {
    float4x4 t = float4x4::identity();
    t[3] = {10, 20, 30, 1};
    EXPECT_EQ(mul(float4(1, 2, 3, 1), t), float4(11, 22, 33, 1));
    float4x4 s = float4x4::identity();
    s[0][0] = 2;
    // Scale first, then translate: the left factor applies first.
    EXPECT_EQ(mul(float4(1, 0, 0, 1), mul(s, t)), float4(12, 20, 30, 1));
    // Here translation comes first, and the scale then doubles x of both the point and the offset:
    // (1 + 10) · 2 = 22.
    EXPECT_EQ(mul(float4(1, 0, 0, 1), mul(t, s)), float4(22, 20, 30, 1));
}

TEST(HlslMatrix, InverseAndDeterminant) {
    const float4x4 m = sample_matrix();
    EXPECT_FLOAT_EQ(determinant(m), 21.0f);
    const float4x4 p = mul(m, inverse(m));
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) EXPECT_NEAR(p[i][j], i == j ? 1.0f : 0.0f, 1e-6f) << i << "," << j;
    }
    float3x3 r;
    r[0] = {0, 1, 0};
    r[1] = {1, 0, 0};
    r[2] = {0, 0, 1};
    EXPECT_FLOAT_EQ(determinant(r), -1.0f);
    EXPECT_EQ(transpose(transpose(m)), m);
    EXPECT_EQ(transpose(m)[0][3], 5.0f);
}

TEST(HlslInterop, PackedSizes) {
    struct Record {
        interop::float3 a;
        float b;
        interop::float3 c;
    };
    // Three fields of 12 + 4 + 12 bytes with no padding show that interop::float3 needs no 16-byte
    // alignment.
    static_assert(sizeof(Record) == 28);
    static_assert(sizeof(interop::float3) == 12);
    static_assert(sizeof(quaternion) == 16);
    EXPECT_EQ(quaternion::identity().w, 1.0f);
}
