/*
 * Implements the matrix helpers: element tests, constructors, projection parameters,
 * interpolation, the view-projection split, and a decomposition into rotation, scale, skew,
 * translation and perspective. A caller can decompose two matrices into DecomposedTransform, blend
 * them part by part with lerpTransforms, and rebuild the result with recomposeMatrix.
 */
#include "vesk_base/vesk_matrix.h"

#include <algorithm>
#include <cmath>

namespace Vesk {

namespace {

float fmaLerp(float a, float b, float t) { return std::fma(b - a, t, a); }

float3 lerp3(const float3& a, const float3& b, float t) {
    return {fmaLerp(a.x, b.x, t), fmaLerp(a.y, b.y, t), fmaLerp(a.z, b.z, t)};
}

float length3(const float3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

float dot3(const float3& a, const float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// NaN counts as zero, so recomposeMatrix skips a NaN skew instead of spreading it.
bool nonZero(float v) { return v != 0.0f && !std::isnan(v); }

} // namespace

float sqr(float x) { return x * x; }

bool matrixIsNaN(const float4x4& m) {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            if (std::isnan(m[i][j])) return true;
        }
    }
    return false;
}

float4x4 matrixScale(float s) { return matrixScale(float3(s, s, s)); }

float4x4 matrixScale(const float3& s) {
    float4x4 m = float4x4::identity();
    m[0][0] = s.x;
    m[1][1] = s.y;
    m[2][2] = s.z;
    return m;
}

float4x4 matrixTranslation(const float3& t) {
    float4x4 m = float4x4::identity();
    m[3] = float4(t, 1.0f);
    return m;
}

float3x3 matrixRotationX(float a) {
    float3x3 m = float3x3::identity();
    m[0][0] = std::cos(a);
    m[0][1] = -std::sin(a);
    m[1][0] = std::sin(a);
    m[1][1] = std::cos(a);
    return m;
}

float3x3 matrixRotationY(float a) {
    float3x3 m = float3x3::identity();
    m[0][0] = std::cos(a);
    m[0][2] = std::sin(a);
    m[2][0] = -std::sin(a);
    m[2][2] = std::cos(a);
    return m;
}

float3x3 matrixRotationZ(float a) {
    float3x3 m = float3x3::identity();
    m[1][1] = std::cos(a);
    m[1][2] = -std::sin(a);
    m[2][1] = std::sin(a);
    m[2][2] = std::cos(a);
    return m;
}

float3x3 extract3x3(const float4x4& m) {
    float3x3 r;
    for (int i = 0; i < 3; i++) r[i] = m[i].xyz();
    return r;
}

float3x3 rotationFrom3x3(const float3x3& m) {
    float3x3 r;
    // Each row is divided by its own length; a zero row gives infinities or NaN.
    for (int i = 0; i < 3; i++) r[i] = m[i] / length3(m[i]);
    return r;
}

float traceFrom3x3(const float3x3& m) { return m[0][0] + m[1][1] + m[2][2]; }

float matrixDifference(const float4x4& a, const float4x4& b) {
    float sum = 0.0f;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) sum += std::fabs(a[i][j] - b[i][j]);
    }
    return sum;
}

bool isMatrixAffine(const float4x4& m) {
    // With row vectors, column 3 holds the projective terms.
    return m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 1.0f;
}

bool isMatrixIdentity(const float4x4& m) { return m == float4x4::identity(); }

bool isMatrixViewProj(const float4x4& m) {
    const float w = m[3][3];
    // True when m[3][3] is at least 1e-6 from both 0 and 1: 0.5 passes, while 0 and 1 fail.
    return std::fabs(1.0f - w) >= 1e-6f && std::fabs(w) >= 1e-6f;
}

// The clamps use a less-than test so that a NaN passes unchanged.
float nearPlaneFromProj(const float4x4& p) {
    // With p[2][3] = -1 and p[3][3] = 0 this is p[3][2] / (p[2][2] - 1), and the far plane is
    // p[3][2] / (p[2][2] + 1).
    const float n = (p[3][3] + p[3][2]) / (p[2][2] + p[2][3]);
    return n < 1e-5f ? 1e-5f : n;
}

float farPlaneFromProj(const float4x4& p) {
    const float f = (p[3][2] - p[3][3]) / (p[2][2] - p[2][3]);
    return f < 1e-4f ? 1e-4f : f;
}

