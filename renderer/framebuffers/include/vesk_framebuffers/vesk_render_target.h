#pragma once
// Formats of the renderer's colour and depth targets. The render targets
// themselves (their textures, copies and resolves) join this class with the
// framebuffer layer's target management; the shader library needs only the
// formats its pipelines draw into.

#include "sorvo/render_format.h"

namespace Vesk {

struct RenderTarget {
    // RGBA 16-bit unsigned-normalised for high-precision colour, else RGBA 8-bit.
    static sorvo::RenderFormat colorBufferFormat(bool usesHDR);
    // 32-bit float depth.
    static sorvo::RenderFormat depthBufferFormat();
};

} // namespace Vesk
