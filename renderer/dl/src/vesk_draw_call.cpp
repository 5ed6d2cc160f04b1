/*
 * Names draw attributes for display, and tests whether both texture steps of a rectangle are unit
 * steps.
 */
#include "vesk_dl/vesk_draw_call.h"

namespace Vesk {

std::string DrawCall::attributeName(DrawAttribute attribute) {
    switch (attribute) {
    case DrawAttribute::Zero: return "Zero";
    case DrawAttribute::UID: return "UID";
    case DrawAttribute::Tris: return "Tris";
    case DrawAttribute::Scissor: return "Scissor";
    case DrawAttribute::Combine: return "Combine";
    case DrawAttribute::Texture: return "Texture";
    case DrawAttribute::OtherMode: return "OtherMode";
    case DrawAttribute::GeometryMode: return "GeometryMode";
    case DrawAttribute::PrimColor: return "PrimColor";
    case DrawAttribute::EnvColor: return "EnvColor";
    case DrawAttribute::FogColor: return "FogColor";
    case DrawAttribute::FillColor: return "FillColor";
    case DrawAttribute::BlendColor: return "BlendColor";
    case DrawAttribute::Lights: return "Lights";
    case DrawAttribute::Extended: return "Extended";
    // Values without a case of their own give Unknown.
    default: return "Unknown";
    }
}

bool DrawCall::identityRectScale() const {
    // 0x0400 and 0xFC00 are +1024 and -1024 as 16-bit values, so a mirrored step also counts; both
    // dsdx and dtdy must pass.
    const auto unit = [](int16_t step) { return uint16_t(step) == 0x0400 || uint16_t(step) == 0xFC00; };
    return unit(rectDsdx) && unit(rectDtdy);
}

} // namespace Vesk
