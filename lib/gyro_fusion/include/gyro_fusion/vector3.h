#pragma once
// The three-component vector the fusion works in (sensor axes).

namespace gyro_fusion {

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

Vec3 operator+(Vec3 a, Vec3 b);
Vec3 operator-(Vec3 a, Vec3 b);
Vec3 operator*(Vec3 v, float s);
float dot(Vec3 a, Vec3 b);
Vec3 cross(Vec3 a, Vec3 b);
float length(Vec3 v);
// The zero vector stays zero.
Vec3 normalized(Vec3 v);
// v turned by `angle` radians about the unit vector `axis` (right-handed).
Vec3 rotated(Vec3 v, Vec3 axis, float angle);

} // namespace gyro_fusion
