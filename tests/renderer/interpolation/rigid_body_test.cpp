// How a rigid body decides what to interpolate and interpolates it.

#include <gtest/gtest.h>

#include <cmath>

#include "interpolation_workloads.h"
#include "vesk_interpolation/vesk_rigid_body.h"

namespace Vesk::test {
namespace {

using hlsl::float3;
using hlsl::float4;
using hlsl::float4x4;
using hlsl::quaternion;

void expectMatrixNear(const float4x4& actual, const float4x4& expected, float tolerance) {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) EXPECT_NEAR(actual[i][j], expected[i][j], tolerance) << i << ", " << j;
    }
}

// A rotation about z by `turn` radians, scaled, then moved.
float4x4 placed(float turn, float scale, const float3& at) {
    float4x4 m = float4x4::identity();
    m[0] = float4(std::cos(turn) * scale, std::sin(turn) * scale, 0.0f, 0.0f);
    m[1] = float4(-std::sin(turn) * scale, std::cos(turn) * scale, 0.0f, 0.0f);
    m[2] = float4(0.0f, 0.0f, scale, 0.0f);
    m[3] = float4(at, 1.0f);
    return m;
}

TEST(RigidBody, ADefaultBodyDrawsTheCurrentMatrixAtEveryWeight) {
    const RigidBody body;
    const float4x4 prev = placed(0.3f, 2.0f, {1.0f, 2.0f, 3.0f});
    const float4x4 cur = placed(1.2f, 1.0f, {-5.0f, 0.0f, 9.0f});
    for (const float t : {0.0f, 0.25f, 0.5f, 1.0f}) EXPECT_EQ(body.lerp(t, prev, cur, true), cur) << t;
}

TEST(RigidBody, PositionOnRotationOffMovesOnlyTheTranslation) {
    RigidBody body;
    const float4x4 prev = placed(0.3f, 2.0f, {2.0f, 4.0f, -6.0f});
    const float4x4 cur = placed(1.2f, 1.0f, {4.0f, 8.0f, 10.0f});
    body.updateLinear(prev, cur, 1);
    body.updateAngular(prev, cur, 0, 0, 0);
    body.updatePerspective(prev, cur, 0);
    body.updateDecomposition(cur, true);
    float4x4 expected = cur;
    expected[3] = float4(3.0f, 6.0f, 2.0f, 1.0f);
    EXPECT_EQ(body.lerp(0.5f, prev, cur, true), expected);
    EXPECT_EQ(body.linearVelocity, float4(0.0f));
}

TEST(RigidBody, AutomaticPositionTurnsOffForJumps) {
    struct Case {
        float move;
        bool interpolated;
    };
    // After a move of 1: r = length / cosine of the turn; kept below 5, or
    // below ten times the previous move.
    const Case cases[] = {{1.1f, true}, {8.0f, true}, {12.0f, false}, {-1.0f, false}};
    for (const Case& c : cases) {
        RigidBody body;
        body.linearVelocity = float4(1.0f, 0.0f, 0.0f, 0.0f);
        const float4x4 prev = translation(0.0f, 0.0f, 0.0f);
        const float4x4 cur = translation(c.move, 0.0f, 0.0f);
        body.updateLinear(prev, cur, 2);
        EXPECT_EQ(body.linearEnabled, c.interpolated) << c.move;
        EXPECT_EQ(body.linearVelocity, float4(c.move, 0.0f, 0.0f, 0.0f));
    }
    // A new body keeps only tiny moves.
    RigidBody fresh;
    fresh.updateLinear(translation(0, 0, 0), translation(4e-6f, 0, 0), 2);
    EXPECT_TRUE(fresh.linearEnabled);
    fresh = RigidBody();
    fresh.updateLinear(translation(0, 0, 0), translation(1e-3f, 0, 0), 2);
    EXPECT_FALSE(fresh.linearEnabled);
}

TEST(RigidBody, AngularSettingsAndPerspective) {
    struct Case {
        uint8_t rotation, scale, skew;
        bool angular, scaleOn, skewOn;
    };
    const Case cases[] = {{2, 2, 2, true, true, true}, {1, 2, 2, true, false, false}, {0, 1, 2, false, true, false},
                          {2, 0, 1, true, false, true}};
    const float4x4 m = float4x4::identity();
    for (const Case& c : cases) {
        RigidBody body;
        body.updateAngular(m, m, c.rotation, c.scale, c.skew);
        EXPECT_EQ(body.angularEnabled, c.angular);
        EXPECT_EQ(body.scaleEnabled, c.scaleOn);
        EXPECT_EQ(body.skewEnabled, c.skewOn);
    }
    RigidBody body;
    body.updatePerspective(m, m, 2);
    EXPECT_FALSE(body.perspectiveEnabled);
    body.updatePerspective(m, m, 1);
    EXPECT_TRUE(body.perspectiveEnabled);
}