float fovFromProj(const float4x4& p) {
    // p[2][3] = -1 with p[1][1] = 1 gives 2 x atan(1), a right angle in radians.
    const float fov = 2.0f * std::atan(-p[2][3] / p[1][1]);
    return fov < 0.01f ? 0.01f : fov;
}

float pseudoRandom(uint32_t& state) {
    // A linear congruential step modulo 2^32; the low 24 bits over 2^24 give a value in [0, 1).
    state = state * 1664525u + 1013904223u;
    return float(state & 0xFFFFFFu) / 16777216.0f;
}

float3 barycentricCoordinates(float2 p, float2 a, float2 b, float2 c) {
    // With a = (0,0), b = (1,0), c = (0,1) and p = (0.25, 0.5): det = 1, wb = 0.25 and wc = 0.5,
    // which leaves 0.25 for a. A degenerate triangle makes det 0.
    const float det = a.y * c.x - a.y * b.x - b.y * c.x + b.y * a.x - c.y * a.x + c.y * b.x;
    const float wb = (c.x * a.y - c.y * a.x + (c.y - a.y) * p.x + (a.x - c.x) * p.y) / det;
    const float wc = (b.y * a.x - b.x * a.y + (a.y - b.y) * p.x + (b.x - a.x) * p.y) / det;
    return {wb, wc, 0.0f};
}

bool epsilonEqual(float a, float b) { return std::fabs(a - b) < EPS; }

float3 vecCombine(const float3& a, const float3& b, float sa, float sb) { return a * sa + b * sb; }

float3 vecScale(const float3& v, float s) { return v * s / length3(v); }

float4x4 lerpMatrix(const float4x4& a, const float4x4& b, float t) {
    float4x4 r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) r[i][j] = fmaLerp(a[i][j], b[i][j], t);
    }
    return r;
}

float4x4 lerpMatrix3x3(const float4x4& a, const float4x4& b, float t) {
    float4x4 r = b;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) r[i][j] = fmaLerp(a[i][j], b[i][j], t);
    }
    return r;
}

float4x4 lerpMatrixComponents(const float4x4& a, const float4x4& b, bool lerpTranslation, bool lerpRotation,
                              bool lerpPerspective, float t) {
    // Unselected parts come from b. Translation is row 3, columns 0-2, and perspective is column 3
    // in all four rows, so the two never overlap.
    float4x4 r = lerpRotation ? lerpMatrix3x3(a, b, t) : b;
    if (lerpTranslation) {
        for (int j = 0; j < 3; j++) r[3][j] = fmaLerp(a[3][j], b[3][j], t);
    }
    if (lerpPerspective) {
        for (int i = 0; i < 4; i++) r[i][3] = fmaLerp(a[i][3], b[i][3], t);
    }
    return r;
}

void matrixDecomposeViewProj(const float4x4& viewProj, float4x4& view, float4x4& proj) {
    // Assumes viewProj = view x proj, where proj sends view z to w = -z, so viewProj's column 3 is
    // minus view's column 2.
    view = float4x4::identity();
    proj = float4x4::identity();
    proj[2][3] = -1.0f;
    proj[3][3] = 0.0f;
    for (int i = 0; i < 4; i++) view[i][2] = -viewProj[i][3];
    // For a symmetric pure projection, both view[0][2] and viewProj[0][2] are 0. The 0/0 NaN then
    // triggers the fallback below, which returns the identity view with proj as given.
    proj[2][2] = viewProj[0][2] / view[0][2];
    // Solves viewProj[3][2] = view[3][2] x proj[2][2] + proj[3][2] for the depth offset.
    proj[3][2] = std::fma(-proj[2][2], view[3][2], viewProj[3][2]);
    // The X and Y scales are the lengths of the first three entries of columns 0 and 1; dividing
    // those columns by them gives view's columns 0 and 1.
    proj[0][0] =
        std::sqrt(viewProj[0][0] * viewProj[0][0] + viewProj[1][0] * viewProj[1][0] + viewProj[2][0] * viewProj[2][0]);
    proj[1][1] =
        std::sqrt(viewProj[0][1] * viewProj[0][1] + viewProj[1][1] * viewProj[1][1] + viewProj[2][1] * viewProj[2][1]);
    for (int i = 0; i < 4; i++) {
        view[i][0] = viewProj[i][0] / proj[0][0];
        view[i][1] = viewProj[i][1] / proj[1][1];
    }
    if (matrixIsNaN(view) || matrixIsNaN(proj)) {
        view = float4x4::identity();
        proj = viewProj;
    }
}

