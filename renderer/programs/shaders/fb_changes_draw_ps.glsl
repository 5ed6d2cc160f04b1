// Draws the pixels that changed in RDRAM into a target: the colour image, or
// with VESK_DEPTH the depth image.
#version 450
#extension GL_EXT_samplerless_texture_functions : require

layout(push_constant) uniform FbChangesDrawCommonCB {
    uvec2 Resolution;
} gConstants;

#ifdef VESK_DEPTH
layout(set = 0, binding = 2) uniform texture2D gDepth;
#else
layout(set = 0, binding = 1) uniform texture2D gColor;
#endif
layout(set = 0, binding = 3) uniform utexture2D gBoolean;

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_TARGET;

void main() {
    ivec2 texel = ivec2(TEXCOORD0 * vec2(gConstants.Resolution));
    if (texelFetch(gBoolean, texel, 0).r == 0u) {
        discard;
    }
#ifdef VESK_DEPTH
    SV_TARGET = vec4(0.0);
    gl_FragDepth = texelFetch(gDepth, texel, 0).r;
#else
    SV_TARGET = texelFetch(gColor, texel, 0);
#endif
}
