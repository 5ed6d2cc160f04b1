#pragma once
// Row-major square matrices used with row vectors: a point transforms as
// v' = mul(v, M), translation lives in row 3, and mul(A, B) applies A first.
// m[i][j] is row i, column j.

#include "hlsl/vector.h"

namespace hlsl {

template <int N>
struct mat {
    vec<float, N> rows[N]{};

    constexpr mat() = default;
    constexpr vec<float, N>& operator[](int i) { return rows[i]; }
    constexpr const vec<float, N>& operator[](int i) const { return rows[i]; }

    static constexpr mat identity() {
        mat m;
        for (int i = 0; i < N; i++) m.rows[i][i] = 1.0f;
        return m;
    }
};

using float3x3 = mat<3>;
using float4x4 = mat<4>;

static_assert(sizeof(float3x3) == 36 && sizeof(float4x4) == 64);

constexpr float4x4 float4x4_rows(const float4& r0, const float4& r1, const float4& r2, const float4& r3) {
    float4x4 m;
    m.rows[0] = r0;
    m.rows[1] = r1;
    m.rows[2] = r2;
    m.rows[3] = r3;
    return m;
}

template <int N>
constexpr bool operator==(const mat<N>& a, const mat<N>& b) {
    for (int i = 0; i < N; i++) {
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

// Row vector times matrix.
template <int N>
constexpr vec<float, N> mul(const vec<float, N>& v, const mat<N>& m) {
    vec<float, N> r;
    for (int j = 0; j < N; j++) {
        float s = v[0] * m[0][j];
        for (int k = 1; k < N; k++) s += v[k] * m[k][j];
        r[j] = s;
    }
    return r;
}

template <int N>
constexpr mat<N> mul(const mat<N>& a, const mat<N>& b) {
    mat<N> r;
    for (int i = 0; i < N; i++) r[i] = mul(a[i], b);
    return r;
}

template <int N>
constexpr mat<N> transpose(const mat<N>& m) {
    mat<N> r;
    for (int i = 0; i < N; i++) {
        for (int j = 0; j < N; j++) r[j][i] = m[i][j];
    }
    return r;
}

float determinant(const float3x3& m);
float determinant(const float4x4& m);
// The inverse of a singular matrix holds infinities or NaNs; callers that can
// meet one test the determinant first.
float4x4 inverse(const float4x4& m);

} // namespace hlsl
