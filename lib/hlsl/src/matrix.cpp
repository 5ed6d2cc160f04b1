#include "hlsl/matrix.h"

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

namespace hlsl {

// glm is column-major; loading our rows as its columns hands it the transpose,
// which has the same determinant, and the inverse of the transpose is the
// transpose of the inverse, so reading its columns back as rows is exact.
namespace {

glm::mat4 to_glm(const float4x4& m) {
    glm::mat4 g;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) g[i][j] = m[i][j];
    }
    return g;
}

} // namespace

float determinant(const float3x3& m) {
    glm::mat3 g;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) g[i][j] = m[i][j];
    }
    return glm::determinant(g);
}

float determinant(const float4x4& m) { return glm::determinant(to_glm(m)); }

float4x4 inverse(const float4x4& m) {
    const glm::mat4 g = glm::inverse(to_glm(m));
    float4x4 r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) r[i][j] = g[i][j];
    }
    return r;
}

} // namespace hlsl
