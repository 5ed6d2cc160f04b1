/*
 * Keeps a UserConfiguration inside its valid ranges and answers small questions about graphics
 * APIs and sample counts. validate clamps each enum between the enumerators it names through
 * int32_t and clamps the numeric fields. It also turns NaN doubles into defaults. The static
 * helpers map antialiasing modes to MSAA sample counts, report which APIs are supported, and
 * resolve Automatic to Vulkan.
 */
#include "vesk_app/vesk_configuration.h"

#include <algorithm>
#include <cmath>

namespace Vesk {

namespace {

template <typename Enum>
Enum clampEnum(Enum value, Enum low, Enum high) {
    // Only the two ends are enforced; any integer between them passes through unchanged.
    return Enum(std::clamp(int32_t(value), int32_t(low), int32_t(high)));
}

// A NaN would pass every comparison and reach the scale and aspect arithmetic
// (and float-to-integer conversions there), so it takes the default instead.
double clampFinite(double value, double low, double high, double fallback) {
    if (std::isnan(value)) {
        return fallback;
    }
    return std::clamp(value, low, high);
}

} // namespace

void UserConfiguration::validate() {
    // Recorded before clamping, so a zero or negative API ends as Automatic rather than at the low
    // end of the clamp.
    const bool apiUnset = int32_t(graphicsAPI) <= 0;
    graphicsAPI = clampEnum(graphicsAPI, GraphicsAPI::D3D12, GraphicsAPI::Automatic);
    resolution = clampEnum(resolution, Resolution::Original, Resolution::Manual);
    // Any positive count becomes 1, so the field holds only 0 or 1.
    displayBuffering = displayBuffering > 0 ? 1 : 0;
    antialiasing = clampEnum(antialiasing, Antialiasing::None, Antialiasing::MSAA8X);
    filtering = clampEnum(filtering, Filtering::Nearest, Filtering::AntiAliasedPixelScaling);
    aspectRatio = clampEnum(aspectRatio, AspectRatio::Original, AspectRatio::Manual);
    extAspectRatio = clampEnum(extAspectRatio, AspectRatio::Original, AspectRatio::Manual);
    upscale2D = clampEnum(upscale2D, Upscale2D::Original, Upscale2D::All);
    refreshRate = clampEnum(refreshRate, RefreshRate::Original, RefreshRate::Manual);
    internalColorFormat = clampEnum(internalColorFormat, InternalColorFormat::Standard, InternalColorFormat::Automatic);
    hardwareResolve = clampEnum(hardwareResolve, HardwareResolve::Disabled, HardwareResolve::Automatic);
    // A NaN multiplier takes the value of a default-constructed configuration.
    resolutionMultiplier = clampFinite(resolutionMultiplier, MinimumResolutionMultiplier,
                                       double(ResolutionMultiplierLimit), UserConfiguration().resolutionMultiplier);
    downsampleMultiplier = std::clamp(downsampleMultiplier, 1, ResolutionMultiplierLimit);
    aspectTarget = clampFinite(aspectTarget, MinimumAspectTarget, MaximumAspectTarget, DefaultAspectTarget);
    extAspectTarget = clampFinite(extAspectTarget, MinimumAspectTarget, MaximumAspectTarget, DefaultAspectTarget);
    // A target rate outside 10 to 1000 moves to the nearer end, e.g. 5 becomes 10.
    refreshRateTarget = std::clamp(refreshRateTarget, 10, 1000);
    if (apiUnset) {
        graphicsAPI = GraphicsAPI::Automatic;
    }
}

uint32_t UserConfiguration::msaaSampleCount(Antialiasing antialiasing) {
    switch (antialiasing) {
    case Antialiasing::MSAA2X: return 2;
    case Antialiasing::MSAA4X: return 4;
    case Antialiasing::MSAA8X: return 8;
    // None, and any value not listed, gives a single sample.
    default: return 1;
    }
}

bool UserConfiguration::isGraphicsAPISupported(GraphicsAPI api) {
    // Every API except D3D12 and Metal counts as supported, Automatic included.
    return api != GraphicsAPI::D3D12 && api != GraphicsAPI::Metal;
}

UserConfiguration::GraphicsAPI UserConfiguration::resolveGraphicsAPI(GraphicsAPI api) {
    return api == GraphicsAPI::Automatic ? GraphicsAPI::Vulkan : api;
}

} // namespace Vesk
