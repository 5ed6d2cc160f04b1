// Push constants shared by the programs that move framebuffers between RDRAM
// and the renderer's targets.
#ifndef VESK_FB_COMMON_GLSL
#define VESK_FB_COMMON_GLSL

layout(push_constant) uniform FbCommonCB {
    uvec2 offset;
    uvec2 resolution;
    uint fmt;
    uint siz;
    uint usesHDR;
} gConstants;

// The image programs run one thread per pixel in 8 by 8 groups; the threads
// past the block's resolution do nothing.
bool outsideResolution(uvec2 coord) {
    return any(greaterThanEqual(coord, gConstants.resolution));
}

// The RDRAM element of a pixel of the write programs: their output buffer
// covers the whole framebuffer, the block a band of it.
uint framebufferElement(uvec2 offsetCoord) {
    return offsetCoord.y * gConstants.resolution.x + offsetCoord.x;
}

#endif
