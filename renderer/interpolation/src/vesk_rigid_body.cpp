/*
 * Tracks one matched matrix across consecutive frames and blends between its two latest states.
 * Each update sets which components move from a group's settings, keeps the last position change
 * as a velocity, and pushes a decomposition of the current matrix into a two-slot ring. lerp
 * blends those two decompositions, after aligning any mirror difference, or else blends the raw
 * matrices component-wise.
 */
#include "vesk_interpolation/vesk_rigid_body.h"

#include <algorithm>
#include <cmath>

namespace Vesk {

namespace {

// Setting values: On forces a component on, Automatic lets the code decide, and any other value
// turns it off.
constexpr uint8_t On = 1;
constexpr uint8_t Automatic = 2;

// A first, then b.
quaternion hamilton(const quaternion& a, const quaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

float absDot(const quaternion& a, const quaternion& b) { return std::fabs(hlsl::dot(a.xyzw(), b.xyzw())); }

// When the decompositions put the mirror on different axes, the older rotation
// turned by a half turn about one axis may be the one closest to the newer
// rotation; that turn moves the mirror onto the other two axes of the scale.
void alignMirror(DecomposedTransform& older, const DecomposedTransform& latest) {
    constexpr float Pi = 3.1415927f;
    // s is 1 and c nearly 0, so halfTurns holds the half turns about x, y and z.
    const float s = sinf(Pi / 2.0f);
    const float c = cosf(Pi / 2.0f);
    const quaternion halfTurns[3] = {{s, 0.0f, 0.0f, c}, {0.0f, s, 0.0f, c}, {0.0f, 0.0f, s, c}};
    int best = -1;
    float bestDot = absDot(older.rotation, latest.rotation);
    quaternion bestRotation = older.rotation;
    for (int axis = 0; axis < 3; axis++) {
        const quaternion turned = hamilton(older.rotation, halfTurns[axis]);
        const float d = absDot(turned, latest.rotation);
        if (d > bestDot) {
            bestDot = d;
            best = axis;
            bestRotation = turned;
        }
    }
    if (best < 0) return;
    older.rotation = bestRotation;
    // A half turn about one axis negates the other two axes, so negating their scales leaves the
    // composed matrix unchanged; best 0 flips scale y and z.
    for (int k = 0; k < 3; k++) {
        if (k != best) older.scale[k] = -older.scale[k];
    }
}

} // namespace

void RigidBody::updateLinear(const float4x4& prev, const float4x4& cur, uint8_t position) {
    if (position != Automatic) {
        linearEnabled = position == On;
        linearVelocity = float4(0.0f);
        return;
    }
    const float4 d = cur[3] - prev[3];
    const float length = hlsl::length(d.xyz());
    const float lengthClamped = std::max(length, 1e-6f);
    const float velocity = hlsl::length(linearVelocity.xyz());
    const float velocityClamped = std::max(velocity, 1e-6f);
    const float c = hlsl::dot(d.xyz() / lengthClamped, linearVelocity.xyz() / velocityClamped);
    // r grows as this move turns away from the last velocity. A move of 3 along it gives r = 3 and
    // stays on. A move of 3 against it clamps c to 1e-6, giving r = 3e6, which with velocity 1
    // turns motion off. With no earlier velocity c is 0, so only a near-zero move stays on.
    const float r = length / std::max(c, 1e-6f);
    linearEnabled = r < 5.0f || r / velocityClamped < 10.0f;
    linearVelocity = d;
}

void RigidBody::updateAngular(const float4x4&, const float4x4&, uint8_t rotation, uint8_t scale, uint8_t skew) {
    scaleEnabled = scale == On;
    skewEnabled = skew == On;
    if (rotation == Automatic) {
        angularEnabled = true;
        scaleEnabled = scaleEnabled || scale == Automatic;
        skewEnabled = skewEnabled || skew == Automatic;
    } else {
        angularEnabled = rotation == On;
    }
}

void RigidBody::updatePerspective(const float4x4&, const float4x4&, uint8_t perspective) {
    perspectiveEnabled = perspective == On;
}

void RigidBody::updateDecomposition(const float4x4& cur, bool decompose) {
    // Writes the other slot, then flips the index, so decompositions[decompositionIndex] holds the
    // latest update and the other slot the one before.
    const uint8_t next = decompositionIndex ^ 1;
    decompositions[next] = decompose ? DecomposedTransform(cur) : DecomposedTransform();
    decompositionIndex = next;
    decompositionEnabled = decompose;
}

float4x4 RigidBody::lerp(float t, const float4x4& prev, const float4x4& cur, bool useSlerp) const {
    const DecomposedTransform& latest = decompositions[decompositionIndex];
    DecomposedTransform older = decompositions[decompositionIndex ^ 1];
    // prev and cur are used only in this component-wise fallback; the decomposed path blends the
    // stored decompositions.
    if (!decompositionEnabled || !older.valid || !latest.valid) {
        return lerpMatrixComponents(prev, cur, linearEnabled, angularEnabled, perspectiveEnabled, t);
    }
    if (older.mirrored != latest.mirrored) alignMirror(older, latest);
    const DecomposedTransform d = lerpTransforms(older, latest, t, linearEnabled, angularEnabled, scaleEnabled,
                                                 skewEnabled, perspectiveEnabled, useSlerp);
    return recomposeMatrix(d.rotation, d.scale, d.skew, d.translation, d.perspective);
}

} // namespace Vesk
