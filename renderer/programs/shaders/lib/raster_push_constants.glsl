// Per-draw push constants of the raster and post-blend dither programs.
#ifndef VESK_RASTER_PUSH_CONSTANTS_GLSL
#define VESK_RASTER_PUSH_CONSTANTS_GLSL

layout(push_constant, scalar) uniform RasterParams {
    uint renderIndex;
    uvec3 padding;
    vec2 screenScale;
    vec2 screenOffset;
} gConstants;

#endif
