// World positions, normals and velocities of the interpolated vertices.
// Positions are row vectors: p * M with matrices stored row by row.
#version 450

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPWorldCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
} gConstants;

layout(set = 0, binding = 1) uniform textureBuffer srcPos;
layout(set = 0, binding = 2) uniform textureBuffer srcVel;
layout(set = 0, binding = 3) uniform itextureBuffer srcNorm;
layout(set = 0, binding = 4) uniform utextureBuffer srcIndices;
layout(set = 0, binding = 5, row_major) readonly buffer WorldMatsBuffer {
    mat4 worldMats[];
};
layout(set = 0, binding = 6, row_major) readonly buffer InvTWorldMatsBuffer {
    mat4 invTWorldMats[];
};
layout(set = 0, binding = 7, row_major) readonly buffer PrevWorldMatsBuffer {
    mat4 prevWorldMats[];
};
layout(set = 0, binding = 8) buffer DstPosBuffer {
    vec4 dstPos[];
};
layout(set = 0, binding = 9) buffer DstNormBuffer {
    vec4 dstNorm[];
};
layout(set = 0, binding = 10) buffer DstVelBuffer {
    vec4 dstVel[];
};

vec3 fetch3(int base) {
    return vec3(texelFetch(srcPos, base).r, texelFetch(srcPos, base + 1).r, texelFetch(srcPos, base + 2).r);
}

vec3 fetchVelocity3(int base) {
    return vec3(texelFetch(srcVel, base).r, texelFetch(srcVel, base + 1).r, texelFetch(srcVel, base + 2).r);
}

void main() {
    uint t = gl_GlobalInvocationID.x;
    if (t >= gConstants.vertexCount) {
        return;
    }
    uint i = gConstants.vertexStart + t;
    uint m = texelFetch(srcIndices, int(i)).r;
    vec3 pos = fetch3(int(3u * i));
    vec3 vel = fetchVelocity3(int(3u * i));
    vec3 n = vec3(texelFetch(srcNorm, int(4u * i)).r, texelFetch(srcNorm, int(4u * i + 1u)).r,
                  texelFetch(srcNorm, int(4u * i + 2u)).r);
    vec4 worldPos = vec4(pos - vel * (1.0 - gConstants.curFrameWeight), 1.0) * worldMats[m];
    dstPos[i] = worldPos;
    if (all(equal(n, vec3(0.0)))) {
        dstNorm[i] = vec4(0.0, 0.0, 0.0, 1.0);
    } else {
        dstNorm[i] = vec4(normalize((vec4(n, 0.0) * invTWorldMats[m]).xyz), 1.0);
    }
    vec4 prevPos = vec4(pos - vel * (1.0 - gConstants.prevFrameWeight), 1.0) * prevWorldMats[m];
    dstVel[i] = worldPos - prevPos;
}
