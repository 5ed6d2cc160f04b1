#pragma once
// Quaternion (x, y, z, w) with w the real part; the renderer stores rotations
// decomposed from matrices in it.

#include "hlsl/vector.h"

namespace hlsl {

struct quaternion {
    float x{}, y{}, z{}, w{};

    constexpr quaternion() = default;
    constexpr quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr explicit quaternion(const float4& v) : x(v.x), y(v.y), z(v.z), w(v.w) {}
    constexpr float4 xyzw() const { return {x, y, z, w}; }
    static constexpr quaternion identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
};

static_assert(sizeof(quaternion) == 16);

constexpr bool operator==(const quaternion& a, const quaternion& b) { return a.xyzw() == b.xyzw(); }

} // namespace hlsl