bool decomposeMatrix(const float4x4& m, quaternion& rotation, float3& scale, float3& skew, float3& translation,
                     float4& perspective, bool& mirrored) {
    if (std::fabs(m[3][3]) < EPS) {
        return false;
    }
    float4x4 n;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) n[i][j] = m[i][j] / m[3][3];
    }
    float4x4 p = n;
    p[0][3] = 0.0f;
    p[1][3] = 0.0f;
    p[2][3] = 0.0f;
    p[3][3] = 1.0f;
    // Since p's column 3 is (0,0,0,1), its determinant equals the upper 3x3's. Passing the test
    // means the rows are independent, so the scales divided by below are nonzero.
    if (std::fabs(hlsl::determinant(p)) < EPS) {
        return false;
    }

    // The projective column r must come back as P x perspective when the parts
    // are recomposed (P times a matrix whose column 3 is the perspective), so
    // the perspective is inverse(P) x r. Summing over the inverse's columns of
    // one row, not down a column, keeps that round trip exact for row vectors.
    float4 persp(0.0f, 0.0f, 0.0f, 1.0f);
    if (std::fabs(n[0][3]) >= EPS || std::fabs(n[1][3]) >= EPS || std::fabs(n[2][3]) >= EPS) {
        const float4 r(n[0][3], n[1][3], n[2][3], n[3][3]);
        const float4x4 inv = hlsl::inverse(p);
        for (int c = 0; c < 4; c++) {
            float sum = inv[c][0] * r[0];
            for (int k = 1; k < 4; k++) sum += inv[c][k] * r[k];
            persp[c] = sum;
        }
    }

    const float3 trans = n[3].xyz();
    float3 row[3] = {n[0].xyz(), n[1].xyz(), n[2].xyz()};
    float3 sc, sk;
    // Gram-Schmidt over the rows: each length is a scale, and the projections on earlier rows are
    // the skews. z couples rows 0-1, y rows 0-2 and x rows 1-2, each divided by the later row's
    // scale.
    sc.x = length3(row[0]);
    row[0] = row[0] / sc.x;
    sk.z = dot3(row[0], row[1]);
    row[1] = row[1] - row[0] * sk.z;
    sc.y = length3(row[1]);
    row[1] = row[1] / sc.y;
    sk.z /= sc.y;
    sk.y = dot3(row[0], row[2]);
    row[2] = row[2] - row[0] * sk.y;
    sk.x = dot3(row[1], row[2]);
    row[2] = row[2] - row[1] * sk.x;
    sc.z = length3(row[2]);
    row[2] = row[2] / sc.z;
    sk.y /= sc.z;
    sk.x /= sc.z;

    // A negative triple product is a reflection. Negating all three rows and scales leaves a
    // rotation and sets mirrored.
    const bool mirror = dot3(row[0], hlsl::cross(row[1], row[2])) < 0.0f;
    if (mirror) {
        sc = -sc;
        for (float3& r : row) r = -r;
    }

    float q[4];
    const float tr = row[0].x + row[1].y + row[2].z;
    // A positive trace keeps s large, so the division is well conditioned; the identity gives s =
    // 2 and q = (0,0,0,1). Otherwise the largest diagonal element picks the component solved
    // first.
    if (tr > 0.0f) {
        const float s = std::sqrt(tr + 1.0f);
        q[3] = 0.5f * s;
        const float f = 0.5f / s;
        q[0] = f * (row[1].z - row[2].y);
        q[1] = f * (row[2].x - row[0].z);
        q[2] = f * (row[0].y - row[1].x);
    } else {
        static constexpr int next[3] = {1, 2, 0};
        int i = row[1].y > row[0].x ? 1 : 0;
        if (row[2].z > row[i][i]) i = 2;
        const int j = next[i];
        const int k = next[j];
        const float s = std::sqrt(row[i][i] - row[j][j] - row[k][k] + 1.0f);
        q[i] = 0.5f * s;
        const float f = 0.5f / s;
        q[j] = f * (row[i][j] + row[j][i]);
        q[k] = f * (row[i][k] + row[k][i]);
        q[3] = f * (row[j][k] - row[k][j]);
    }

    rotation = quaternion(q[0], q[1], q[2], q[3]);
    scale = sc;
    skew = sk;
    translation = trans;
    perspective = persp;
    mirrored = mirror;
    return true;
}

