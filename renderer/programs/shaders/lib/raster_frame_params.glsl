// Per-frame constants of the raster pixel and post-blend dither programs.
#ifndef VESK_RASTER_FRAME_PARAMS_GLSL
#define VESK_RASTER_FRAME_PARAMS_GLSL

layout(set = 0, binding = 1) uniform FrameParams {
    uint frameCount;
    uint viewUbershaders;
    float ditherNoiseStrength;
} FrParams;

#endif
