// Applies the RSP's vertex modifications to screen positions: depth, or x and
// y in quarter pixels.
#version 450

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPModifyCB {
    uint modifyCount;
} gConstants;

layout(set = 0, binding = 1) uniform utextureBuffer srcModifyPos;
layout(set = 0, binding = 2) buffer ScreenPosBuffer {
    vec4 screenPos[];
};

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= gConstants.modifyCount) {
        return;
    }
    uint w0 = texelFetch(srcModifyPos, int(2u * i)).r;
    uint w1 = texelFetch(srcModifyPos, int(2u * i + 1u)).r;
    uint vertex = w0 >> 1;
    if ((w0 & 1u) != 0u) {
        screenPos[vertex].z = float(w1) / 65536.0;
    } else {
        screenPos[vertex].x = float(int(w1) >> 16) * 0.25;
        screenPos[vertex].y = float(int(w1 << 16) >> 16) * 0.25;
    }
}
