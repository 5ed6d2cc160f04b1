/*
 * Checks that a 4x4 float matrix splits into rotation, scale, skew, translation and perspective.
 * The parts are compared with a double-precision reference, and recomposing them must give back
 * the matrix divided by its w. Test matrices come from `build`, which multiplies double factors
 * and rounds to float only once. Rows hold the linear part, row 3 holds translation and column 3
 * holds perspective. Further tests cover failing inputs, short-arc interpolation, the
 * view/projection split, the matrix classifiers and the small helpers.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

#include "vesk_base/vesk_matrix.h"

using namespace Vesk;

namespace {

// Double-precision reference of the decomposition, written independently from
// the textbook method (normalise, remove perspective by the inverse, Gram-Schmidt,
// quaternion from the rotation rows) to check the single-precision code.
using D4 = std::array<std::array<double, 4>, 4>;

// Parts in the same layout as DecomposedTransform, with the quaternion stored as x, y, z, w. When
// ok stays false, every other field keeps its zero start value.
struct RefParts {
    bool ok = false;
    double q[4]{}, scale[3]{}, skew[3]{}, translation[3]{}, perspective[4]{};
    bool mirrored = false;
};

// Widens each element one by one, so the reference works on exactly the float values under test.
D4 toD(const float4x4& m) {
    D4 d;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) d[i][j] = m[i][j];
    return d;
}

// Gauss-Jordan elimination with partial pivoting. `a` is taken by value, so the caller's matrix is
// left alone. The result is false when a pivot is below 1e-300, and `inv` is then only partly
// reduced.
bool invertD(D4 a, D4& inv) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) inv[i][j] = i == j;
    for (int c = 0; c < 4; c++) {
        // Picks the row, from c down, with the largest magnitude in column c. This keeps the
        // divisor as far from zero as the column allows.
        int p = c;
        for (int r = c + 1; r < 4; r++)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        if (std::fabs(a[p][c]) < 1e-300) return false;
        // Each row operation is applied to `inv` as well, so `inv` collects the product of all
        // operations, which is the inverse once `a` becomes identity.
        std::swap(a[p], a[c]);
        std::swap(inv[p], inv[c]);
        const double s = a[c][c];
        for (int j = 0; j < 4; j++) {
            a[c][j] /= s;
            inv[c][j] /= s;
        }
        // Eliminates column c from the rows above as well as below, so no back-substitution pass
        // is needed.
        for (int r = 0; r < 4; r++) {
            if (r == c) continue;
            const double f = a[r][c];
            for (int j = 0; j < 4; j++) {
                a[r][j] -= f * a[c][j];
                inv[r][j] -= f * inv[c][j];
            }
        }
    }
    return true;
}

// Cofactor expansion along the first row. A negative result means the three rows form a
// reflection.
double det3(const double r[3][3]) {
    return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
           r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
}

RefParts referenceDecompose(const float4x4& mf) {
    RefParts out;
    D4 n = toD(mf);
    // A w near zero cannot be divided out, so the reference fails, as DecomposedTransform does for
    // the zero-w case in DecomposeSpecialCases.
    if (std::fabs(n[3][3]) < EPS) return out;
    const double w = n[3][3];
    // Every element is divided by w. For the case built with pw 0.5, scale 4 becomes 8 and
    // translation (100, 200, 300) becomes (200, 400, 600).
    for (auto& row : n)
        for (double& v : row) v /= w;
    // `p` is the matrix with its perspective column replaced by (0, 0, 0, 1). It serves both for
    // the singularity check and for solving for the perspective.
    D4 p = n;
    p[0][3] = p[1][3] = p[2][3] = 0;
    p[3][3] = 1;
    double r3[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) r3[i][j] = p[i][j];
    // A singular linear part, such as a zero scale on one axis, fails here.
    if (std::fabs(det3(r3)) < EPS) return out;
    // Without perspective terms the result stays (0, 0, 0, 1).
    out.perspective[3] = 1;
    if (std::fabs(n[0][3]) >= EPS || std::fabs(n[1][3]) >= EPS || std::fabs(n[2][3]) >= EPS) {
        D4 inv;
        // det(p) equals det3(r3), which passed the check above, so the inversion succeeds here.
        invertD(p, inv);
        const double r[4] = {n[0][3], n[1][3], n[2][3], n[3][3]};
        // perspective[c] is the sum over k of inv[c][k] * r[k], that is, the inverse of `p`
        // applied to the matrix's column 3.
        for (int c = 0; c < 4; c++) {
            out.perspective[c] = 0;
            for (int k = 0; k < 4; k++) out.perspective[c] += inv[c][k] * r[k];
        }
    }
    for (int i = 0; i < 3; i++) out.translation[i] = n[3][i];
    double row[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) row[i][j] = n[i][j];
    auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    auto len = [&](const double* a) { return std::sqrt(dot(a, a)); };
    // Gram-Schmidt on the rows. The length of row 0 is the X scale, and row 0 is then made unit
    // length.
    out.scale[0] = len(row[0]);
    for (double& v : row[0]) v /= out.scale[0];
    // The XY shear is the projection of row 1 on row 0. It is removed from row 1, then divided by
    // the Y scale once that scale is known.
    out.skew[2] = dot(row[0], row[1]);
    for (int j = 0; j < 3; j++) row[1][j] -= row[0][j] * out.skew[2];
    out.scale[1] = len(row[1]);
    for (double& v : row[1]) v /= out.scale[1];
    out.skew[2] /= out.scale[1];
    // The XZ and YZ shears are removed from row 2 in turn, and both are divided by the Z scale
    // afterwards.
    out.skew[1] = dot(row[0], row[2]);
    for (int j = 0; j < 3; j++) row[2][j] -= row[0][j] * out.skew[1];
    out.skew[0] = dot(row[1], row[2]);
    for (int j = 0; j < 3; j++) row[2][j] -= row[1][j] * out.skew[0];
    out.scale[2] = len(row[2]);
    for (double& v : row[2]) v /= out.scale[2];
    out.skew[1] /= out.scale[2];
    out.skew[0] /= out.scale[2];
    // Orthonormal rows with a negative determinant are a reflection. Negating all scales and rows
    // leaves a proper rotation, which is why the X mirror decomposes as scale (-1, -1, -1).
    out.mirrored = det3(row) < 0;
    if (out.mirrored) {
        for (int i = 0; i < 3; i++) {
            out.scale[i] = -out.scale[i];
            for (double& v : row[i]) v = -v;
        }
    }
    // With a positive trace, w is derived first. Otherwise the largest diagonal entry is used so
    // that s stays away from zero. For the identity: tr 3, s 2, w 1, x = y = z = 0. For the mirror
    // after negation, diag(1, -1, -1): tr -1, i 0, s 2, giving (1, 0, 0, 0).
    const double tr = row[0][0] + row[1][1] + row[2][2];
    if (tr > 0) {
        const double s = std::sqrt(tr + 1);
        out.q[3] = 0.5 * s;
        out.q[0] = (row[1][2] - row[2][1]) * 0.5 / s;
        out.q[1] = (row[2][0] - row[0][2]) * 0.5 / s;
        out.q[2] = (row[0][1] - row[1][0]) * 0.5 / s;
    } else {
        int i = row[1][1] > row[0][0] ? 1 : 0;
        if (row[2][2] > row[i][i]) i = 2;
        const int j = (i + 1) % 3, k = (j + 1) % 3;
        const double s = std::sqrt(row[i][i] - row[j][j] - row[k][k] + 1);
        out.q[i] = 0.5 * s;
        out.q[j] = (row[i][j] + row[j][i]) * 0.5 / s;
        out.q[k] = (row[i][k] + row[k][i]) * 0.5 / s;
        out.q[3] = (row[j][k] - row[k][j]) * 0.5 / s;
    }
    out.ok = true;
    return out;
}

// A matrix built as scale x skew x rotation x translation x perspective in double.
float4x4 build(double sx, double sy, double sz, double kxy, double ax, double ay, double tx, double ty, double tz,
               double px, double py, double pz, double pw) {
    // Every factor starts as identity and then receives only its own entries.
    D4 s{}, k{}, rx{}, ry{}, t{}, p{};
    for (int i = 0; i < 4; i++) s[i][i] = k[i][i] = rx[i][i] = ry[i][i] = t[i][i] = p[i][i] = 1;
    s[0][0] = sx;
    s[1][1] = sy;
    s[2][2] = sz;
    k[1][0] = kxy;
    // Rotation about X by `ax` radians, and below it rotation about Y by `ay`. For the product of
    // the two, the trace is cos ay + cos ax + cos ax cos ay, so an ax of 2.8 gives a negative
    // trace and exercises the largest-diagonal branch.
    rx[1][1] = std::cos(ax);
    rx[1][2] = std::sin(ax);
    rx[2][1] = -std::sin(ax);
    rx[2][2] = std::cos(ax);
    ry[0][0] = std::cos(ay);
    ry[0][2] = -std::sin(ay);
    ry[2][0] = std::sin(ay);
    ry[2][2] = std::cos(ay);
    t[3][0] = tx;
    t[3][1] = ty;
    t[3][2] = tz;
    // Perspective goes in column 3, with pw at the corner. Because p's upper 3x3 is identity, p
    // leaves the linear part and the translation untouched and only sets column 3.
    p[0][3] = px;
    p[1][3] = py;
    p[2][3] = pz;
    p[3][3] = pw;
    auto mulD = [](const D4& a, const D4& b) {
        D4 r{};
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                for (int c = 0; c < 4; c++) r[i][j] += a[i][c] * b[c][j];
        return r;
    };
    // The product runs left to right, with row vectors transformed by s first and p last.
    const D4 m = mulD(mulD(mulD(mulD(mulD(s, k), rx), ry), t), p);
    float4x4 f;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) f[i][j] = float(m[i][j]);
    return f;
}

// Compares every element and streams the failing row and column.
void expectNearMatrix(const float4x4& a, const float4x4& b, float tolerance) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_NEAR(a[i][j], b[i][j], tolerance) << i << "," << j;
}

} // namespace

TEST(VeskMatrix, DecomposeMatchesDoubleReferenceAndRecomposes) {
    const float4x4 mirror = matrixScale(float3(-1, 1, 1));
    const float4x4 cases[] = {
        float4x4::identity(),
        mirror,
        build(2, 3, 0.5, 0, 0.3, -1.1, 10, -20, 30, 0, 0, 0, 1),
        build(1.5, 1, 2, 0.25, 2.8, 0.4, -5, 6, 7, 0, 0, 0, 1),
        build(-2, 1, 1, 0, 0.7, 2.9, 1, 2, 3, 0, 0, 0, 1),
        build(1, 1, 1, 0, 3.0, 0.1, 0, 0, 4, 0.1, -0.2, 0.5, 2),
        build(4, 4, 4, 0, 1.2, 1.3, 100, 200, 300, 0, 0, 0, 0.5),
    };
    for (size_t c = 0; c < std::size(cases); c++) {
        SCOPED_TRACE(c);
        const RefParts ref = referenceDecompose(cases[c]);
        ASSERT_TRUE(ref.ok);
        const DecomposedTransform d(cases[c]);
        ASSERT_TRUE(d.valid);
        EXPECT_EQ(d.mirrored, ref.mirrored);
        // The tolerances are absolute for rotation, skew and perspective. Scale and translation
        // get relative terms because translations reach 600.
        for (int i = 0; i < 4; i++) EXPECT_NEAR(d.rotation.xyzw()[i], ref.q[i], 2e-5);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(d.scale[i], ref.scale[i], 2e-5 * std::fabs(ref.scale[i]) + 1e-6);
            EXPECT_NEAR(d.skew[i], ref.skew[i], 2e-5);
            EXPECT_NEAR(d.translation[i], ref.translation[i], 2e-5 * std::fabs(ref.translation[i]) + 1e-6);
        }
        for (int i = 0; i < 4; i++) EXPECT_NEAR(d.perspective[i], ref.perspective[i], 2e-5);
        // Decomposition normalises by w, so recomposition is compared with the matrix divided by
        // its own w.
        float4x4 normalised = cases[c];
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) normalised[i][j] /= cases[c][3][3];
        // The tolerance grows with the normalised Z translation, the largest entry among the
        // cases.
        expectNearMatrix(recomposeMatrix(d.rotation, d.scale, d.skew, d.translation, d.perspective), normalised,
                         2e-4f * (1.0f + std::fabs(normalised[3][2])));
    }
}

TEST(VeskMatrix, DecomposeSpecialCases) {
    const DecomposedTransform identity(float4x4::identity());
    EXPECT_TRUE(identity.valid);
    // These comparisons are exact: identity takes the positive-trace path, where each quaternion
    // term is exact.
    EXPECT_EQ(identity.rotation, quaternion(0, 0, 0, 1));
    EXPECT_EQ(identity.scale, float3(1, 1, 1));
    EXPECT_EQ(identity.perspective, float4(0, 0, 0, 1));
    EXPECT_FALSE(identity.mirrored);
    EXPECT_EQ(
        recomposeMatrix(identity.rotation, identity.scale, identity.skew, identity.translation, identity.perspective),
        float4x4::identity());

    const float4x4 mirror = matrixScale(float3(-1, 1, 1));
    const DecomposedTransform m(mirror);
    EXPECT_TRUE(m.mirrored);
    // A mirror on X alone comes back as scale (-1, -1, -1) with a half turn about X. diag(-1, -1,
    // -1) times diag(1, -1, -1) gives back diag(-1, 1, 1).
    EXPECT_EQ(m.scale, float3(-1, -1, -1));
    EXPECT_EQ(m.rotation, quaternion(1, 0, 0, 0));
    EXPECT_EQ(recomposeMatrix(m.rotation, m.scale, m.skew, m.translation, m.perspective), mirror);

    float4x4 noW = float4x4::identity();
    noW[3][3] = 0;
    // A zero w and a zero Y scale both fail. The failed result has zeroed fields, including the
    // rotation's w and the perspective's w.
    const float4x4 failing[] = {noW, matrixScale(float3(1, 0, 1))};
    for (const float4x4& f : failing) {
        const DecomposedTransform d(f);
        EXPECT_FALSE(d.valid);
        EXPECT_EQ(d.scale, float3(0, 0, 0));
        EXPECT_EQ(d.rotation, quaternion(0, 0, 0, 0));
        EXPECT_EQ(d.perspective, float4(0, 0, 0, 0));
    }
}

TEST(VeskMatrix, LerpTransformsTakesTheShortArc) {
    DecomposedTransform a(build(1, 1, 1, 0, 0.8, 0.2, 0, 0, 0, 0, 0, 0, 1));
    DecomposedTransform b = a;
    // -q is the same orientation as q. Taking the short arc must therefore give ±a's quaternion at
    // every t, so the values are compared in absolute value.
    b.rotation = quaternion(-a.rotation.xyzw());
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        for (bool slerp : {false, true}) {
            const DecomposedTransform r = lerpTransforms(a, b, t, true, true, true, true, true, slerp);
            EXPECT_TRUE(r.valid);
            for (int i = 0; i < 4; i++)
                EXPECT_NEAR(std::fabs(r.rotation.xyzw()[i]), std::fabs(a.rotation.xyzw()[i]), 1e-6);
        }
    }
    DecomposedTransform c = a;
    c.translation = float3(10, 20, 30);
    c.mirrored = true;
    // The first flag turns on translation interpolation. mirrored is not interpolated: at t 0.5 it
    // keeps a's false.
    const DecomposedTransform half = lerpTransforms(a, c, 0.5f, true, false, false, false, false, false);
    EXPECT_EQ(half.translation, float3(5, 10, 15));
    EXPECT_FALSE(half.mirrored);
    // With that flag off, the result takes the second transform's translation.
    EXPECT_EQ(lerpTransforms(a, c, 0.5f, false, false, false, false, false, false).translation, c.translation);
}

TEST(VeskMatrix, ViewProjSplitAndNaNFallback) {
    // A view turned about Y and moved, times a symmetric perspective. The split
    // needs the view's column 2 to reach row 0, which the turn provides.
    float4x4 proj = float4x4::identity();
    proj[0][0] = 1.5f;
    proj[1][1] = 2.0f;
    proj[2][2] = -1.01f;
    proj[2][3] = -1.0f;
    // proj[2][3] of -1 makes clip w equal to -z, and proj[3][3] is 0. The FOV check follows 2
    // atan(1 / proj[1][1]): here 2 atan(0.5).
    proj[3][2] = -0.201f;
    proj[3][3] = 0.0f;
    float4x4 turn = float4x4::identity();
    turn[0][0] = std::cos(0.5f);
    turn[0][2] = -std::sin(0.5f);
    turn[2][0] = std::sin(0.5f);
    turn[2][2] = std::cos(0.5f);
    const float4x4 view = hlsl::mul(turn, matrixTranslation(float3(1, 2, -5)));
    const float4x4 viewProj = hlsl::mul(view, proj);
    float4x4 v, p;
    matrixDecomposeViewProj(viewProj, v, p);
    expectNearMatrix(p, proj, 1e-5f);
    expectNearMatrix(v, view, 1e-5f);
    EXPECT_NEAR(fovFromProj(proj), 2.0f * std::atan(0.5f), 1e-6f);

    // A zero matrix gives an identity view and a zero projection.
    const float4x4 zero{};
    matrixDecomposeViewProj(zero, v, p);
    EXPECT_EQ(v, float4x4::identity());
    EXPECT_EQ(p, zero);
}

TEST(VeskMatrix, ClassificationAndSmallHelpers) {
    float4x4 m = float4x4::identity();
    EXPECT_TRUE(isMatrixIdentity(m));
    EXPECT_TRUE(isMatrixAffine(m));
    // -0.0 compares equal to 0, so identity still holds.
    m[0][1] = -0.0f;
    EXPECT_TRUE(isMatrixIdentity(m));
    struct ViewProjCase {
        float w;
        bool viewProj;
    } cases[] = {{1.0f, false}, {0.0f, false}, {0.5f, true}, {1.0f - 1e-7f, false}};
    for (const ViewProjCase& c : cases) {
        m[3][3] = c.w;
        EXPECT_EQ(isMatrixViewProj(m), c.viewProj) << c.w;
    }
    // After the loop w is 1 - 1e-7, and that alone is enough for isMatrixAffine to return false.
    EXPECT_FALSE(isMatrixAffine(m));

    uint32_t state = 0;
    // From state 0 the new state is 1013904223, which is 0x3C6EF35F. The result is its low 24 bits
    // over 2^24.
    EXPECT_EQ(pseudoRandom(state), float(0x6EF35F) / 16777216.0f);
    EXPECT_EQ(state, 1013904223u);

    float4x4 p{};
    p[1][1] = 1;
    p[2][3] = -1;
    // p[1][1] of 1 gives 2 atan(1), which is pi / 2. A negative entry gives the 0.01 fallback.
    EXPECT_FLOAT_EQ(fovFromProj(p), std::numbers::pi_v<float> / 2);
    p[1][1] = -1;
    EXPECT_EQ(fovFromProj(p), 0.01f);

    const float2 a(0, 0), b(4, 0), c(0, 4);
    // The first two components are the weights of b and c. The third is 0 at all three corners.
    EXPECT_EQ(barycentricCoordinates(a, a, b, c), float3(0, 0, 0));
    EXPECT_EQ(barycentricCoordinates(b, a, b, c), float3(1, 0, 0));
    EXPECT_EQ(barycentricCoordinates(c, a, b, c), float3(0, 1, 0));

    // Three diagonal entries each differ by 1, giving 3.
    EXPECT_EQ(matrixDifference(float4x4::identity(), matrixScale(2.0f)), 3.0f);
    EXPECT_EQ(lerpMatrix(matrixScale(0.0f), matrixScale(2.0f), 0.5f), matrixScale(1.0f));
    const float4x4 moved =
        lerpMatrixComponents(float4x4::identity(), matrixTranslation(float3(2, 4, 6)), true, false, false, 0.5f);
    EXPECT_EQ(moved, matrixTranslation(float3(1, 2, 3)));
    EXPECT_EQ(matrixRotationX(0.0f)[0][0], 1.0f);
    EXPECT_NEAR(matrixRotationZ(std::numbers::pi_v<float> / 2)[2][1], 1.0f, 1e-7f);
    // (3, 0, 4) has length 5 and is rescaled to length 10.
    EXPECT_EQ(vecScale(float3(3, 0, 4), 10.0f), float3(6, 0, 8));
    // The tolerance lies between 1e-8 and 2.5e-7.
    EXPECT_TRUE(epsilonEqual(1.0f, 1.0f + 1e-8f));
    EXPECT_FALSE(epsilonEqual(1.0f, 1.0f + 2.5e-7f));
}
