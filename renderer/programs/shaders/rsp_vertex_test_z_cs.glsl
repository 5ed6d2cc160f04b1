// Hides a vertex that lies behind the background depth by collapsing every
// index of its range onto it, so its triangles have no area. A vertex exactly
// at the background depth stays: the raster depth compare draws a fragment as
// near as the stored depth, and the test must judge the vertex as it would.
// VESK_MULTISAMPLED reads sample 0 of a multisampled background.
#version 450
#extension GL_EXT_samplerless_texture_functions : require

layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPVertexTestZCB {
    vec2 resolutionScale;
    uint vertexIndex;
    uint srcIndexStart;
    uint dstIndexStart;
    uint indexCount;
} gConstants;

layout(set = 0, binding = 1) readonly buffer ScreenPosBuffer {
    vec4 screenPos[];
};
layout(set = 0, binding = 2) readonly buffer SrcFaceIndicesBuffer {
    uint srcFaceIndices[];
};
layout(set = 0, binding = 3) buffer DstFaceIndicesBuffer {
    uint dstFaceIndices[];
};
#ifdef VESK_MULTISAMPLED
layout(set = 1, binding = 2) uniform texture2DMS gBackgroundDepth;
#else
layout(set = 1, binding = 2) uniform texture2D gBackgroundDepth;
#endif

void main() {
    vec4 position = screenPos[gConstants.vertexIndex];
    ivec2 p = ivec2(position.xy * gConstants.resolutionScale);
    float background = texelFetch(gBackgroundDepth, p, 0).r;
    bool hidden = background < position.z;
    for (uint k = 0u; k < gConstants.indexCount; k++) {
        dstFaceIndices[gConstants.dstIndexStart + k] =
            hidden ? gConstants.vertexIndex : srcFaceIndices[gConstants.srcIndexStart + k];
    }
}
