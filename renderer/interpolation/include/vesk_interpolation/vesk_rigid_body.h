#pragma once
// The motion of one matrix (a world transform or a camera's view) between two
// consecutive game frames, and how a frame in between interpolates it. Game-
// frame matching updates it once per game frame from the previous and the
// current matrix with the settings of the matrix's transform group (0 off,
// 1 on, 2 automatic); the processors read it for every displayed frame.
// Matrices are row-major with row vectors: translation lives in row 3.

#include <cstdint>

#include "vesk_base/vesk_matrix.h"

namespace Vesk {

struct RigidBody {
    // The last two decompositions; decompositionIndex names the latest.
    DecomposedTransform decompositions[2];
    // Translation row of the current matrix minus that of the previous one.
    float4 linearVelocity = float4(0.0f);
    uint8_t decompositionIndex = 0;
    bool linearEnabled = false;
    bool angularEnabled = false;
    // Used by decomposed interpolation only.
    bool scaleEnabled = false;
    bool skewEnabled = false;
    bool perspectiveEnabled = false;
    bool decompositionEnabled = true;

    // The automatic setting turns translation off when the object jumped.
    void updateLinear(const float4x4& prev, const float4x4& cur, uint8_t position);
    // Automatic scale and skew take effect only with automatic rotation.
    void updateAngular(const float4x4& prev, const float4x4& cur, uint8_t rotation, uint8_t scale, uint8_t skew);
    // The automatic setting counts as off.
    void updatePerspective(const float4x4& prev, const float4x4& cur, uint8_t perspective);
    void updateDecomposition(const float4x4& cur, bool decompose);
    // The matrix at weight t: 0 is the previous frame, 1 the current one.
    float4x4 lerp(float t, const float4x4& prev, const float4x4& cur, bool useSlerp) const;
};

} // namespace Vesk
