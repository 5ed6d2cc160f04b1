// Smooth normals for a range of triangles: each corner sums the face normals
// of every corner in the range that shares its position (within 1 unit) and
// its colour.
#version 450

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPSmoothNormalCB {
    uint indexStart;
    uint indexCount;
} gConstants;

layout(set = 0, binding = 1) readonly buffer SrcWorldPosBuffer {
    vec4 srcWorldPos[];
};
layout(set = 0, binding = 2) readonly buffer SrcColBuffer {
    uint srcCol[];
};
layout(set = 0, binding = 3) readonly buffer SrcFaceIndicesBuffer {
    uint srcFaceIndices[];
};
layout(set = 0, binding = 4) buffer DstWorldNormBuffer {
    vec4 dstWorldNorm[];
};

uint cornerIndex(uint face, uint corner) {
    return srcFaceIndices[gConstants.indexStart + 3u * face + corner];
}

vec3 faceNormal(uint face) {
    vec3 p0 = srcWorldPos[cornerIndex(face, 0u)].xyz;
    vec3 p1 = srcWorldPos[cornerIndex(face, 1u)].xyz;
    vec3 p2 = srcWorldPos[cornerIndex(face, 2u)].xyz;
    return normalize(cross(p1 - p0, p2 - p0));
}

vec3 smoothNormal(uint vertex) {
    vec3 position = srcWorldPos[vertex].xyz;
    uint colour = srcCol[vertex];
    vec3 sum = vec3(0.0);
    uint faceCount = gConstants.indexCount / 3u;
    for (uint face = 0u; face < faceCount; face++) {
        for (uint corner = 0u; corner < 3u; corner++) {
            uint other = cornerIndex(face, corner);
            vec3 d = srcWorldPos[other].xyz - position;
            if (dot(d, d) <= 1.0 && srcCol[other] == colour) {
                sum += faceNormal(face);
            }
        }
    }
    return normalize(sum);
}

void main() {
    uint t = gl_GlobalInvocationID.x;
    bool inRange = 3u * t < gConstants.indexCount;
    uvec3 corners = uvec3(0u);
    vec3 normals[3];
    if (inRange) {
        corners = uvec3(cornerIndex(t, 0u), cornerIndex(t, 1u), cornerIndex(t, 2u));
        for (uint c = 0u; c < 3u; c++) {
            normals[c] = smoothNormal(corners[c]);
        }
    }
    // Triangles share vertices: every normal is computed before any is written.
    barrier();
    if (inRange) {
        for (uint c = 0u; c < 3u; c++) {
            dstWorldNorm[corners[c]] = vec4(normals[c], 1.0);
        }
    }
}