TEST(RigidBody, DecomposedInterpolationNeedsTwoDecompositions) {
    const float4x4 prev = placed(0.0f, 1.0f, {0.0f, 0.0f, 0.0f});
    const float4x4 cur = placed(1.0f, 3.0f, {10.0f, 0.0f, 0.0f});
    RigidBody body;
    body.linearEnabled = true;
    body.angularEnabled = true;
    body.scaleEnabled = true;
    // Decomposed in this frame only: the components are interpolated.
    body.updateDecomposition(cur, true);
    EXPECT_EQ(body.lerp(0.5f, prev, cur, true), lerpMatrixComponents(prev, cur, true, true, false, 0.5f));

    // Both frames decomposed: drawn from the decompositions alone, the scale
    // and position half-way, the rotation between the two.
    body = RigidBody();
    body.linearEnabled = true;
    body.angularEnabled = true;
    body.scaleEnabled = true;
    body.updateDecomposition(prev, true);
    body.updateDecomposition(cur, true);
    const float4x4 m = body.lerp(0.5f, float4x4(), float4x4(), true);
    const DecomposedTransform d = lerpTransforms(DecomposedTransform(prev), DecomposedTransform(cur), 0.5f, true, true,
                                                 true, false, false, true);
    expectMatrixNear(m, recomposeMatrix(d.rotation, d.scale, d.skew, d.translation, d.perspective), 1e-6f);
    EXPECT_NEAR(hlsl::length(m[0].xyz()), 2.0f, 1e-5f);
    EXPECT_NEAR(m[3].x, 5.0f, 1e-5f);
    const float angle = std::atan2(m[0].y, m[0].x);
    EXPECT_GT(angle, 0.4f);
    EXPECT_LT(angle, 0.6f);
    // Turned off in the last frame: back to the components.
    body.updateDecomposition(cur, false);
    EXPECT_EQ(body.lerp(0.5f, prev, cur, true), lerpMatrixComponents(prev, cur, true, true, false, 0.5f));
}

TEST(RigidBody, AMirrorMovedToAnotherAxisTakesTheClosestHalfTurn) {
    const float s = std::sin(3.1415927f / 2.0f);
    const float c = std::cos(3.1415927f / 2.0f);
    struct Case {
        quaternion latest;
        // The half turn's axis and the older rotation it gives.
        int axis;
        quaternion turned;
    };
    // The older rotation is the identity; the newer one is near a half turn
    // about one axis.
    const Case cases[] = {
        {hlsl::quaternion(0.999f, 0.0f, 0.0447f, 0.0f), 0, {s, 0.0f, 0.0f, c}},
        {hlsl::quaternion(0.0f, 0.999f, 0.0447f, 0.0f), 1, {0.0f, s, 0.0f, c}},
        {hlsl::quaternion(0.0447f, 0.0f, 0.999f, 0.0f), 2, {0.0f, 0.0f, s, c}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.axis);
        RigidBody body;
        body.angularEnabled = true;
        body.scaleEnabled = true;
        DecomposedTransform older;
        older.rotation = quaternion::identity();
        older.scale = float3(1.0f, 2.0f, 3.0f);
        older.perspective = float4(0.0f, 0.0f, 0.0f, 1.0f);
        older.valid = true;
        DecomposedTransform latest = older;
        latest.rotation = k.latest;
        latest.mirrored = true;
        body.decompositions[0] = older;
        body.decompositions[1] = latest;
        body.decompositionIndex = 1;
        // At weight 0 the older decomposition is drawn, turned and with the
        // scale negated on the two other axes.
        float3 scale = older.scale;
        for (int a = 0; a < 3; a++) {
            if (a != k.axis) scale[a] = -scale[a];
        }
        const float4x4 expected = recomposeMatrix(k.turned, scale, older.skew, older.translation, older.perspective);
        expectMatrixNear(body.lerp(0.0f, float4x4(), float4x4(), true), expected, 1e-5f);
    }
}

} // namespace
} // namespace Vesk::test
