#pragma once
// The JSON form of the vectors presets hold: an array of the components, each
// written as the float widened to double (0.1f is written 0.10000000149011612).
// Reading takes the first three or four elements, any number or boolean,
// narrowed to float; a value that is not such an array throws the JSON
// library's error. Found by argument-dependent lookup.

#include <nlohmann/json.hpp>

#include "hlsl/vector.h"

namespace hlsl {

void to_json(nlohmann::json& j, const float3& v);
void to_json(nlohmann::json& j, const float4& v);
void from_json(const nlohmann::json& j, float3& v);
void from_json(const nlohmann::json& j, float4& v);

} // namespace hlsl