float4x4 recomposeMatrix(const quaternion& rotation, const float3& scale, const float3& skew, const float3& translation,
                         const float4& perspective) {
    // Each factor is pre-multiplied, giving S x Kz x Ky x Kx x R x T x P: a row vector is scaled,
    // skewed, rotated, translated, then given its perspective.
    float4x4 m = float4x4::identity();
    for (int i = 0; i < 4; i++) m[i][3] = perspective[i];
    m = hlsl::mul(matrixTranslation(translation), m);

    const float x = rotation.x, y = rotation.y, z = rotation.z, w = rotation.w;
    float4x4 r = float4x4::identity();
    r[0] = {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + z * w), 2.0f * (x * z - y * w), 0.0f};
    r[1] = {2.0f * (x * y - z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + x * w), 0.0f};
    r[2] = {2.0f * (x * z + y * w), 2.0f * (y * z - x * w), 1.0f - 2.0f * (x * x + y * y), 0.0f};
    m = hlsl::mul(r, m);

    // Each skew goes back where decomposeMatrix measured it: x couples rows 2 and 1, y rows 2 and
    // 0, z rows 1 and 0.
    if (nonZero(skew.x)) {
        float4x4 k = float4x4::identity();
        k[2][1] = skew.x;
        m = hlsl::mul(k, m);
    }
    if (nonZero(skew.y)) {
        float4x4 k = float4x4::identity();
        k[2][0] = skew.y;
        m = hlsl::mul(k, m);
    }
    if (nonZero(skew.z)) {
        float4x4 k = float4x4::identity();
        k[1][0] = skew.z;
        m = hlsl::mul(k, m);
    }
    return hlsl::mul(matrixScale(scale), m);
}

DecomposedTransform::DecomposedTransform(const float4x4& m) {
    valid = decomposeMatrix(m, rotation, scale, skew, translation, perspective, mirrored);
}

DecomposedTransform lerpTransforms(const DecomposedTransform& a, const DecomposedTransform& b, float t,
                                   bool lerpTranslation, bool lerpRotation, bool lerpScale, bool lerpSkew,
                                   bool lerpPerspective, bool useSlerp) {
    DecomposedTransform r = b;
    if (lerpTranslation) r.translation = lerp3(a.translation, b.translation, t);
    if (lerpScale) r.scale = lerp3(a.scale, b.scale, t);
    if (lerpSkew) r.skew = lerp3(a.skew, b.skew, t);
    if (lerpPerspective) {
        for (int i = 0; i < 4; i++) r.perspective[i] = fmaLerp(a.perspective[i], b.perspective[i], t);
    }
    if (lerpRotation) {
        const float4 qa = a.rotation.xyzw();
        float4 qb = b.rotation.xyzw();
        const auto dot4 = [](const float4& u, const float4& v) {
            return (u.x * v.x + u.y * v.y) + (u.z * v.z + u.w * v.w);
        };
        // q and -q are the same rotation; flipping qb when the dot is not positive blends along
        // the shorter arc.
        if (dot4(qa, qb) <= 0.0f) qb = -qb;
        float f = t;
        // Slerp only changes the factor to sin(t x theta) / sin(theta), or t when sin(theta) is 0;
        // the blend itself stays linear and is renormalized.
        if (useSlerp) {
            const float c = std::clamp(dot4(qa, qb), -1.0f, 1.0f);
            const float theta = std::acos(c);
            const float u = 1.0f - (1.0f - t);
            const float sinTheta = std::sin(theta);
            f = sinTheta == 0.0f ? u : std::sin(u * theta) / sinTheta;
        }
        float4 q;
        for (int i = 0; i < 4; i++) q[i] = fmaLerp(qa[i], qb[i], f);
        const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        r.rotation = quaternion(q / len);
    }
    // The result is marked valid and not mirrored, whatever the inputs carry.
    r.mirrored = false;
    r.valid = true;
    return r;
}

} // namespace Vesk
