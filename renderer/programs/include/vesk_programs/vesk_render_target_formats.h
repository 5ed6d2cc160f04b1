#pragma once
// The formats of the images render targets hold. Every pipeline that draws
// into a target is built for them, so they belong to the programs; render
// targets take them over as their own.

#include "sorvo/render_format.h"

namespace Vesk {

struct RenderTargetFormats {
    // RGBA 16-bit unsigned-normalised for high-precision colour, else RGBA 8-bit.
    static sorvo::RenderFormat colorBufferFormat(bool usesHDR) {
        return usesHDR ? sorvo::RenderFormat::R16G16B16A16_UNORM : sorvo::RenderFormat::R8G8B8A8_UNORM;
    }
    // 32-bit float depth.
    static sorvo::RenderFormat depthBufferFormat() { return sorvo::RenderFormat::D32_FLOAT; }
};

} // namespace Vesk
