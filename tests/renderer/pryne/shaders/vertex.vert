#version 450
// Vertex program shaped like the raster vertex programs: rectangles skip the
// conversion to clip space, the depth may come from the primitive outside copy
// mode. Markers from 3001.0 tell the paths apart.
layout(constant_id = 0) const uint rpOtherModeL = 0u;
layout(constant_id = 1) const uint rpOtherModeH = 0u;
layout(constant_id = 4) const uint rpFlagsValue = 0u;

layout(location = 0) in vec4 iPosition;
layout(location = 1) in vec2 iUV;
layout(location = 2) in vec4 iColor;
layout(location = 0) out vec2 oUV;
layout(location = 1) out vec4 oSmoothColor;

layout(set = 3, binding = 0) uniform FramebufferParams {
    vec2 resolution;
    vec2 resolutionScale;
} FbParams;

layout(push_constant) uniform RasterParams {
    uint renderIndex;
    uvec3 padding;
    vec2 screenScale;
    vec2 screenOffset;
} gConstants;

bool isCopyMode(uint omH) { return ((omH >> 20u) & 3u) == 2u; }

void main() {
    uint omL = rpOtherModeL;
    uint omH = rpOtherModeH;
    uint flags = rpFlagsValue;
    vec4 position = iPosition;
    vec4 color = iColor;
    if ((flags & 1u) == 0u) {
        position.xy = (position.xy - FbParams.resolution * 0.5) / (vec2(FbParams.resolution.x, -FbParams.resolution.y) * 0.5);
        position.xyz *= position.w;
        color.x += 3001.0;
    }
    position.xy = position.xy * gConstants.screenScale + gConstants.screenOffset * position.w;
    if (!isCopyMode(omH) && (omL & 4u) != 0u) {
        position.z = 0.5 * position.w;
        color.y += 3002.0;
    }
    position.y = -position.y;
    gl_Position = position;
    oUV = iUV;
    oSmoothColor = color;
}
