// Counts the pixels of an HDR image into 64 luminance bins: bin 0 holds black,
// bins 1 to 63 the range above minLuminance.
#version 450
#extension GL_EXT_samplerless_texture_functions : require

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform LuminanceHistogramCB {
    uint inputWidth;
    uint inputHeight;
    float minLuminance;
    float oneOverLuminanceRange;
} gConstants;

layout(set = 0, binding = 1) uniform texture2D HDRTexture;
layout(set = 0, binding = 2) buffer LuminanceHistogramBuffer {
    uint LuminanceHistogram[];
};

shared uint HistogramShared[64];

const vec3 LuminanceWeights = vec3(0.2127, 0.7152, 0.0722);

void main() {
    uint bin = gl_LocalInvocationIndex;
    HistogramShared[bin] = 0u;
    barrier();
    uvec2 coord = gl_GlobalInvocationID.xy;
    if (coord.x < gConstants.inputWidth && coord.y < gConstants.inputHeight) {
        vec3 rgb = texelFetch(HDRTexture, ivec2(coord), 0).rgb;
        float luminance = dot(rgb, LuminanceWeights);
        uint pixelBin = 0u;
        if (luminance >= 1e-06) {
            float position = clamp((luminance - gConstants.minLuminance) * gConstants.oneOverLuminanceRange, 0.0, 1.0);
            pixelBin = uint(position * 62.0 + 1.0);
        }
        atomicAdd(HistogramShared[pixelBin], 1u);
    }
    barrier();
    atomicAdd(LuminanceHistogram[bin], HistogramShared[bin]);
}
