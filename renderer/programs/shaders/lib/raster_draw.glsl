// Per-draw resources of the raster vertex and pixel programs, and the words
// of the draw. VESK_SPEC_CONSTANTS takes the words from specialization
// constants; otherwise they come from the draw's RenderParams at run time.
// VESK_COMBINER_WORDS also declares the two colour-combiner words (the pixel
// programs).
//
// Folding rule for the specialized programs: a specialization constant is only
// ever copied into a local (`uint omL = RP_OML;`) before any arithmetic, so the
// compiler emits no specialization-constant instructions and the respecializer
// sees plain uses of the constants it substitutes.
#ifndef VESK_RASTER_DRAW_GLSL
#define VESK_RASTER_DRAW_GLSL

#include "raster_push_constants.glsl"
#include "raster_records.glsl"

layout(set = 0, binding = 2, scalar) readonly buffer InstanceRDPParamsBuffer {
    RDPParams instanceRDPParams[];
};
layout(set = 0, binding = 5, scalar) readonly buffer InstanceRenderIndicesBuffer {
    RenderIndices instanceRenderIndices[];
};

layout(set = 3, binding = 0) uniform FramebufferParams {
    vec2 resolution;
    vec2 resolutionScale;
    float horizontalMisalignment;
    // 1 when the colour image holds 16-bit RGBA pixels, which draws dither.
    uint ditheredColour;
} FbParams;

#ifdef VESK_SPEC_CONSTANTS
layout(constant_id = 0) const uint rpOtherModeL = 0u;
layout(constant_id = 1) const uint rpOtherModeH = 0u;
#ifdef VESK_COMBINER_WORDS
layout(constant_id = 2) const uint rpColorCombinerL = 0u;
layout(constant_id = 3) const uint rpColorCombinerH = 0u;
#define RP_CCL rpColorCombinerL
#define RP_CCH rpColorCombinerH
#endif
layout(constant_id = 4) const uint rpFlagsValue = 0u;

#define RP_OML rpOtherModeL
#define RP_OMH rpOtherModeH
#define RP_FLAGS rpFlagsValue

void loadRenderParams(uint instance) {
}
#else
layout(set = 0, binding = 6, scalar) readonly buffer DynamicRenderParamsBuffer {
    RenderParams DynamicRenderParams[];
};

// Read once per invocation by loadRenderParams.
RenderParams gRenderParams;

#define RP_CCL gRenderParams.ccL
#define RP_CCH gRenderParams.ccH
#define RP_OML gRenderParams.omL
#define RP_OMH gRenderParams.omH
#define RP_FLAGS gRenderParams.flags

void loadRenderParams(uint instance) {
    gRenderParams = DynamicRenderParams[instance];
}
#endif

#endif
