/*
 * Component-by-component arithmetic on the fusion's Vec3, all by value, plus the length,
 * normalising and axis-angle rotation the gravity update uses.
 */
#include "gyro_fusion/vector3.h"

#include <cmath>

namespace gyro_fusion {

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Vec3 operator*(Vec3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }

float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

float length(Vec3 v) { return std::sqrt(dot(v, v)); }

Vec3 normalized(Vec3 v) {
    float size = length(v);
    return size > 0.0f ? v * (1.0f / size) : v;
}

Vec3 rotated(Vec3 v, Vec3 axis, float angle) {
    // Rodrigues' rotation formula.
    float c = std::cos(angle);
    float s = std::sin(angle);
    // The axis must be unit length; then the length of v is kept. E.g. (1, 0, 0) turned π/2 about
    // z: c 0, s 1, giving (0, 1, 0).
    return v * c + cross(axis, v) * s + axis * (dot(axis, v) * (1.0f - c));
}

} // namespace gyro_fusion
