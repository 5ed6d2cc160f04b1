#pragma once
// Vector types of records shared between CPU code and shaders. The layouts are
// tightly packed (float3 is 12 bytes), so records must place them where the
// shader side expects them; the static asserts guard that.

#include "hlsl/matrix.h"
#include "hlsl/vector.h"

namespace interop {

using float2 = hlsl::float2;
using float3 = hlsl::float3;
using float4 = hlsl::float4;
using int2 = hlsl::int2;
using int4 = hlsl::int4;
using uint2 = hlsl::uint2;
using uint4 = hlsl::uint4;
using float4x4 = hlsl::float4x4;

static_assert(sizeof(float3) == 12 && alignof(float3) == 4);
static_assert(sizeof(float4x4) == 64 && alignof(float4x4) == 4);

} // namespace interop
