#include "metal_device.h"

namespace sorvo {

// Clear quads: clip-space corners from vertex buffer 0, one instance per
// rectangle; the fragment functions read the rectangle's value from fragment
// buffer 0.
const char* const MetalClearShaderSource = R"(#include <metal_stdlib>
using namespace metal;

struct ClearVertexOut {
    float4 position [[position]];
    uint rectIndex [[flat]];
};

vertex ClearVertexOut clearVert(uint vertexId [[vertex_id]], uint instanceId [[instance_id]],
                                constant float2* vertices [[buffer(0)]]) {
    ClearVertexOut out;
    out.position = float4(vertices[vertexId], 0.0, 1.0);
    out.rectIndex = instanceId;
    return out;
}

// Every colour output carries the colour; only the attachment whose write
// mask the clear pipeline keeps receives it.
struct ClearColorOut {
    float4 color0 [[color(0)]];
    float4 color1 [[color(1)]];
    float4 color2 [[color(2)]];
    float4 color3 [[color(3)]];
    float4 color4 [[color(4)]];
    float4 color5 [[color(5)]];
    float4 color6 [[color(6)]];
    float4 color7 [[color(7)]];
};

fragment ClearColorOut clearColorFrag(ClearVertexOut in [[stage_in]], constant float4* colors [[buffer(0)]]) {
    const float4 color = colors[in.rectIndex];
    return ClearColorOut{color, color, color, color, color, color, color, color};
}

struct ClearDepthOut {
    float depth [[depth(any)]];
};

fragment ClearDepthOut clearDepthFrag(ClearVertexOut in [[stage_in]], constant float* depths [[buffer(0)]]) {
    ClearDepthOut out;
    out.depth = depths[in.rectIndex];
    return out;
}
)";

// One thread per destination pixel of the resolve rectangle: the average of
// every sample of the source texel.
const char* const MetalResolveShaderSource = R"(#include <metal_stdlib>
using namespace metal;

struct ResolveParams {
    uint2 dstOffset;
    uint2 srcOffset;
    uint2 resolveSize;
};

kernel void msaaResolve(constant ResolveParams& params [[buffer(0)]],
                        texture2d_ms<float, access::read> source [[texture(0)]],
                        texture2d<float, access::write> destination [[texture(1)]],
                        uint2 position [[thread_position_in_grid]]) {
    if (position.x >= params.resolveSize.x || position.y >= params.resolveSize.y) {
        return;
    }
    const uint2 sourcePosition = position + params.srcOffset;
    const uint samples = source.get_num_samples();
    float4 sum = float4(0.0);
    for (uint s = 0; s < samples; s++) {
        sum += source.read(sourcePosition, s);
    }
    destination.write(sum / float(samples), position + params.dstOffset);
}
)";

} // namespace sorvo
