/*
 * Picks 16-bit RGBA colour when HDR is on, 8-bit otherwise, and 32-bit float depth.
 */
#include "vesk_framebuffers/vesk_render_target.h"

namespace Vesk {

sorvo::RenderFormat RenderTarget::colorBufferFormat(bool usesHDR) {
    return usesHDR ? sorvo::RenderFormat::R16G16B16A16_UNORM : sorvo::RenderFormat::R8G8B8A8_UNORM;
}

sorvo::RenderFormat RenderTarget::depthBufferFormat() {
    return sorvo::RenderFormat::D32_FLOAT;
}

} // namespace Vesk
