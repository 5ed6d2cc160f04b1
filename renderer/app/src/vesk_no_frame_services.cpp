#include "vesk_app/vesk_frame_services.h"

namespace Vesk {

// The sample count alone, at the standard positions.
sorvo::RenderMultisampling NoFrameServices::multisamplingPattern(uint32_t sampleCount, bool) {
    sorvo::RenderMultisampling pattern;
    pattern.sampleCount = sampleCount;
    return pattern;
}

// Without GPU framebuffers every present shows the VI's RDRAM image, which
// only the framebuffer layer can draw.
FrameServices::ShownFramebuffer NoFrameServices::chooseFramebuffer(const PresentChoice&) { return ShownFramebuffer{}; }

} // namespace Vesk
