// The RSP's vertex pipeline for interpolated frames: transform, fog, texture
// coordinate generation, lighting and the viewport.
// Positions are row vectors (p * M, matrices stored row by row); "M applied to
// a column vector" (M * v) brings directions into the space of the normals.
#version 450
#extension GL_EXT_scalar_block_layout : require

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPProcessCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
} gConstants;

struct RSPViewport {
    vec3 scale;
    vec3 translate;
};

struct RSPFog {
    float mul;
    float offset;
};

struct RSPLight {
    vec3 posDir;
    vec3 col;
    vec3 colc;
    uint kc;
    uint kl;
    uint kq;
};

struct RSPLookAt {
    vec3 x;
    vec3 y;
};

layout(set = 0, binding = 1) uniform textureBuffer srcPos;
layout(set = 0, binding = 2) uniform textureBuffer srcVel;
layout(set = 0, binding = 3) uniform textureBuffer srcTc;
layout(set = 0, binding = 4) uniform textureBuffer srcTcVel;
layout(set = 0, binding = 5) uniform utextureBuffer srcCol;
layout(set = 0, binding = 6) uniform itextureBuffer srcNorm;
layout(set = 0, binding = 7) uniform utextureBuffer srcViewProjIndices;
layout(set = 0, binding = 8) uniform utextureBuffer srcWorldIndices;
layout(set = 0, binding = 9) uniform utextureBuffer srcFogIndices;
layout(set = 0, binding = 10) uniform utextureBuffer srcLightIndices;
layout(set = 0, binding = 11) uniform utextureBuffer srcLightCounts;
layout(set = 0, binding = 12) uniform utextureBuffer srcLookAtIndices;
layout(set = 0, binding = 13, scalar) readonly buffer RSPViewportBuffer {
    RSPViewport rspViewportVector[];
};
layout(set = 0, binding = 14, scalar) readonly buffer RSPFogBuffer {
    RSPFog rspFogVector[];
};
layout(set = 0, binding = 15, scalar) readonly buffer RSPLightBuffer {
    RSPLight rspLightVector[];
};
layout(set = 0, binding = 16, scalar) readonly buffer RSPLookAtBuffer {
    RSPLookAt rspLookAtVector[];
};
layout(set = 0, binding = 17, row_major) readonly buffer ViewProjTransformsBuffer {
    mat4 viewProjTransforms[];
};
layout(set = 0, binding = 18, row_major) readonly buffer WorldTransformsBuffer {
    mat4 worldTransforms[];
};
layout(set = 0, binding = 19) buffer DstPosBuffer {
    vec4 dstPos[];
};
layout(set = 0, binding = 20) buffer DstTcBuffer {
    vec2 dstTc[];
};
layout(set = 0, binding = 21) buffer DstColBuffer {
    vec4 dstCol[];
};

// 1024 / pi: the arc cosine of a generated coordinate in texture units.
const float TexGenLinearScale = 325.9493103;
// Point-light attenuation wraps at this modulus, as the microcode's does.
const float AttenuationModulus = 1.0000009536743164;

vec3 normalizeIfLong(vec3 v) {
    return length(v) > 0.0 ? normalize(v) : v;
}

// W applied to the column vector (v, 0).
vec3 toNormalSpace(mat4 W, vec3 v) {
    return (W * vec4(v, 0.0)).xyz;
}

vec2 generatedTexCoord(mat4 W, vec3 n, vec2 tc, uint lookAtIndex) {
    RSPLookAt lookAt = rspLookAtVector[lookAtIndex >> 2];
    vec3 dx = normalizeIfLong(toNormalSpace(W, lookAt.x));
    vec3 dy = normalizeIfLong(toNormalSpace(W, lookAt.y));
    vec2 d = clamp(vec2(dot(n, dx), dot(n, dy)), -1.0, 1.0);
    vec2 s = (lookAtIndex & 2u) != 0u ? acos(-d) * TexGenLinearScale : (d + 1.0) * 512.0;
    return tc * (1.0 / 65536.0) * s;
}

