// Averages the luminance histogram and moves the adapted luminance towards it
// with an exponential time constant.
#version 450

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform HistogramAverageCB {
    uint pixelCount;
    float minLuminance;
    float luminanceRange;
    float timeDelta;
    float tau;
} gConstants;

layout(set = 0, binding = 1) readonly buffer LuminanceHistogramBuffer {
    uint LuminanceHistogram[];
};
layout(set = 0, binding = 2, r32f) uniform image2D LuminanceOutput;

shared float HistogramShared[64];

void main() {
    uint k = gl_LocalInvocationIndex;
    HistogramShared[k] = float(LuminanceHistogram[k]) * float(k);
    barrier();
    for (uint stride = 32u; stride > 0u; stride >>= 1) {
        if (k < stride) {
            HistogramShared[k] += HistogramShared[k + stride];
        }
        barrier();
    }
    if (k == 0u) {
        // Black pixels take no part in the mean.
        float counted = max(float(gConstants.pixelCount) - float(LuminanceHistogram[0]), 1.0);
        float mean = HistogramShared[0] / counted;
        float target = (mean - 1.0) / 62.0 * gConstants.luminanceRange + gConstants.minLuminance;
        float previous = imageLoad(LuminanceOutput, ivec2(0, 0)).r;
        if (isinf(previous) || isnan(previous)) {
            previous = 1.0;
        }
        float adapted = previous + (target - previous) * (1.0 - exp(-gConstants.timeDelta * gConstants.tau));
        imageStore(LuminanceOutput, ivec2(0, 0), vec4(max(adapted, 1e-06)));
    }
}
