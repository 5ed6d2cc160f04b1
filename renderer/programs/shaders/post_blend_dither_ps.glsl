// The N64's noise colour dither, drawn in a separate pass that adds it to or
// subtracts it from the target. VESK_DITHER_MODE: 0 add, 1 subtract,
// 2 subtract with the full negative range.
#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_scalar_block_layout : require

#include "lib/random.glsl"
#include "lib/raster_frame_params.glsl"
#include "lib/raster_push_constants.glsl"

layout(location = 0, index = 0) out vec4 SV_TARGET0;

void main() {
    uvec2 pixel = uvec2(floor(gl_FragCoord.xy));
    uint seed = initRand(FrParams.frameCount, gConstants.renderIndex * (pixel.y * 65536u + pixel.x), 16u);
    float strength = FrParams.ditherNoiseStrength;
    vec3 noise = randomColor(seed) * strength * 7.0 / 255.0;
#if VESK_DITHER_MODE == 0
    vec3 rgb = max(noise - strength * 3.5 / 255.0, 0.0);
#elif VESK_DITHER_MODE == 1
    vec3 rgb = max(strength * 3.5 / 255.0 - noise, 0.0);
#else
    vec3 rgb = max(strength * 7.0 / 255.0 - noise, 0.0);
#endif
    SV_TARGET0 = vec4(rgb, 0.0);
}
