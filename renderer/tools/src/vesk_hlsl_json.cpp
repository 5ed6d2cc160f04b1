/*
 * Converts float3 and float4 to and from JSON arrays of numbers. Writing always emits N doubles.
 * Reading needs an array of at least N numbers or booleans, takes the first N, and otherwise
 * throws nlohmann's other_error 501 or type_error 302.
 */
#include "vesk_tools/vesk_hlsl_json.h"

#include <string>

namespace hlsl {

namespace {

template <int N>
void writeVector(nlohmann::json& j, const vec<float, N>& v) {
    j = nlohmann::json::array();
    for (int i = 0; i < N; i++) {
        j.push_back(double(v[i]));
    }
}

template <int N>
void readVector(const nlohmann::json& j, vec<float, N>& v) {
    // Extra items are ignored: [1, 2, 3, 4] read as a float3 gives (1, 2, 3).
    if (!j.is_array() || j.size() < size_t(N)) {
        throw nlohmann::json::other_error::create(
            501, "a vector of " + std::to_string(N) + " components needs an array of at least " + std::to_string(N) +
                     " numbers",
            &j);
    }
    for (int i = 0; i < N; i++) {
        const nlohmann::json& component = j[size_t(i)];
        // Booleans pass this check and convert to 0 or 1.
        if (!component.is_number() && !component.is_boolean()) {
            throw nlohmann::json::type_error::create(302, "vector components must be numbers", &component);
        }
        v[i] = component.get<float>();
    }
}

} // namespace

void to_json(nlohmann::json& j, const float3& v) { writeVector(j, v); }
void to_json(nlohmann::json& j, const float4& v) { writeVector(j, v); }
void from_json(const nlohmann::json& j, float3& v) { readVector(j, v); }
void from_json(const nlohmann::json& j, float4& v) { readVector(j, v); }

} // namespace hlsl