vec3 lightContribution(RSPLight light, mat4 W, vec3 n, vec3 pos) {
    vec3 contribution;
    if (light.kc == 0u) {
        vec3 direction = normalizeIfLong(toNormalSpace(W, light.posDir));
        contribution = light.col * max(dot(n, direction), 0.0);
    } else {
        vec3 worldPos = (vec4(pos, 1.0) * W).xyz;
        vec3 d = light.posDir - worldPos;
        float dist = sqrt(d.x * d.x + d.y * d.y + 2.0 * d.z * d.z);
        vec3 dir = dist > 0.0 ? d / dist : d;
        float a = 1.0 / (0.5 + float(light.kc) / 16.0 + float(light.kl) * dist / 32768.0 +
                         float(light.kq) * dist * dist / 524288.0);
        a = a - AttenuationModulus * trunc(a / AttenuationModulus);
        contribution = light.col * clamp(dot(n, toNormalSpace(W, dir)) * 4.0, 0.0, 1.0) * a;
    }
    return contribution;
}

vec3 litColor(uint i, mat4 W, vec3 n, vec3 pos) {
    uint start = texelFetch(srcLightIndices, int(i)).r;
    uint count = texelFetch(srcLightCounts, int(i)).r;
    vec3 rgb;
    if (count == 0u) {
        rgb = vec3(texelFetch(srcCol, int(4u * i)).r, texelFetch(srcCol, int(4u * i + 1u)).r,
                   texelFetch(srcCol, int(4u * i + 2u)).r) / 255.0;
    } else {
        // The last light of the range is the ambient colour.
        vec3 sum = rspLightVector[start + count - 1u].col;
        for (uint l = start; l + 1u < start + count; l++) {
            sum += lightContribution(rspLightVector[l], W, n, pos);
        }
        rgb = min(sum, vec3(1.0));
    }
    return rgb;
}

void main() {
    uint t = gl_GlobalInvocationID.x;
    if (t >= gConstants.vertexCount) {
        return;
    }
    uint i = gConstants.vertexStart + t;
    mat4 W = worldTransforms[texelFetch(srcWorldIndices, int(i)).r];
    uint v = texelFetch(srcViewProjIndices, int(i)).r;
    int i3 = int(3u * i);
    int i2 = int(2u * i);
    int i4 = int(4u * i);

    vec3 n = vec3(texelFetch(srcNorm, i4).r, texelFetch(srcNorm, i4 + 1).r, texelFetch(srcNorm, i4 + 2).r) *
             (1.0 / 127.0);
    vec3 pos = vec3(texelFetch(srcPos, i3).r, texelFetch(srcPos, i3 + 1).r, texelFetch(srcPos, i3 + 2).r);
    vec3 vel = vec3(texelFetch(srcVel, i3).r, texelFetch(srcVel, i3 + 1).r, texelFetch(srcVel, i3 + 2).r);
    vec4 clip = vec4(pos - vel * (1.0 - gConstants.curFrameWeight), 1.0) * (W * viewProjTransforms[v]);
    // A clip w of 0 would make every division below infinite.
    float w = clip.w == 0.0 ? 1e-06 : clip.w;

    uint fogIndex = texelFetch(srcFogIndices, int(i)).r;
    float alpha;
    if (fogIndex == 0u) {
        alpha = float(texelFetch(srcCol, i4 + 3).r) / 255.0;
    } else {
        RSPFog fog = rspFogVector[fogIndex - 1u];
        alpha = clamp((max(clip.z, 0.0) / w * fog.mul + fog.offset) / 255.0, 0.0, 1.0);
    }

    vec2 tc = vec2(texelFetch(srcTc, i2).r, texelFetch(srcTc, i2 + 1).r);
    uint lookAtIndex = texelFetch(srcLookAtIndices, int(i)).r;
    if ((lookAtIndex & 1u) == 0u) {
        vec2 tcVel = vec2(texelFetch(srcTcVel, i2).r, texelFetch(srcTcVel, i2 + 1).r);
        tc = tc - tcVel * (1.0 - gConstants.curFrameWeight);
    } else {
        tc = generatedTexCoord(W, n, tc, lookAtIndex);
    }

    vec3 rgb = litColor(i, W, n, pos);

    RSPViewport viewport = rspViewportVector[v];
    vec3 screen = vec3(clip.x / w, clip.y / -w, clip.z / w) * viewport.scale + viewport.translate;
    dstPos[i] = vec4(screen, w);
    dstTc[i] = tc;
    dstCol[i] = vec4(rgb, alpha);
}
